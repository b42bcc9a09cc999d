#pragma once

#include <QByteArray>
#include <QString>

#include "base/messenger/userdata.h"

// Reads an account's name and avatar URL out of the messenger's account file ("AccInfo.dat").
// The file is opaque apart from two landmarks:
// - the account id; the signed byte one place after it, minus 4, is the name's length, and
//   the name starts six bytes after the id;
// - the avatar URL prefix ("http://" and the avatar host); the unsigned byte two places
//   before it is the URL's length, the URL starting at the prefix.
// Lengths come from the file and are checked against its size: a file that lacks a landmark
// or whose lengths run past its end does not describe an account, and parse() fails, so
// that the account is left out of the list.
class AccountFile
{
public:
    // "http://" followed by the host of the messenger's avatar server.
    static QByteArray urlPrefix(const QString& avatarHost);

    // Fills `record` (name, avatar URL, id) from the file's bytes. Returns false, leaving
    // `record` untouched, when the bytes do not hold a complete record.
    static bool parse(const QByteArray& bytes, const QByteArray& wechatId,
                      const QByteArray& urlPrefix, UserData* record);
};
