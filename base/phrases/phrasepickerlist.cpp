#include "phrasepickerlist.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>

#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"

namespace {

QString firstLineOf(const QString& content)
{
    // Cut only at the end: match positions count from the start of the content.
    const int end = content.indexOf(QLatin1Char('\n'));
    QString line = end < 0 ? content : content.left(end);
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

} // namespace

void PhrasePickerList::reindex(const DataMgr& data)
{
    // Decoding every text is most of the work; a library whose bytes did not change since
    // the last opening keeps its index and only takes the new counts.
    uint fingerprint = 0;
    int total = 0;
    const auto hashField = [&fingerprint](const char* field, int size) {
        fingerprint =
            qHash(QByteArray::fromRawData(field, int(qstrnlen(field, uint(size)))), fingerprint);
    };
    for (int k = 0; k < data.speechTypeCount(); ++k) {
        const SPEECHTYPE* speechType = data.speechType(k);
        hashField(speechType->title, SpeechTitleSize);
        for (const SPEECH* speech = speechType->head; speech; speech = speech->next, ++total) {
            hashField(speech->title, SpeechTitleSize);
            hashField(speech->content, SpeechContentSize);
        }
        fingerprint = qHash(total, fingerprint);
    }
    const bool same = m_indexed && fingerprint == m_fingerprint && total == m_entries.size();
    m_indexed = true;
    m_fingerprint = fingerprint;

    QVector<PhraseMatcher::Phrase> phrases;
    QVector<quint32> usage;
    usage.reserve(total);
    if (!same) {
        m_entries.clear();
        m_categories.clear();
        m_categoryStart.clear();
        phrases.reserve(total);
    }
    for (int k = 0; k < data.speechTypeCount(); ++k) {
        const SPEECHTYPE* speechType = data.speechType(k);
        if (!same) {
            m_categories.append(
                PhraseCodec::decode(PhraseCodec::fieldBytes(speechType->title, SpeechTitleSize)));
            m_categoryStart.append(m_entries.size());
        }
        int i = 0;
        for (const SPEECH* speech = speechType->head; speech; speech = speech->next, ++i) {
            usage.append(data.usageCount(speech));
            if (same)
                continue;
            const QString title = PhraseCodec::speechTitle(*speech);
            const QString content = PhraseCodec::speechContent(*speech);
            m_entries.append({k, i, title, firstLineOf(content)});
            phrases.append({title, content});
        }
    }
    if (!same)
        m_matcher.setPhrases(phrases);
    m_matcher.setUsage(usage);
    m_recentEntries.clear();
    for (const QPair<int, int>& place : data.recentPhrases()) {
        const int start = m_categoryStart.value(place.first, -1);
        if (start >= 0)
            m_recentEntries.append(start + place.second);
    }
    setQuery(m_query);
}

void PhrasePickerList::setQuery(const QString& query)
{
    m_query = query;
    m_recent = query.trimmed().isEmpty();
    m_rows.clear();
    const auto rowOf = [this](int entry) {
        const Entry& e = m_entries.at(entry);
        Row row;
        row.category = e.category;
        row.phrase = e.phrase;
        row.title = e.title;
        row.firstLine = e.firstLine;
        row.categoryTitle = m_categories.value(e.category);
        return row;
    };
    if (m_recent) {
        for (int entry : m_recentEntries)
            m_rows.append(rowOf(entry));
    } else {
        m_matcher.match(QStringView(query), m_hits);
        const int n = std::min<int>(m_hits.size(), MaxRows);
        m_rows.reserve(n);
        for (int h = 0; h < n; ++h) {
            const PhraseMatcher::Hit& hit = m_hits.at(h);
            Row row = rowOf(hit.phrase);
            row.field = hit.field;
            // A content match shows when it lies in the first line.
            const bool shown =
                hit.field == PhraseMatcher::Title || hit.start + hit.length <= row.firstLine.size();
            if (shown && hit.length > 0) {
                row.markStart = hit.start;
                row.markLength = hit.length;
            }
            m_rows.append(row);
        }
    }
    m_current = m_rows.isEmpty() ? -1 : 0;
}

void PhrasePickerList::move(int delta)
{
    if (m_rows.isEmpty())
        return;
    m_current = std::clamp(m_current + delta, 0, int(m_rows.size()) - 1);
}

void PhrasePickerList::setCurrent(int row)
{
    if (row >= 0 && row < m_rows.size())
        m_current = row;
}

PhrasePickerList::Row PhrasePickerList::currentRow() const
{
    return m_current >= 0 ? m_rows.at(m_current) : Row();
}
