#include "base/phrases/phrasesearch.h"

#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"

void PhraseSearch::reindex(const DataMgr& data)
{
    QVector<PhraseMatcher::Phrase> phrases;
    QVector<quint32> usage;
    m_places.clear();
    m_categorySizes.clear();
    for (int k = 0; k < data.speechTypeCount(); ++k) {
        const SPEECHTYPE* speechType = data.speechType(k);
        int i = 0;
        for (const SPEECH* speech = speechType ? speechType->head : nullptr; speech;
             speech = speech->next, ++i) {
            phrases.append(
                {PhraseCodec::speechTitle(*speech), PhraseCodec::speechContent(*speech)});
            m_places.append({k, i});
            usage.append(data.usageCount(speech));
        }
        m_categorySizes.append(i);
    }
    m_matcher.setPhrases(phrases);
    m_matcher.setUsage(usage);
    // The marks describe the old library: match again so that they fit the new one.
    apply(m_query);
}

void PhraseSearch::apply(const QString& query)
{
    m_query = query;
    m_active = !query.trimmed().isEmpty();
    m_marks.resize(m_categorySizes.size());
    for (int k = 0; k < m_categorySizes.size(); ++k) {
        m_marks[k].fill(Mark(), m_categorySizes.at(k));
    }
    m_hits.clear();
    if (!m_active)
        return;
    m_matcher.match(QStringView(query), m_hits);
    for (const PhraseMatcher::Hit& hit : qAsConst(m_hits)) {
        const Place place = m_places.value(hit.phrase);
        if (!place.isValid())
            continue;
        Mark& mark = m_marks[place.category][place.phrase];
        mark.shown = true;
        mark.field = hit.field;
        mark.start = hit.start;
        mark.length = hit.length;
    }
}

const PhraseSearch::Mark& PhraseSearch::mark(int category, int phrase) const
{
    static const Mark none;
    if (category < 0 || category >= m_marks.size() || phrase < 0 ||
        phrase >= m_marks.at(category).size())
        return none;
    return m_marks.at(category).at(phrase);
}

bool PhraseSearch::categoryShown(int category) const
{
    if (category < 0 || category >= m_marks.size())
        return false;
    for (const Mark& mark : m_marks.at(category)) {
        if (mark.shown)
            return true;
    }
    return false;
}

PhraseSearch::Place PhraseSearch::firstHit() const
{
    if (!m_active || m_hits.isEmpty())
        return {};
    return m_places.value(m_hits.first().phrase);
}

void PhraseSearch::remember(const Snapshot& snapshot)
{
    m_snapshot = snapshot;
    m_hasSnapshot = true;
}

PhraseSearch::Restore PhraseSearch::finish(const void* treeCurrentNow, const void* panelCurrentNow)
{
    Restore restore;
    if (!m_hasSnapshot)
        return restore;
    restore.expanded = m_snapshot.expanded;
    restore.keepSelection =
        treeCurrentNow != m_snapshot.treeCurrent || panelCurrentNow != m_snapshot.panelCurrent;
    restore.treeCurrent = m_snapshot.treeCurrent;
    restore.panelCurrent = m_snapshot.panelCurrent;
    restore.scroll = m_snapshot.scroll;
    m_snapshot = Snapshot();
    m_hasSnapshot = false;
    return restore;
}

void PhraseSearch::forget(const void* key)
{
    m_snapshot.expanded.remove(key);
    if (m_snapshot.treeCurrent == key)
        m_snapshot.treeCurrent = nullptr;
    if (m_snapshot.panelCurrent == key)
        m_snapshot.panelCurrent = nullptr;
}
