#include "phrasebackups.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <bg/bridge.h>
#include <bg/log.h>

#include "base/phrases/phraseexchange.h"

namespace {

const QString Prefix = QStringLiteral("phrases-");
const QString Suffix = QStringLiteral(".json");
const QString TimeFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");

// The time in a backup's name; invalid for a file that is not one of ours.
QDateTime timeOfName(const QString& name)
{
    if (!name.startsWith(Prefix) || !name.endsWith(Suffix))
        return QDateTime();
    // A second backup within the same millisecond carries a number after the time.
    const QString stamp = name.mid(Prefix.size(), TimeFormat.size());
    return QDateTime::fromString(stamp, TimeFormat);
}

} // namespace

PhraseBackups::PhraseBackups(const QString& directory)
    : m_directory(directory)
{
}

QString PhraseBackups::defaultDirectory()
{
    return QString::fromStdString(bg::dataDirectory()) + QStringLiteral("/backups");
}

bool PhraseBackups::backup(const PhraseBook& book, QString* error, QString* path,
                           const QDateTime& now)
{
    if (!QDir().mkpath(m_directory)) {
        if (error)
            *error = QStringLiteral("无法创建备份目录 %1").arg(m_directory);
        return false;
    }
    const QString base = m_directory + QLatin1Char('/') + Prefix + now.toString(TimeFormat);
    QString file = base + Suffix;
    for (int n = 1; QFileInfo::exists(file); ++n)
        file = base + QStringLiteral("-%1").arg(n) + Suffix;
    QString writeError;
    if (!PhraseExchange::writeFile(book, file, &writeError)) {
        BG_LOGE("phrase backup failed: %s", writeError.toUtf8().constData());
        if (error)
            *error = writeError;
        return false;
    }
    if (path)
        *path = file;
    prune();
    return true;
}

bool PhraseBackups::isDue(const QDateTime& now) const
{
    const QVector<Entry> entries = list(false);
    return entries.isEmpty() || entries.first().time > now ||
           entries.first().time.secsTo(now) >= RoutineIntervalSecs;
}

bool PhraseBackups::backupIfDue(const PhraseBook& book, const QDateTime& now)
{
    return isDue(now) && backup(book, nullptr, nullptr, now);
}

QVector<PhraseBackups::Entry> PhraseBackups::list(bool counts) const
{
    QVector<Entry> entries;
    const QStringList names =
        QDir(m_directory).entryList({Prefix + QLatin1Char('*') + Suffix}, QDir::Files);
    for (const QString& name : names) {
        Entry entry;
        entry.time = timeOfName(name);
        if (!entry.time.isValid())
            continue;
        entry.path = m_directory + QLatin1Char('/') + name;
        if (counts) {
            const PhraseExchange::ReadResult read = PhraseExchange::readFile(entry.path);
            if (read.ok) {
                entry.categories = read.book.categories.size();
                entry.phrases = read.book.phraseCount();
            }
        }
        entries.append(entry);
    }
    // Newest first; names of one millisecond by their number.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.time != b.time)
            return a.time > b.time;
        return a.path.size() != b.path.size() ? a.path.size() > b.path.size() : a.path > b.path;
    });
    return entries;
}

void PhraseBackups::prune() const
{
    const QVector<Entry> entries = list(false);
    for (int i = Keep; i < entries.size(); ++i) {
        if (!QFile::remove(entries.at(i).path))
            BG_LOGE("could not remove an old phrase backup");
    }
}
