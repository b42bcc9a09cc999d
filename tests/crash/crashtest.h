#pragma once

// What the crash-point test and its writer processes agree on.

#include <QString>

namespace crashtest {

// The two account files the writer chooses in turn, below the data folder.
inline QString chosenRecord(const QString& folder, int which)
{
    return folder + (which ? QStringLiteral("\\WeChat Files\\张三\\config\\config.data")
                           : QStringLiteral("\\WeChat Files\\wxid_alpha\\config\\config.data"));
}

inline QString vendorAccount(int n)
{
    return QStringLiteral("account-%1@example.invalid").arg(n);
}

inline QString vendorDigest(int n)
{
    return QStringLiteral("digest-%1-0123456789abcdef0123456789abcdef").arg(n);
}

} // namespace crashtest
