#include "accountfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool removeEntry(const QFileInfo& info)
{
    const QString path = info.filePath();
    // A link is a plain entry here: removing it leaves its target alone.
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.isWritable())
        QFile::setPermissions(path, info.permissions() | QFile::WriteOwner);
    if (info.isDir())
        return AccountFolder::removeTree(path);
    return QFile::remove(path);
}

} // namespace

QString AccountFolder::path(const QString& dataFolder, const QString& wechatId)
{
    return dataFolder + QStringLiteral("/WeChat Files/") + wechatId;
}

bool AccountFolder::isSafeId(const QString& wechatId)
{
    if (wechatId.isEmpty() || wechatId == QLatin1String(".") || wechatId == QLatin1String(".."))
        return false;
    return !wechatId.contains(QLatin1Char('/')) && !wechatId.contains(QLatin1Char('\\')) &&
           !wechatId.contains(QChar(0));
}

bool AccountFolder::remove(const QString& dataFolder, const QString& wechatId)
{
    if (dataFolder.isEmpty() || !isSafeId(wechatId))
        return false;
    const QFileInfo info(path(dataFolder, wechatId));
    if (info.isSymLink())
        return QFile::remove(info.filePath());
    if (!info.isDir())
        return !info.exists();
    return removeTree(info.filePath());
}

bool AccountFolder::removeTree(const QString& folder)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool ok = true;
    for (const QFileInfo& entry : entries)
        ok = removeEntry(entry) && ok;
    // Only the folder itself: its parents are the messenger's and stay.
    return QDir().rmdir(folder) && ok;
}
