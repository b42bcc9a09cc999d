#pragma once

// Where the stand-in keeps its data and which account logs in: the data folder from the
// command line or the messenger's registry value, the account chosen by "config.data", and
// the two files written at login in the byte layout of accountfiles.h.

#include <QString>

#include <accountfiles.h>

class StandinData
{
public:
    // The data folder: `given` when not empty; else the registry value FileSavePath (then
    // FilesSavePath) of HKEY_CURRENT_USER\Software\Tencent\WeChat read through the desktop;
    // "MyDocument:" (any case) or nothing means the Documents folder.
    static QString findFolder(const QString& given);

    explicit StandinData(const QString& folder);

    QString folder() const { return m_folder; }
    QString accountFile(const QString& id) const;
    QString recordFile() const;

    // The account that logs in: `id` when given, else the one named by "config.data"; a new
    // one ("wxid_standin<pid>") when there is none or it is the new-account entry. Its name
    // is `name` when given, else the one in its "AccInfo.dat", else the id.
    standin::Account accountToLogIn(const QString& id, const QString& name,
                                    const QString& avatarHost, qint64 pid) const;

    // Writes the account's "AccInfo.dat" and points "config.data" at it. Each file is
    // replaced whole, so a reader never sees half of one.
    bool writeAccountFiles(const standin::Account& account) const;

private:
    QString m_folder;
};
