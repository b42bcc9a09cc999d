#include "accountfile.h"

QByteArray AccountFile::urlPrefix(const QString& avatarHost)
{
    return QByteArrayLiteral("http://") + avatarHost.toUtf8();
}

bool AccountFile::parse(const QByteArray& bytes, const QByteArray& wechatId,
                        const QByteArray& urlPrefix, UserData* record)
{
    if (!record || wechatId.isEmpty() || urlPrefix.isEmpty())
        return false;
    // Positions are qint64 so that no sum of a position and a length read from the file
    // can overflow.
    const qint64 size = bytes.size();

    const qint64 idAt = bytes.indexOf(wechatId);
    if (idAt < 0)
        return false;
    const qint64 idEnd = idAt + wechatId.size();
    if (idEnd + 1 >= size)
        return false;
    const qint64 nameLength = qint64(static_cast<signed char>(bytes.at(int(idEnd + 1)))) - 4;
    const qint64 nameAt = idEnd + 6;
    if (nameLength < 0 || nameAt + nameLength > size)
        return false;

    const qint64 urlAt = bytes.indexOf(urlPrefix);
    if (urlAt < 2)
        return false;
    const qint64 urlLength = qint64(static_cast<unsigned char>(bytes.at(int(urlAt - 2))));
    if (urlAt + urlLength > size)
        return false;

    record->name = bytes.mid(int(nameAt), int(nameLength));
    record->avatar = bytes.mid(int(urlAt), int(urlLength));
    record->wechatId = wechatId;
    return true;
}
