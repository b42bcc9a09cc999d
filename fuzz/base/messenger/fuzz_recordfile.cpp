// Fuzzes the rewrite of the messenger's record file. Input: one byte n, n bytes of data
// folder (UTF-8), one byte m, m bytes of chosen path (UTF-8), then the file's content. Each
// run checks the pure rewrite and then rewrites a real file in a private folder.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzhome.h"
#include "base/messenger/recordfile.h"

namespace {

QString workFile()
{
    return QDir(fuzzHome()).filePath(QStringLiteral("config.data"));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        __builtin_trap();
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    const auto take = [&](QByteArray* out) {
        if (at >= size)
            return false;
        const std::size_t length = data[at++];
        if (size - at < length)
            return false;
        *out = QByteArray(reinterpret_cast<const char*>(data + at), int(length));
        at += length;
        return true;
    };
    QByteArray folderBytes;
    QByteArray pathBytes;
    if (!take(&folderBytes) || !take(&pathBytes))
        return 0;
    const QString folder = QString::fromUtf8(folderBytes);
    const QString chosen = QString::fromUtf8(pathBytes);
    const QByteArray content =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + at), int(size - at));

    const QByteArray entry = RecordFile::currentEntry(content, folder);
    const QByteArray result = RecordFile::rewritten(content, folder, chosen);
    if (!entry.isEmpty() && !content.contains(entry))
        __builtin_trap();
    if ((entry.isEmpty() || chosen.isEmpty()) && result != content)
        __builtin_trap();

    // The file holds the rewritten content after a successful rewrite and the old content
    // otherwise.
    const QString path = workFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(content) != content.size())
            __builtin_trap();
    }
    const bool rewritten = RecordFile::rewrite(path, folder, chosen);
    if (readAll(path) != (rewritten ? result : content))
        __builtin_trap();
    if (rewritten != (!entry.isEmpty() && !chosen.isEmpty()))
        __builtin_trap();
    return 0;
}
