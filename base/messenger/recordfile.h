#pragma once

#include <QByteArray>
#include <QString>

// The messenger's record of the last used account, "WeChat Files/All Users/config/config.data".
// Its current entry is the stretch of bytes from the first occurrence of the data folder
// (written with backslashes) to the end of the first "config.data". Choosing an account
// replaces every occurrence of that entry by the account's file path (backslashes, UTF-8, as
// the entry is searched and read back); all other bytes are kept as they are.
class RecordFile
{
public:
    // The record file below `dataFolder`.
    static QString path(const QString& dataFolder);

    // The current entry of `content`; empty when the folder or "config.data" is missing or
    // the name comes before the folder.
    static QByteArray currentEntry(const QByteArray& content, const QString& dataFolder);

    // `content` with the current entry replaced by `newPath`. With an empty `newPath`, one
    // that UTF-8 cannot hold, or no current entry the content is returned unchanged.
    static QByteArray rewritten(const QByteArray& content, const QString& dataFolder,
                                const QString& newPath);

    // Reads the current entry of the file at `filePath`; empty when it cannot be read.
    static QByteArray readCurrentEntry(const QString& filePath, const QString& dataFolder);

    // Rewrites the file at `filePath` for `newPath`. The new content goes to a temporary file
    // beside it that replaces the old one only once it is completely written, so a failure
    // or a crash leaves the messenger's record as it was. A missing or unreadable file, an
    // empty `newPath` or one that UTF-8 cannot hold (logged), and a content without current
    // entry leave the file untouched. Returns
    // whether the file now holds the rewritten content.
    static bool rewrite(const QString& filePath, const QString& dataFolder, const QString& newPath);
};
