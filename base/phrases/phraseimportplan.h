#pragma once

#include <QString>

#include "base/phrases/phrasebook.h"

// What an import will do to the library, worked out before anything changes.
//
// Merge (合并) appends: a category whose name the library already has receives the
// imported phrases of that name at its end, other categories are added at the end of the
// library; an imported phrase that the library already holds in that category with the
// same title and content is skipped. Only phrases that were there before the import count as
// already held, so a file's own repeated phrases arrive as they are (a library exported and
// imported into an empty one comes back identical). Replace (替换) makes the file's
// library the whole library.
class PhraseImportPlan
{
public:
    enum Mode { Merge, Replace };

    static PhraseImportPlan make(const PhraseBook& current, const PhraseBook& incoming, Mode mode,
                                 int cutFields = 0);

    Mode mode = Merge;
    // The library as it will be after the import.
    PhraseBook result;

    int categoriesAdded = 0;
    // Imported categories that go into one of the same name.
    int categoriesMerged = 0;
    int phrasesAdded = 0;
    int phrasesSkipped = 0;
    // What a replace takes away.
    int categoriesRemoved = 0;
    int phrasesRemoved = 0;
    // Titles and contents of the file cut to fit the store.
    int cutFields = 0;

    // One line for the user, before the import is confirmed.
    QString preview() const;
    // One line after it was done.
    QString summary() const;
};
