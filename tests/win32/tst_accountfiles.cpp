// The stand-in's data files hold their fields where the program's login records look for
// them: the name's length + 4 one byte after the id, the name six bytes after the id, the
// avatar URL's length two bytes before the URL.
#include "testrunner.h"

#include <accountfiles.h>

#include <string>

using standin::Account;

namespace {

Account sample()
{
    Account account;
    account.id = "wxid_alice01";
    account.name = "Alice 张";
    account.avatarUrl = "http://wx.qlogo.cn/mmhead/wxid_alice01/132";
    return account;
}

} // namespace

WIN_TEST(accountInfoPutsTheNameAndUrlWhereTheReaderLooks)
{
    const Account account = sample();
    const std::string bytes = standin::encodeAccountInfo(account);
    CHECK(!bytes.empty());
    const std::size_t id = bytes.find(account.id);
    CHECK(id != std::string::npos);
    const std::size_t end = id + account.id.size();
    CHECK(end + 6 + account.name.size() <= bytes.size());
    const int nameLength = static_cast<signed char>(bytes[end + 1]) - 4;
    CHECK_MSG(nameLength == static_cast<int>(account.name.size()), "%d", nameLength);
    CHECK(bytes.compare(end + 6, account.name.size(), account.name) == 0);

    const std::size_t url = bytes.find("http://wx.qlogo.cn");
    CHECK(url != std::string::npos && url >= 2);
    const std::size_t urlLength = static_cast<unsigned char>(bytes[url - 2]);
    CHECK(urlLength == account.avatarUrl.size());
    CHECK(bytes.compare(url, urlLength, account.avatarUrl) == 0);

    Account decoded;
    CHECK(standin::decodeAccountInfo(bytes, &decoded));
    CHECK(decoded.id == account.id && decoded.name == account.name &&
          decoded.avatarUrl == account.avatarUrl);
}

WIN_TEST(accountInfoRefusesFieldsTheLayoutCannotHold)
{
    Account longName = sample();
    longName.name.assign(standin::kMaxNameBytes, 'n');
    CHECK(!standin::encodeAccountInfo(longName).empty());
    // One byte more and the name's length byte would turn negative for the reader.
    longName.name.push_back('n');
    CHECK(standin::encodeAccountInfo(longName).empty());

    Account noId = sample();
    noId.id.clear();
    CHECK(standin::encodeAccountInfo(noId).empty());

    Account longUrl = sample();
    longUrl.avatarUrl.assign(standin::kMaxUrlBytes + 1, 'u');
    CHECK(standin::encodeAccountInfo(longUrl).empty());

    const std::string bytes = standin::encodeAccountInfo(sample());
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        CHECK_MSG(!standin::decodeAccountInfo(bytes.substr(0, cut), nullptr), "cut at %d",
                  static_cast<int>(cut));
}

WIN_TEST(lastLoginNamesTheAccountFolder)
{
    const std::string entry =
        standin::encodeLastLogin("C:\\Users\\alice\\Documents\\", "wxid_alice01");
    CHECK(entry.find("C:\\Users\\alice\\Documents\\WeChat Files\\wxid_alice01\\config\\") == 0);
    // The reader's account is the third part from the end of the entry up to "config.data".
    const std::size_t end = entry.find("config.data");
    CHECK(end != std::string::npos);
    CHECK(standin::lastLoginAccount(entry) == "wxid_alice01");

    // What the program writes when the user picks an account: that account's AccInfo.dat.
    CHECK(standin::lastLoginAccount(
              "C:\\Users\\alice\\Documents\\WeChat Files\\wxid_bob\\config\\AccInfo.dat") ==
          "wxid_bob");
    CHECK(standin::lastLoginAccount("").empty());
    CHECK(standin::lastLoginAccount("C:\\Users\\alice\\Documents\\WeChat Files\\").empty());
    CHECK(standin::lastLoginAccount("C:\\no account here\\config.data").empty());
}
