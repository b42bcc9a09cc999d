#pragma once

// The stand-in messenger's two data files, in the byte layout the program reads (the format
// is described in standin/README.md). Plain C++ without any system header, so that every
// stand-in writes and reads the same bytes.

#include <cstddef>
#include <string>

namespace standin {

struct Account
{
    std::string id;        // the account's folder name under "WeChat Files"
    std::string name;      // display name, UTF-8
    std::string avatarUrl; // "http://<avatar host>/..."
};

// Limits of the layout: lengths are single bytes, and the name's byte holds its length + 4
// as a signed number.
constexpr std::size_t kMaxIdBytes = 255;
constexpr std::size_t kMaxNameBytes = 123;
constexpr std::size_t kMaxUrlBytes = 255;

// The content of "<account>/config/AccInfo.dat"; empty when a field is too long.
std::string encodeAccountInfo(const Account& account);
// Reads an "AccInfo.dat" written by encodeAccountInfo; false when the bytes do not hold one.
bool decodeAccountInfo(const std::string& bytes, Account* account);

// The content of "All Users/config/config.data" naming the account that logged in last.
// `dataFolder` is the data folder as the program spells it, with "\" as separator.
std::string encodeLastLogin(const std::string& dataFolder, const std::string& accountId);
// The account named by a "config.data": the folder after "\WeChat Files\" in the first path
// of the file. Both the stand-in's entry and the program's rewritten entry (the path of the
// chosen account's "AccInfo.dat") are understood. Empty when there is none.
std::string lastLoginAccount(const std::string& bytes);

} // namespace standin
