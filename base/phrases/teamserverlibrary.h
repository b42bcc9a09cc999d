#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <memory>

#include "base/phrases/phrasebook.h"
#include "base/phrases/teamconflict.h"
#include "base/phrases/teamserverclient.h"
#include "base/phrases/teamsource.h"

// The team library on the team's server, kept current on this machine: looked at every
// minute (a setting) with a conditional request, at once when the program comes to the
// front after more than a minute away, less often while the server fails (doubling up to a
// quarter of an hour). The last good copy is kept in the data folder and shown from the
// start, also offline; a broken or oversized reply never replaces it. Where the server lets
// this user write, a new version is published without overwriting a colleague's: a changed
// library on the server ends in conflicted(), for the user to merge or cancel.
//
// Every exchange, the parsing and the copy's writing run on a worker thread of its own (one
// at a time, gone when idle); the window's thread only takes the finished book.
class TeamServerLibrary final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TeamServerLibrary)
public:
    static constexpr int DefaultPollSeconds = 60;
    static constexpr qint64 DefaultMaxBytes = 64 * 1024 * 1024;
    static constexpr int MaxBackoffSeconds = 15 * 60;
    // Coming to the front after this long looks at the server at once.
    static constexpr int AwayMs = 60 * 1000;

    // `cacheFolder` empty: "team" in the data directory. Settings come from polyvane.conf.
    explicit TeamServerLibrary(QObject* parent = nullptr, const QString& cacheFolder = QString());
    ~TeamServerLibrary() override;

    // Starts following the server (shows its offline copy at once, then asks the server);
    // None stops and forgets the copy.
    void setSource(const TeamSource& source);
    const TeamSource& source() const { return m_source; }
    void setPollSeconds(int seconds);
    int pollSeconds() const { return m_pollSeconds; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    // For tests: how long the program must have been away before coming to the front asks.
    void setAwayMs(int ms) { m_awayMs = ms; }

    // What is shown: the last good copy (or the edit being published).
    const PhraseBook& book() const { return m_book; }
    bool hasBook() const { return m_hasBook; }
    // When the copy was last known to match the server; invalid before the first.
    QDateTime lastUpdated() const { return m_updated; }
    // Why the last look at the server failed; NoFault when it did not.
    TeamServerClient::Fault fault() const { return m_fault; }
    QString error() const { return m_error; }
    // Whether this user may change the library, as far as the server has said.
    TeamServerClient::Access access() const { return m_access; }
    bool isPublishing() const { return m_publishing; }
    // An exchange with the server is running.
    bool isLooking() const { return m_looking; }
    // Editing is offered: a server library that is not known to be read-only, and no publish
    // running.
    bool canEdit() const;
    // A few lines for the section's tooltip: the address, when it was last brought up to
    // date, why the last try failed, whether it can be changed.
    QString statusText() const;
    // When the next look is due (inactive while one runs or none is planned).
    int msUntilNextLook() const;

    // Looks at the server now (after the running exchange).
    void refresh();
    // The program came to the front or went away.
    void applicationStateChanged(Qt::ApplicationState state);

    // The server's version in hand: what an edit starts from.
    struct Snapshot
    {
        QByteArray bytes;
        PhraseBook book;
        TeamServerClient::Version version;
        QByteArray contentType;
        // False while the server has no library (404).
        bool exists = false;
        bool valid = false;
    };
    Snapshot snapshot() const { return m_server; }

    // Publishes `edited` over the library shown (or as the first library where the server
    // has none). Shown at once; on failure the server's copy comes back and
    // publishFinished() says why. False when editing is not possible now.
    bool publish(const PhraseBook& edited,
                 const QVector<TeamServerClient::Attachment>& attachments = {});
    // The same for an edit that began from `base` (taken with snapshot() when the editor
    // opened): a version that came in meanwhile is a colleague's change, not overwritten.
    bool publishFrom(const Snapshot& base, const PhraseBook& edited,
                     const QVector<TeamServerClient::Attachment>& attachments = {});
    // Publishes the merge of a conflict over the colleague's library it was made from.
    bool publishMerge(const TeamConflict& conflict, const PhraseBook& merged);

signals:
    // The book, the state or both changed.
    void changed();
    // A publish ended (not for a conflict): `message` says what happened.
    void publishFinished(bool ok, const QString& message);
    // A colleague changed the library since the edit began: nothing was written.
    void conflicted(const TeamConflict& conflict);

private:
    struct Guard;
    struct Session;
    struct Outcome;
    using ServerCopy = Snapshot;

    void look();
    void startPublish(const PhraseBook& edited, const ServerCopy& base,
                      const QVector<TeamServerClient::Attachment>& attachments);
    void finished(const Outcome& outcome);
    void takeCopy(const ServerCopy& copy);
    // On the worker: keeps `copy` as the offline copy of the session's address.
    static void saveCopy(const Session& session, const ServerCopy& copy, const QDateTime& updated);
    void scheduleNext();
    void setFault(TeamServerClient::Fault fault, int status, const QString& detail = QString());

    TeamSource m_source;
    int m_pollSeconds = DefaultPollSeconds;
    qint64 m_maxBytes = DefaultMaxBytes;
    int m_awayMs = AwayMs;
    QString m_cacheFolder;

    ServerCopy m_server;
    // A version that was broken: asked about again, it is not taken as current.
    TeamServerClient::Version m_brokenVersion;
    PhraseBook m_book;
    bool m_hasBook = false;
    QDateTime m_updated;
    TeamServerClient::Fault m_fault = TeamServerClient::NoFault;
    QString m_error;
    TeamServerClient::Access m_access = TeamServerClient::AccessUnknown;
    bool m_probed = false;
    int m_failures = 0;

    bool m_looking = false;
    bool m_lookAgain = false;
    bool m_publishing = false;
    QTimer m_timer;
    QElapsedTimer m_sinceLook;
    QElapsedTimer m_away;
    quint64 m_generation = 0;

    std::shared_ptr<Guard> m_guard;
    std::shared_ptr<Session> m_session;
    // Last: it waits for the running job when the library goes, after the cancel.
    QThreadPool m_pool;
};
