#pragma once

#include <QByteArray>
#include <QMetaType>

// One messenger account as the login records hand it to the main window.
struct UserData
{
    QByteArray name;     // display name, UTF-8
    QByteArray avatar;   // avatar URL, cached picture file or resource path
    QByteArray wechatId; // the account's folder name under "WeChat Files"; empty for a new login

    bool operator==(const UserData& other) const
    {
        return name == other.name && avatar == other.avatar && wechatId == other.wechatId;
    }
    bool operator!=(const UserData& other) const { return !(*this == other); }

    // Registers the type under the name "UserData" so it travels in queued signals.
    // Safe to call any number of times.
    static void registerMetaType();
};
Q_DECLARE_METATYPE(UserData)
