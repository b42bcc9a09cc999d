#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "base/phrases/phrasebook.h"

// A shared, read-only phrase library in a file (often on a network share) in the export
// format, kept in step with the file: it is watched, and reloaded shortly after it changes,
// also when an editor or a sync tool replaces it by renaming another file over it. Reading
// and parsing run on a pool thread, so a large file never stalls the window. A file that
// cannot be read or parsed leaves the last good copy in place and sets error(). Nothing here
// ever writes the file.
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

    // The last copy that loaded well; empty before the first.
    const PhraseBook& book() const { return m_book; }
    bool hasBook() const { return m_hasBook; }
    // Why the file's current content is not shown; empty when it is.
    QString error() const { return m_error; }

    // Reads the file again now (in the background).
    void reload();

signals:
    // After every load attempt: the book, the error or both may have changed.
    void changed();

private:
    struct Shared;

    void watch();
    void scheduleReload();
    void poll();
    void loaded(quint64 generation, bool ok, const PhraseBook& book, const QString& error,
                const QDateTime& modified, qint64 size);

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
