#include "base/phrases/phrasevieworder.h"

#include <algorithm>

#include "base/phrases/datamgr.h"

void PhraseViewOrder::setLibraryOrder()
{
    m_byUsage = false;
    m_rows.clear();
    m_places.clear();
}

void PhraseViewOrder::setUsageOrder(const QVector<QVector<quint32>>& counts)
{
    m_byUsage = true;
    m_rows.resize(counts.size());
    m_places.resize(counts.size());
    for (int k = 0; k < counts.size(); ++k) {
        const QVector<quint32>& category = counts.at(k);
        QVector<int>& rows = m_rows[k];
        rows.resize(category.size());
        for (int i = 0; i < rows.size(); ++i)
            rows[i] = i;
        // Stable: phrases sent equally often stay in the order the user gave them.
        std::stable_sort(rows.begin(), rows.end(),
                         [&category](int a, int b) { return category.at(a) > category.at(b); });
        rebuildPlaces(k);
    }
}

QVector<QVector<quint32>> PhraseViewOrder::usageCounts(const DataMgr& data)
{
    QVector<QVector<quint32>> counts(data.speechTypeCount());
    for (int k = 0; k < counts.size(); ++k) {
        const SPEECHTYPE* speechType = data.speechType(k);
        for (const SPEECH* speech = speechType ? speechType->head : nullptr; speech;
             speech = speech->next)
            counts[k].append(data.usageCount(speech));
    }
    return counts;
}

int PhraseViewOrder::phraseAt(int category, int row) const
{
    if (row < 0)
        return -1;
    if (!m_byUsage || !known(category))
        return row;
    return m_rows.at(category).value(row, -1);
}

int PhraseViewOrder::rowOf(int category, int phrase) const
{
    if (phrase < 0)
        return -1;
    if (!m_byUsage || !known(category))
        return phrase;
    return m_places.at(category).value(phrase, -1);
}

void PhraseViewOrder::phraseRemoved(int category, int phrase)
{
    if (!m_byUsage || !known(category))
        return;
    QVector<int>& rows = m_rows[category];
    if (!rows.removeOne(phrase))
        return;
    // The phrases after it in the library moved up one place.
    for (int& place : rows) {
        if (place > phrase)
            --place;
    }
    rebuildPlaces(category);
}

void PhraseViewOrder::phraseAppended(int category)
{
    if (!m_byUsage || !known(category))
        return;
    QVector<int>& rows = m_rows[category];
    rows.append(rows.size());
    m_places[category].append(rows.size() - 1);
}

void PhraseViewOrder::categoryRemoved(int category)
{
    if (!m_byUsage || !known(category))
        return;
    m_rows.remove(category);
    m_places.remove(category);
}

void PhraseViewOrder::categoryAppended()
{
    if (!m_byUsage)
        return;
    m_rows.append(QVector<int>());
    m_places.append(QVector<int>());
}

void PhraseViewOrder::rebuildPlaces(int category)
{
    const QVector<int>& rows = m_rows.at(category);
    QVector<int>& places = m_places[category];
    places.resize(rows.size());
    for (int row = 0; row < rows.size(); ++row)
        places[rows.at(row)] = row;
}
