#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include "base/phrases/phrasematcher.h"

class DataMgr;

// What the phrase panel shows while the user searches, decided without widgets: which
// phrases (by category and position) match the query, where the match lies for
// highlighting, which hit comes first, and what the tree looked like before the search so
// that clearing the query puts it back.
//
// The index follows the library: reindex() after every change, then apply() the query
// again. Tree state is remembered under opaque keys (the panel's items) so that moves and
// deletions during the search cannot make the restore touch the wrong row.
class PhraseSearch
{
public:
    struct Mark
    {
        bool shown = false;
        PhraseMatcher::Field field = PhraseMatcher::Title;
        int start = 0;
        int length = 0;
    };
    struct Place
    {
        int category = -1;
        int phrase = -1;
        bool isValid() const { return category >= 0 && phrase >= 0; }
    };

    // Indexes every phrase of the library (titles and contents as the user reads them).
    void reindex(const DataMgr& data);
    // Matches `query`; an empty or blank query ends the search (isActive() false).
    void apply(const QString& query);

    bool isActive() const { return m_active; }
    QString query() const { return m_query; }
    // Per category, per phrase: shown or not, and the match to highlight.
    const Mark& mark(int category, int phrase) const;
    // A category is shown while one of its phrases is.
    bool categoryShown(int category) const;
    int hitCount() const { return m_hits.size(); }
    // The best hit (the one Enter sends); invalid when nothing matches.
    Place firstHit() const;

    // ---- the tree as it was before the search
    struct Snapshot
    {
        QHash<const void*, bool> expanded; // per category key
        const void* treeCurrent = nullptr;
        const void* panelCurrent = nullptr;
        int scroll = 0;
    };
    bool hasSnapshot() const { return m_hasSnapshot; }
    void remember(const Snapshot& snapshot);
    // What to put back when the search ends. The expansion of each remembered category is
    // restored. The selection is restored unless the user chose another item while
    // searching (then that choice stays and the view follows it rather than the old scroll).
    struct Restore
    {
        QHash<const void*, bool> expanded;
        bool keepSelection = false;
        const void* treeCurrent = nullptr;
        const void* panelCurrent = nullptr;
        int scroll = 0;
    };
    Restore finish(const void* treeCurrentNow, const void* panelCurrentNow);
    // An item that left the tree for good (deleted): it is forgotten.
    void forget(const void* key);

private:
    PhraseMatcher m_matcher;
    QVector<Place> m_places; // matcher index -> library place
    QVector<int> m_categorySizes;
    QVector<QVector<Mark>> m_marks;
    QVector<PhraseMatcher::Hit> m_hits;
    QString m_query;
    bool m_active = false;
    Snapshot m_snapshot;
    bool m_hasSnapshot = false;
};
