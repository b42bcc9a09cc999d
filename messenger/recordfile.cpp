#include "recordfile.h"

#include <QFile>
#include <QSaveFile>

namespace {

const QByteArray kRecordName = QByteArrayLiteral("config.data");

QByteArray backslashed(const QString& path)
{
    QString text = path;
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return text.toUtf8();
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
    const QByteArray folder = backslashed(dataFolder);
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
    QString replacement = newPath;
    replacement.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QByteArray result = content;
    result.replace(entry, replacement.toLatin1());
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
