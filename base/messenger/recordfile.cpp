#include "recordfile.h"

#include <QFile>
#include <QSaveFile>

#include <bg/log.h>

namespace {

const QByteArray kRecordName = QByteArrayLiteral("config.data");

// A path as the record holds it: backslashes, UTF-8 (the encoding the entry is read back
// in). Empty when the path has characters UTF-8 cannot carry (a lone surrogate of a damaged
// name): writing those would put replacement bytes into the messenger's file.
QByteArray recordBytes(const QString& path)
{
    QString text = path;
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QByteArray bytes = text.toUtf8();
    if (QString::fromUtf8(bytes) != text)
        return QByteArray();
    return bytes;
}

bool readAll(const QString& filePath, QByteArray* content)
{
    QFile file(filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    return true;
}

} // namespace

QString RecordFile::path(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/WeChat Files/All Users/config/config.data");
}

QByteArray RecordFile::currentEntry(const QByteArray& content, const QString& dataFolder)
{
    const QByteArray folder = recordBytes(dataFolder);
    if (folder.isEmpty())
        return QByteArray();
    const int begin = content.indexOf(folder);
    const int name = content.indexOf(kRecordName);
    if (begin < 0 || name < begin)
        return QByteArray();
    const int end = name + kRecordName.size();
    return content.mid(begin, end - begin);
}

QByteArray RecordFile::rewritten(const QByteArray& content, const QString& dataFolder,
                                 const QString& newPath)
{
    if (newPath.isEmpty())
        return content;
    const QByteArray entry = currentEntry(content, dataFolder);
    // An empty pattern would be inserted between every two bytes.
    if (entry.isEmpty())
        return content;
    const QByteArray replacement = recordBytes(newPath);
    if (replacement.isEmpty())
        return content;
    QByteArray result = content;
    result.replace(entry, replacement);
    return result;
}

QByteArray RecordFile::readCurrentEntry(const QString& filePath, const QString& dataFolder)
{
    QByteArray content;
    if (!readAll(filePath, &content))
        return QByteArray();
    return currentEntry(content, dataFolder);
}

bool RecordFile::rewrite(const QString& filePath, const QString& dataFolder, const QString& newPath)
{
    if (newPath.isEmpty())
        return false;
    QByteArray content;
    if (!readAll(filePath, &content))
        return false;
    if (currentEntry(content, dataFolder).isEmpty())
        return false;
    if (recordBytes(newPath).isEmpty()) {
        BG_LOGE("record file left unchanged: the chosen path cannot be written as UTF-8");
        return false;
    }
    const QByteArray result = rewritten(content, dataFolder, newPath);
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(result) != result.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}
