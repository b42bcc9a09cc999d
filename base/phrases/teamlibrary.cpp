#include "teamlibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <mutex>

#include "base/phrases/phraseexchange.h"
#include "base/phrases/teamserverlibrary.h"

// What a pool thread may still reach once the library has gone.
struct TeamLibrary::Shared
{
    std::mutex mutex;
    TeamLibrary* owner = nullptr;
};

TeamLibrary::TeamLibrary(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &TeamLibrary::reload);
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &TeamLibrary::poll);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        // A file replaced by a rename leaves the watch list: watch the new one.
        watch();
        scheduleReload();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // The folder changed: the file may have come, gone or been renamed over.
        watch();
        const QFileInfo info(m_path);
        if (info.exists() != m_seenExists ||
            (info.exists() && (info.lastModified() != m_seenModified || info.size() != m_seenSize)))
            scheduleReload();
    });
}

TeamLibrary::~TeamLibrary()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

void TeamLibrary::setSource(const TeamSource& source)
{
    m_source = source;
    if (source.isServer()) {
        if (!m_server) {
            m_server = new TeamServerLibrary(this);
            connect(m_server, &TeamServerLibrary::changed, this, &TeamLibrary::changed);
        }
        followFile(QString());
        m_server->setSource(source);
        return;
    }
    if (m_server)
        m_server->setSource(TeamSource());
    followFile(source.kind == TeamSource::File ? source.location : QString());
}

const PhraseBook& TeamLibrary::book() const
{
    return isServer() ? m_server->book() : m_book;
}

bool TeamLibrary::hasBook() const
{
    return isServer() ? m_server->hasBook() : m_hasBook;
}

QString TeamLibrary::error() const
{
    return isServer() ? m_server->error() : m_error;
}

QString TeamLibrary::statusText() const
{
    if (isServer())
        return m_server->statusText();
    if (m_path.isEmpty())
        return QString();
    QString text = QStringLiteral("团队话术文件：%1").arg(QDir::toNativeSeparators(m_path));
    if (!m_error.isEmpty())
        text += QLatin1Char('\n') + m_error;
    return text;
}

void TeamLibrary::setPath(const QString& path)
{
    setSource(TeamSource::file(path));
}

void TeamLibrary::followFile(const QString& path)
{
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_path = path;
    ++m_generation; // a load of the old file that is still running is not taken
    m_loading = false;
    m_reloadAgain = false;
    m_book = PhraseBook();
    m_hasBook = false;
    m_error.clear();
    m_seenModified = QDateTime();
    m_seenSize = -1;
    m_seenExists = false;
    if (m_path.isEmpty()) {
        m_poll.stop();
        m_settle.stop();
        emit changed();
        return;
    }
    watch();
    m_poll.start();
    reload();
}

void TeamLibrary::watch()
{
    if (m_path.isEmpty())
        return;
    const QFileInfo info(m_path);
    if (info.exists() && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
    const QString folder = info.absolutePath();
    if (QFileInfo(folder).isDir() && !m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
}

void TeamLibrary::scheduleReload()
{
    m_settle.start();
}

void TeamLibrary::poll()
{
    const QFileInfo info(m_path);
    if (m_loading || m_settle.isActive())
        return;
    if (info.exists() != m_seenExists ||
        (info.exists() && (info.lastModified() != m_seenModified || info.size() != m_seenSize))) {
        watch();
        reload();
    }
}

void TeamLibrary::reload()
{
    if (m_path.isEmpty())
        return;
    if (m_loading) {
        // One load at a time; the change that came meanwhile is read right after.
        m_reloadAgain = true;
        return;
    }
    m_loading = true;
    const quint64 generation = m_generation;
    const QString path = m_path;
    std::shared_ptr<Shared> shared = m_shared;
    QThreadPool::globalInstance()->start([shared, generation, path] {
        const QFileInfo before(path);
        const QDateTime modified = before.lastModified();
        const qint64 size = before.exists() ? before.size() : -1;
        PhraseExchange::ReadResult read = PhraseExchange::readFile(path);
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (!shared->owner)
            return;
        QMetaObject::invokeMethod(
            shared->owner,
            [owner = shared->owner, generation, read, modified, size] {
                owner->loaded(generation, read.ok, read.book, read.error, modified, size);
            },
            Qt::QueuedConnection);
    });
}

void TeamLibrary::loaded(quint64 generation, bool ok, const PhraseBook& book, const QString& error,
                         const QDateTime& modified, qint64 size)
{
    if (generation != m_generation)
        return;
    m_loading = false;
    m_seenModified = modified;
    m_seenSize = size;
    m_seenExists = size >= 0;
    if (ok) {
        m_book = book;
        m_hasBook = true;
        m_error.clear();
    } else {
        m_error = error;
    }
    emit changed();
    if (m_reloadAgain) {
        m_reloadAgain = false;
        reload();
    }
}
