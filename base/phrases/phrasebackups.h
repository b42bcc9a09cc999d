#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include "base/phrases/phrasebook.h"

// Copies of the phrase library in the export format, in one folder, named
// phrases-<yyyyMMdd-HHmmss-zzz>.json so that their names sort by time. Only the newest
// `Keep` are kept.
class PhraseBackups
{
public:
    static constexpr int Keep = 20;
    // How often a backup is made when nothing else asks for one.
    static constexpr qint64 RoutineIntervalSecs = 24 * 60 * 60;

    struct Entry
    {
        QString path;
        QDateTime time;
        // -1 when the file cannot be read as a library any more.
        int categories = -1;
        int phrases = -1;
    };

    explicit PhraseBackups(const QString& directory = defaultDirectory());

    // <data dir>/backups
    static QString defaultDirectory();
    QString directory() const { return m_directory; }

    // Writes a backup of `book` now and drops the oldest beyond Keep.
    bool backup(const PhraseBook& book, QString* error = nullptr, QString* path = nullptr,
                const QDateTime& now = QDateTime::currentDateTime());
    // Whether the newest backup is older than RoutineIntervalSecs, or there is none (or it
    // lies in the future: a clock set back must not stop backups for good).
    bool isDue(const QDateTime& now = QDateTime::currentDateTime()) const;
    // Writes one when the newest is older than RoutineIntervalSecs or there is none; true
    // when one was written.
    bool backupIfDue(const PhraseBook& book, const QDateTime& now = QDateTime::currentDateTime());

    // The backups, newest first; with `counts`, each file is read for its counts.
    QVector<Entry> list(bool counts = true) const;

private:
    void prune() const;

    QString m_directory;
};
