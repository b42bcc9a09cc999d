#pragma once

#include <QVector>
#include <QtGlobal>

class DataMgr;

// The order in which the phrase panel lists the phrases of each category, and the way back
// and forth between a row of that list and the phrase's place in the library.
//
// In library order a row is the phrase's place. By usage the most sent phrases of a category
// come first and equal counts keep the library's order; the library itself is not touched,
// so the panel must turn every row into a place before it acts on a phrase.
class PhraseViewOrder
{
public:
    bool byUsage() const { return m_byUsage; }

    // Every row shows the phrase at its own place.
    void setLibraryOrder();
    // Orders by `counts`: per category, the send count of each phrase in library order.
    void setUsageOrder(const QVector<QVector<quint32>>& counts);
    // The send counts of the whole library in the form setUsageOrder() takes.
    static QVector<QVector<quint32>> usageCounts(const DataMgr& data);

    // The place of the phrase shown at `row` of `category`, and the row that shows the phrase
    // at `phrase`; -1 for a negative argument and, by usage, for one past the category's end.
    // In library order both are the argument itself.
    int phraseAt(int category, int row) const;
    int rowOf(int category, int phrase) const;

    // Changes of the library that keep the order of the other phrases: the view follows
    // them without sorting again. A new phrase has not been sent yet, so it goes last in
    // either order.
    void phraseRemoved(int category, int phrase);
    void phraseAppended(int category);
    void categoryRemoved(int category);
    void categoryAppended();

private:
    bool known(int category) const { return category >= 0 && category < m_rows.size(); }
    void rebuildPlaces(int category);

    bool m_byUsage = false;
    // By usage only: per category, row -> place and place -> row.
    QVector<QVector<int>> m_rows;
    QVector<QVector<int>> m_places;
};
