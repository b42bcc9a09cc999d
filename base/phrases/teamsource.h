#pragma once

#include <QString>

// Where the team library ("团队话术") comes from: a file that is watched (often on a shared
// folder), or the address of the file on the team's own web server (WebDAV or plain HTTP),
// with the login for it.
//
// The choice is kept in the store: the file path or address under "teamPhrases" (as before
// addresses existed), the login under "teamPhrasesLogin", protected for this user on this
// machine (platform::Desktop::protectSecret) and never in the clear.
class TeamSource
{
public:
    enum Kind { None, File, Server };

    Kind kind = None;
    // The file's path, or the server address (https://, or http:// for this machine only).
    QString location;
    // The login for the server; both empty when it needs none. Kept in memory only.
    QString user;
    QString password;

    static TeamSource file(const QString& path);
    static TeamSource server(const QString& url, const QString& user = QString(),
                             const QString& password = QString());
    // An address is a text that starts with a scheme; everything else is a file.
    static bool looksLikeUrl(const QString& text);

    bool isServer() const { return kind == Server; }
    bool isEmpty() const { return kind == None; }

    // Why `url` cannot be the team library's address; empty when it can. Only https, or
    // http to this machine (a password or the library would otherwise cross the network
    // readable), no login inside the address, and a path that names a file.
    static QString checkUrl(const QString& url);
    // The address as it may be shown and logged: scheme, host, port and path.
    static QString shownUrl(const QString& url);

    // The saved choice. A login that cannot be opened (another user's or machine's store)
    // comes back empty with `loginError` set; the address still loads.
    static TeamSource load(QString* loginError = nullptr);
    // Saves the choice (None removes it). False with `error` when the store or the login's
    // protection failed; then nothing is kept in the clear.
    bool save(QString* error = nullptr) const;

    bool operator==(const TeamSource& other) const
    {
        return kind == other.kind && location == other.location && user == other.user &&
               password == other.password;
    }
    bool operator!=(const TeamSource& other) const { return !(*this == other); }
};
