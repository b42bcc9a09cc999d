#pragma once

#include <QString>

#include "base/phrases/phrasebackups.h"
#include "base/phrases/phraseimportplan.h"

class DataMgr;

// Export, import and restore of the library in memory and in the store, for the panel, the
// main menu and the command line alike.
//
// An import is worked out first (prepare) and changes nothing; applying it backs the library
// up, puts the new library in memory and saves it as one store transaction. When the backup
// or the save fails, the library in memory and in the store stay as they were.
class PhraseTransfer
{
public:
    explicit PhraseTransfer(DataMgr& data,
                            const QString& backupDirectory = PhraseBackups::defaultDirectory());

    bool exportTo(const QString& path, QString* error);

    // Reads `path` and works out what importing it would do.
    bool prepare(const QString& path, PhraseImportPlan::Mode mode, PhraseImportPlan* plan,
                 QString* error);
    // Carries out a plan made by prepare() on the library as it still is.
    bool apply(const PhraseImportPlan& plan, QString* error);
    // prepare() and apply() in one.
    bool importFile(const QString& path, PhraseImportPlan::Mode mode, PhraseImportPlan* done,
                    QString* error);

    // Makes a backup the whole library, after backing up the current one.
    bool restore(const QString& backupPath, PhraseImportPlan* done, QString* error);

    // A backup before the library is emptied on purpose.
    bool backupNow(QString* error);

    PhraseBackups& backups() { return m_backups; }

private:
    DataMgr& m_data;
    PhraseBackups m_backups;
};
