#include "phrasetransfer.h"

#include <bg/log.h>

#include "base/phrases/datamgr.h"
#include "base/phrases/phraseexchange.h"

PhraseTransfer::PhraseTransfer(DataMgr& data, const QString& backupDirectory)
    : m_data(data)
    , m_backups(backupDirectory)
{
}

bool PhraseTransfer::exportTo(const QString& path, QString* error)
{
    return PhraseExchange::writeFile(PhraseBook::fromData(m_data), path, error);
}

bool PhraseTransfer::prepare(const QString& path, PhraseImportPlan::Mode mode,
                             PhraseImportPlan* plan, QString* error)
{
    const PhraseExchange::ReadResult read = PhraseExchange::readFile(path);
    if (!read.ok) {
        if (error)
            *error = read.error;
        return false;
    }
    *plan = PhraseImportPlan::make(PhraseBook::fromData(m_data), read.book, mode, read.cutFields);
    return true;
}

bool PhraseTransfer::apply(const PhraseImportPlan& plan, QString* error)
{
    const PhraseBook before = PhraseBook::fromData(m_data);
    QString backupError;
    if (!m_backups.backup(before, &backupError)) {
        if (error)
            *error = QStringLiteral("无法备份当前话术，未做任何改动：%1").arg(backupError);
        return false;
    }
    plan.result.replaceInto(m_data);
    if (!m_data.saveToFile()) {
        before.replaceInto(m_data);
        if (error)
            *error = QStringLiteral("无法保存话术，未做任何改动");
        return false;
    }
    BG_LOGI("phrase import: %d categories, %d phrases", plan.result.categories.size(),
            plan.result.phraseCount());
    return true;
}

bool PhraseTransfer::importFile(const QString& path, PhraseImportPlan::Mode mode,
                                PhraseImportPlan* done, QString* error)
{
    PhraseImportPlan plan;
    if (!prepare(path, mode, &plan, error) || !apply(plan, error))
        return false;
    if (done)
        *done = plan;
    return true;
}

bool PhraseTransfer::restore(const QString& backupPath, PhraseImportPlan* done, QString* error)
{
    // Read before the current library is backed up: that backup may push the oldest one,
    // perhaps this one, out of the folder.
    return importFile(backupPath, PhraseImportPlan::Replace, done, error);
}

bool PhraseTransfer::backupNow(QString* error)
{
    return m_backups.backup(PhraseBook::fromData(m_data), error);
}
