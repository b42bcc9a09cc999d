// Fuzzes the account-file parser. Input: one byte n, n bytes of account id, then the file.
// The file is parsed straight from the fuzzer's buffer, so any read past its end is caught.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "base/messenger/accountfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t idLength = data[0];
    if (size < 1 + idLength)
        return 0;
    const QByteArray id(reinterpret_cast<const char*>(data + 1), int(idLength));
    const QByteArray file = QByteArray::fromRawData(
        reinterpret_cast<const char*>(data + 1 + idLength), int(size - 1 - idLength));
    static const QByteArray prefix = AccountFile::urlPrefix(QStringLiteral("wx.qlogo.cn"));

    UserData record;
    if (AccountFile::parse(file, id, prefix, &record)) {
        // What was read lies inside the file: the URL starts with the prefix, the name and
        // the URL are no longer than the file.
        if (!record.avatar.startsWith(prefix) && record.avatar.size() >= prefix.size())
            __builtin_trap();
        if (record.name.size() > file.size() || record.avatar.size() > file.size() ||
            record.wechatId != id)
            __builtin_trap();
        if (!file.contains(record.name) || !file.contains(record.avatar))
            __builtin_trap();
    }
    return 0;
}
