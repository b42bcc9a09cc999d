#pragma once

#include <QByteArray>

// Builds account files ("AccInfo.dat") the way the messenger lays them out around the two
// landmarks the program reads: the id with the name's length one byte after it and the name
// six bytes after it, and the avatar URL with its length two bytes before it.
inline QByteArray accountFileBytes(const QByteArray& id, const QByteArray& name,
                                   const QByteArray& url)
{
    QByteArray bytes("\x0a\x20\x08\x01\x12", 5);
    bytes += id;
    bytes += '\x1a';
    bytes += char(name.size() + 4);
    bytes += QByteArray("\x0a\x02\x10\x00", 4);
    bytes += name;
    bytes += QByteArray("\x22\x04\x08\x02\x10\x01", 6);
    bytes += char(url.size());
    bytes += '\x3a';
    bytes += url;
    bytes += QByteArray("\x42\x00\x50\x01", 4);
    return bytes;
}
