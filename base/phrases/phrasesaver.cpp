#include "phrasesaver.h"

#include <QCoreApplication>

#include <bg/log.h>

#include "base/phrases/datamgr.h"
#include "base/phrases/phrasebackups.h"
#include "base/phrases/phrasebook.h"

PhraseSaver::PhraseSaver(QObject* parent, DataMgr* data, int delayMs)
    : QObject(parent)
    , m_data(data)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &PhraseSaver::save);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &PhraseSaver::flush);
}

PhraseSaver::~PhraseSaver()
{
    flush();
}

void PhraseSaver::schedule()
{
    m_timer.start();
}

bool PhraseSaver::flush()
{
    if (!m_timer.isActive())
        return true;
    m_timer.stop();
    return save();
}

bool PhraseSaver::save()
{
    DataMgr* data = m_data ? m_data : DataMgr::instance();
    const bool ok = data->saveToFile();
    if (!ok) {
        // The store keeps the last library that was saved whole; try again after the next
        // change rather than in a loop against a store that refuses writes.
        BG_LOGE("the phrase library could not be saved");
    } else {
        // Besides the copies made before an import or a clear, one a day of what the user
        // has built up.
        PhraseBackups backups;
        if (backups.isDue())
            backups.backup(PhraseBook::fromData(*data));
    }
    emit saved(ok);
    return ok;
}
