#include "accountfiles.h"

namespace standin {

namespace {

constexpr char kFilesFolder[] = "\\WeChat Files\\";

} // namespace

std::string encodeAccountInfo(const Account& account)
{
    if (account.id.empty() || account.id.size() > kMaxIdBytes ||
        account.name.size() > kMaxNameBytes || account.avatarUrl.size() > kMaxUrlBytes) {
        return {};
    }
    const auto byte = [](std::size_t n) {
        return static_cast<char>(static_cast<unsigned char>(n));
    };
    std::string out;
    out += '\x0A';
    out += byte(account.id.size());
    out += account.id;
    // The name nests twice, so the byte after the id's end holds the name's length + 4 and
    // the name starts six bytes after the id.
    out += '\x12';
    out += byte(account.name.size() + 4);
    out += '\x0A';
    out += byte(account.name.size() + 2);
    out += '\x0A';
    out += byte(account.name.size());
    out += account.name;
    // The avatar URL's length stands two bytes before the URL.
    out += '\x1A';
    out += byte(account.avatarUrl.size());
    out += '\x00';
    out += account.avatarUrl;
    return out;
}

bool decodeAccountInfo(const std::string& bytes, Account* account)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t pos = 0;
    if (bytes.size() < 2 || at(0) != 0x0A)
        return false;
    const std::size_t idLength = at(1);
    pos = 2;
    if (idLength == 0 || pos + idLength + 6 > bytes.size())
        return false;
    Account result;
    result.id = bytes.substr(pos, idLength);
    pos += idLength;
    if (at(pos) != 0x12 || at(pos + 2) != 0x0A || at(pos + 4) != 0x0A)
        return false;
    const std::size_t nameLength = at(pos + 5);
    if (at(pos + 1) != nameLength + 4 || at(pos + 3) != nameLength + 2)
        return false;
    pos += 6;
    if (pos + nameLength + 3 > bytes.size())
        return false;
    result.name = bytes.substr(pos, nameLength);
    pos += nameLength;
    if (at(pos) != 0x1A || at(pos + 2) != 0x00)
        return false;
    const std::size_t urlLength = at(pos + 1);
    pos += 3;
    if (pos + urlLength > bytes.size())
        return false;
    result.avatarUrl = bytes.substr(pos, urlLength);
    if (account)
        *account = result;
    return true;
}

std::string encodeLastLogin(const std::string& dataFolder, const std::string& accountId)
{
    std::string folder = dataFolder;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    std::string entry = folder + kFilesFolder + accountId + "\\config\\config.data";
    entry += '\0';
    return entry;
}

std::string lastLoginAccount(const std::string& bytes)
{
    const std::size_t files = bytes.find(kFilesFolder);
    if (files == std::string::npos)
        return {};
    const std::size_t start = files + sizeof(kFilesFolder) - 1;
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\\' && bytes[end] != '\0')
        ++end;
    if (end >= bytes.size() || bytes[end] != '\\')
        return {};
    return bytes.substr(start, end - start);
}

} // namespace standin
