#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "base/phrases/teamserverclient.h"

// The last good copy of the team library from the server, kept in the data folder so the
// library is there at start and while the server cannot be reached. Two files in the folder
// "team": "library.bin", the bytes as the server gave them, and "library.json", the address,
// the version tags, the content type, when the copy was last known to be current and the
// SHA-256 of the bytes (a copy that does not match it is not used). Each is replaced whole.
class TeamServerCache
{
public:
    struct Entry
    {
        QString url;
        QByteArray bytes;
        QByteArray contentType;
        TeamServerClient::Version version;
        QDateTime updated;
    };

    // `folder` empty: "team" in the data directory.
    explicit TeamServerCache(const QString& folder = QString());

    QString folder() const { return m_folder; }
    // The copy of `url`; false when there is none, it is another address's, or it is damaged.
    bool load(const QString& url, Entry* entry) const;
    bool save(const Entry& entry, QString* error = nullptr) const;
    // Forgets the copy (the team library is no longer used).
    void clear() const;

private:
    QString m_folder;
};
