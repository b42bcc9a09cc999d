#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

#include "base/phrases/teamsource.h"

namespace Qz_Client {
class QzNet;
}

// Speaks to the team's web server for one library address: fetches the library with
// conditional requests, learns whether this user may change it, and publishes a new version
// without overwriting a colleague's. WebDAV servers (Nextcloud, ownCloud, a NAS, Apache,
// nginx) are used as they are; a plain HTTP server is read only.
//
// Blocking: one object per worker, one call at a time. The connection (and its TLS session)
// is kept between calls, so the minute's poll of an unchanged library is one small exchange.
class TeamServerClient
{
public:
    // Why an exchange did not give the library; the user's text is faultText().
    enum Fault {
        NoFault,
        Offline,      // no connection to the server at all
        TimedOut,     // connected, but no answer in time
        Tls,          // the server's certificate could not be verified
        Unauthorized, // 401: no login, or a wrong one
        Forbidden,    // 403
        NotFound,     // 404, 410
        Moved,        // 3xx: the file is elsewhere now
        TooLarge,     // over the size limit
        Broken,       // the file is not a phrase library
        Garbled,      // the answer was not HTTP, or broke off
        ServerFailed, // 5xx and everything else
        Busy,         // another editor is publishing right now
        BadAddress,   // refused before anything was sent
        Cancelled,
    };

    // What tells one version of the library from another.
    struct Version
    {
        QByteArray etag;
        QByteArray lastModified;
        bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
        bool operator==(const Version& other) const
        {
            return etag == other.etag && lastModified == other.lastModified;
        }
        bool operator!=(const Version& other) const { return !(*this == other); }
    };

    struct Fetched
    {
        Fault fault = NoFault;
        // The HTTP status, or the client's transfer error when there was no answer.
        int status = 0;
        // 304: the version asked about is still current (`version` may carry a better tag).
        bool notModified = false;
        QByteArray bytes;
        QByteArray contentType;
        Version version;
        // Where a 3xx points, shown to the user without its query.
        QString location;
    };

    enum Access { AccessUnknown, ReadOnly, Writable };

    struct Probe
    {
        Fault fault = NoFault;
        int status = 0;
        Access access = AccessUnknown;
        // The server takes WebDAV locks: publishing is made exclusive with one.
        bool locking = false;
    };

    // A file the library names, put beside it as "media/<name>" (its SHA-256 in hex) before
    // the library itself, so no reader ever sees a library that names a missing file.
    struct Attachment
    {
        QString name;
        QString localPath;
    };

    struct Published
    {
        enum Outcome { Done, Conflict, Failed };
        Outcome outcome = Failed;
        Fault fault = NoFault;
        int status = 0;
        // The version now on the server when the server named it; empty: fetch to learn it.
        Version version;
        // For a conflict: the library as a colleague left it.
        Fetched current;
    };

    // `maxBytes` limits the library's size; `cancel` (may be null) ends a running call soon
    // after it turns true and must outlive this object.
    TeamServerClient(const TeamSource& source, qint64 maxBytes, const std::atomic<bool>* cancel);
    ~TeamServerClient();
    TeamServerClient(const TeamServerClient&) = delete;
    TeamServerClient& operator=(const TeamServerClient&) = delete;

    // GET, conditional on `known` when it is not empty.
    Fetched fetch(const Version& known);
    // What the server lets this user do: the DAV privileges (RFC 3744), Nextcloud's and
    // ownCloud's permissions, and where neither is given a WebDAV lock taken and given back
    // at once (refused where the user may not write). A plain HTTP server that lists no PUT
    // is read-only; one that says nothing stays unknown until a write is refused.
    Probe probe();
    // Writes `bytes` as the library, on condition that the server still holds the version
    // the edit started from (`startedFrom` with its content `startedFromBytes`; `existed`
    // false: there was no library, and there must still be none). A changed library is a
    // conflict, answered with the current one; one that only got a new tag for the same
    // content is written over.
    Published publish(const QByteArray& bytes, const Version& startedFrom,
                      const QByteArray& startedFromBytes, bool existed,
                      const QVector<Attachment>& attachments = {});

    // The fault of an answer's status or a transfer error (NoFault for 2xx and 304).
    static Fault faultOf(int status);
    // One line for the user: what went wrong, with the status where it helps.
    static QString faultText(Fault fault, int status = 0);
    // Faults that may pass by themselves (the network, the server): retried with back-off.
    static bool isPassing(Fault fault);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
