#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "base/phrases/phrasebook.h"
#include "base/phrases/teamsource.h"

class TeamServerLibrary;

// A shared, read-only phrase library in a file (often on a network share) in the export
// format, kept in step with the file: it is watched, and reloaded shortly after it changes,
// also when an editor or a sync tool replaces it by renaming another file over it. Reading
// and parsing run on a pool thread, so a large file never stalls the window. A file that
// cannot be read or parsed leaves the last good copy in place and sets error(). Nothing here
// ever writes the file.
//
// The library may instead live on the team's web server (setSource() with a server source):
// then TeamServerLibrary follows it, and may publish to it, and this object hands on its
// book, its state and its changes.
class TeamLibrary : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TeamLibrary)
public:
    // Changes are gathered this long before the file is read: writers often write in steps.
    static constexpr int SettleMs = 250;
    // Watching misses changes on some network shares; the file's time and size are also
    // looked at this often.
    static constexpr int PollMs = 1500;

    explicit TeamLibrary(QObject* parent = nullptr);
    ~TeamLibrary() override;

    // Starts following `path`; an empty path follows nothing and empties the library.
    void setPath(const QString& path);
    QString path() const { return m_path; }

    // Follows a file (as setPath) or the team's server; None follows nothing.
    void setSource(const TeamSource& source);
    const TeamSource& source() const { return m_source; }
    bool isServer() const { return m_source.isServer(); }
    // The server's side, made with the first server source; null before.
    TeamServerLibrary* server() const { return m_server; }

    // The last copy that loaded well; empty before the first.
    const PhraseBook& book() const;
    bool hasBook() const;
    // Why the current content is not shown; empty when it is.
    QString error() const;
    // Lines for the section's tooltip: where the library comes from, when it was last
    // brought up to date, what failed, whether it can be changed.
    QString statusText() const;

    // Reads the file again now (in the background).
    void reload();

signals:
    // After every load attempt: the book, the error or both may have changed.
    void changed();

private:
    struct Shared;

    void followFile(const QString& path);
    void watch();
    void scheduleReload();
    void poll();
    void loaded(quint64 generation, bool ok, const PhraseBook& book, const QString& error,
                const QDateTime& modified, qint64 size);

    TeamSource m_source;
    TeamServerLibrary* m_server = nullptr;
    QString m_path;
    PhraseBook m_book;
    bool m_hasBook = false;
    QString m_error;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QTimer m_poll;
    // What the file looked like when it was last read, for the poll.
    QDateTime m_seenModified;
    qint64 m_seenSize = -1;
    bool m_seenExists = false;
    bool m_loading = false;
    bool m_reloadAgain = false;
    quint64 m_generation = 0;
    std::shared_ptr<Shared> m_shared;
};
