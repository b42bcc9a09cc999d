#pragma once

#include <QString>
#include <QVector>

#include "base/phrases/phrasematcher.h"

class DataMgr;

// What the keyboard picker lists, decided without widgets: for a query the phrases the
// matcher ranks best (title, first line of the content, category), for an empty query the
// last phrases sent; and which row is picked. Index the library with reindex() each time the
// picker opens, then setQuery() per keystroke.
class PhrasePickerList
{
public:
    // The picker shows the best hits only: a query that finds more is made longer.
    static constexpr int MaxRows = 50;

    struct Row
    {
        int category = -1;
        int phrase = -1;
        QString title;
        QString firstLine;
        QString categoryTitle;
        // The match, for highlighting: in the title or the first line; length 0 for none.
        PhraseMatcher::Field field = PhraseMatcher::Title;
        int markStart = 0;
        int markLength = 0;
    };

    void reindex(const DataMgr& data);
    void setQuery(const QString& query);
    QString query() const { return m_query; }
    // True while the query is empty and the rows are the recently sent phrases.
    bool showingRecent() const { return m_recent; }

    const QVector<Row>& rows() const { return m_rows; }
    // The picked row, -1 when there are no rows.
    int current() const { return m_current; }
    // Moves the pick by `delta` rows, stopping at the first and the last.
    void move(int delta);
    void setCurrent(int row);
    // The picked row; an invalid one (category -1) when there is none.
    Row currentRow() const;

private:
    struct Entry
    {
        int category;
        int phrase;
        QString title;
        QString firstLine;
    };

    PhraseMatcher m_matcher;
    QVector<Entry> m_entries;
    QVector<QString> m_categories;
    QVector<int> m_categoryStart; // the first entry of each category
    uint m_fingerprint = 0;
    bool m_indexed = false;
    QVector<int> m_recentEntries;
    QVector<PhraseMatcher::Hit> m_hits;
    QVector<Row> m_rows;
    QString m_query;
    bool m_recent = true;
    int m_current = -1;
};
