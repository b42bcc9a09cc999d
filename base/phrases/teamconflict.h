#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QStringList>
#include <QVector>

#include "base/phrases/phrasebook.h"
#include "base/phrases/phraseimportplan.h"
#include "base/phrases/teamserverclient.h"

// A publish that found the team library changed by a colleague since the edit began. Holds
// the three libraries: the one the edit started from, one's own edit and the colleague's.
// The user sees what the colleague changed and either merges or cancels (the colleague's
// stays). A merge takes what one's own edit added (new categories, new or changed phrases)
// into the colleague's library by the import's merge rules: nothing of the colleague's is
// lost, a changed phrase arrives beside the colleague's version, and what one removed stays
// as the colleague has it.
class TeamConflict
{
public:
    PhraseBook base;
    PhraseBook mine;
    PhraseBook theirs;
    // The colleague's library as the server holds it: what a merge is published over.
    QByteArray theirsBytes;
    TeamServerClient::Version theirsVersion;
    // False when the colleague removed the library.
    bool theirsExists = true;
    QVector<TeamServerClient::Attachment> attachments;

    // What the colleague changed, one line each (at most `limit`, then a count of the rest).
    QStringList changes(int limit = 40) const;
    // What one's own edit added to the library it started from.
    PhraseBook myAdditions() const;
    // The library a merge would publish, with its preview().
    PhraseImportPlan mergePlan() const;
};

Q_DECLARE_METATYPE(TeamConflict)
