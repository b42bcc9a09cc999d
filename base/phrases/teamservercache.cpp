#include "teamservercache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <bg/bridge.h>
#include <bg/log.h>

namespace {

const char BytesFile[] = "library.bin";
const char MetaFile[] = "library.json";

QByteArray hashOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool writeWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

TeamServerCache::TeamServerCache(const QString& folder)
    : m_folder(
          folder.isEmpty()
              ? QDir(QString::fromStdString(bg::dataDirectory())).filePath(QStringLiteral("team"))
              : folder)
{
}

bool TeamServerCache::load(const QString& url, Entry* entry) const
{
    const QDir dir(m_folder);
    QFile meta(dir.filePath(QLatin1String(MetaFile)));
    if (!meta.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject object = QJsonDocument::fromJson(meta.read(64 * 1024)).object();
    if (object.value(QStringLiteral("url")).toString() != url)
        return false;
    QFile data(dir.filePath(QLatin1String(BytesFile)));
    if (!data.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = data.readAll();
    if (hashOf(bytes) != object.value(QStringLiteral("sha256")).toString().toLatin1()) {
        BG_LOGE("the team library's offline copy is damaged and is not used");
        return false;
    }
    entry->url = url;
    entry->bytes = bytes;
    entry->contentType = object.value(QStringLiteral("contentType")).toString().toLatin1();
    entry->version.etag = object.value(QStringLiteral("etag")).toString().toLatin1();
    entry->version.lastModified =
        object.value(QStringLiteral("lastModified")).toString().toLatin1();
    entry->updated = QDateTime::fromString(object.value(QStringLiteral("updated")).toString(),
                                           Qt::ISODateWithMs);
    return true;
}

bool TeamServerCache::save(const Entry& entry, QString* error) const
{
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("cannot make %1").arg(m_folder);
        return false;
    }
    const QDir dir(m_folder);
    QJsonObject object;
    object.insert(QStringLiteral("url"), entry.url);
    object.insert(QStringLiteral("etag"), QString::fromLatin1(entry.version.etag));
    object.insert(QStringLiteral("lastModified"), QString::fromLatin1(entry.version.lastModified));
    object.insert(QStringLiteral("contentType"), QString::fromLatin1(entry.contentType));
    object.insert(QStringLiteral("updated"), entry.updated.toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("sha256"), QString::fromLatin1(hashOf(entry.bytes)));
    // The bytes first: a crash between the two leaves a description that does not match
    // them, and the copy is then not used, rather than used under the wrong tags.
    return writeWhole(dir.filePath(QLatin1String(BytesFile)), entry.bytes, error) &&
           writeWhole(dir.filePath(QLatin1String(MetaFile)), QJsonDocument(object).toJson(), error);
}

void TeamServerCache::clear() const
{
    const QDir dir(m_folder);
    QFile::remove(dir.filePath(QLatin1String(MetaFile)));
    QFile::remove(dir.filePath(QLatin1String(BytesFile)));
}
