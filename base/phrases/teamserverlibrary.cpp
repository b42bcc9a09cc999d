#include "teamserverlibrary.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QUrl>

#include <bg/log.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

#include "base/config/appsettings.h"
#include "base/phrases/phraseexchange.h"
#include "base/phrases/teamservercache.h"

using Client = TeamServerClient;

// What a job may still reach once the library has gone.
struct TeamServerLibrary::Guard
{
    std::mutex mutex;
    TeamServerLibrary* owner = nullptr;
};

// One source followed: its client (made on the worker, keeping its connection between
// looks) and the flag that ends its running exchange when the source changes.
struct TeamServerLibrary::Session
{
    TeamSource source;
    qint64 maxBytes = 0;
    QString cacheFolder;
    std::atomic<bool> cancel{false};
    std::unique_ptr<Client> client;

    Client& onWorker()
    {
        if (!client)
            client = std::make_unique<Client>(source, maxBytes, &cancel);
        return *client;
    }
};

struct TeamServerLibrary::Outcome
{
    enum Kind { Cached, Look, Publish };
    Kind kind = Look;
    quint64 generation = 0;
    Client::Fault fault = Client::NoFault;
    int status = 0;
    QString detail;
    // A good copy: read from the offline copy, fetched or published.
    bool haveCopy = false;
    ServerCopy copy;
    QDateTime updated;
    bool notModified = false;
    Client::Version version;
    bool missing = false;
    Client::Version brokenVersion;
    bool probed = false;
    Client::Access access = Client::AccessUnknown;
    bool published = false;
    bool conflict = false;
    TeamConflict conflictData;
};

namespace {

PhraseExchange::Format formatFor(const QString& url, const QByteArray& contentType,
                                 const QByteArray& bytes)
{
    const PhraseExchange::Format byName = PhraseExchange::formatOf(QUrl(url).path());
    if (byName != PhraseExchange::UnknownFormat)
        return byName;
    if (contentType.contains("csv"))
        return PhraseExchange::Csv;
    if (contentType.contains("json"))
        return PhraseExchange::Json;
    // The first thing that is not a blank or a byte-order mark tells JSON from CSV.
    for (const char c : bytes.left(256)) {
        if (c == '{' || c == '[')
            return PhraseExchange::Json;
        if (!QChar::isSpace(uchar(c)) && uchar(c) < 0x80)
            return PhraseExchange::Csv;
    }
    return PhraseExchange::Json;
}

} // namespace

TeamServerLibrary::TeamServerLibrary(QObject* parent, const QString& cacheFolder)
    : QObject(parent)
    , m_pollSeconds(AppSettings::teamPollSeconds(DefaultPollSeconds))
    , m_maxBytes(AppSettings::teamMaxBytes(DefaultMaxBytes))
    , m_cacheFolder(TeamServerCache(cacheFolder).folder())
    , m_guard(std::make_shared<Guard>())
{
    m_guard->owner = this;
    m_pool.setMaxThreadCount(1);
    // The worker goes away when nothing is asked of it for a while.
    m_pool.setExpiryTimeout(30000);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TeamServerLibrary::look);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &TeamServerLibrary::applicationStateChanged);
}

TeamServerLibrary::~TeamServerLibrary()
{
    {
        std::lock_guard<std::mutex> lock(m_guard->mutex);
        m_guard->owner = nullptr;
    }
    if (m_session)
        m_session->cancel = true;
    // m_pool, destroyed first, waits for the cancelled exchange (about a second at most).
}

void TeamServerLibrary::setPollSeconds(int seconds)
{
    m_pollSeconds = std::max(1, seconds);
    if (m_timer.isActive())
        scheduleNext();
}

void TeamServerLibrary::setSource(const TeamSource& source)
{
    if (source == m_source && (m_session || !source.isServer()))
        return;
    if (m_session)
        m_session->cancel = true;
    m_session.reset();
    ++m_generation; // results of the old source are not taken
    m_looking = m_lookAgain = m_publishing = false;
    m_timer.stop();
    m_source = source;
    m_server = ServerCopy();
    m_brokenVersion = Client::Version();
    m_book = PhraseBook();
    m_hasBook = false;
    m_updated = QDateTime();
    m_fault = Client::NoFault;
    m_error.clear();
    m_access = Client::AccessUnknown;
    m_probed = false;
    m_failures = 0;
    if (!m_source.isServer()) {
        // No longer the team's server: its copy goes too.
        TeamServerCache(m_cacheFolder).clear();
        emit changed();
        return;
    }
    const QString refused = TeamSource::checkUrl(m_source.location);
    if (!refused.isEmpty()) {
        m_fault = Client::BadAddress;
        m_error = refused;
        emit changed();
        return;
    }
    m_session = std::make_shared<Session>();
    m_session->source = m_source;
    m_session->maxBytes = m_maxBytes;
    m_session->cacheFolder = m_cacheFolder;
    emit changed();
    look();
}

bool TeamServerLibrary::canEdit() const
{
    return m_session && !m_publishing && m_access != Client::ReadOnly &&
           (m_server.valid || !m_server.exists) && m_fault != Client::Broken;
}

int TeamServerLibrary::msUntilNextLook() const
{
    return m_timer.isActive() ? m_timer.remainingTime() : -1;
}

void TeamServerLibrary::refresh()
{
    look();
}

void TeamServerLibrary::applicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive || !m_session)
        return;
    if (!m_sinceLook.isValid() || m_sinceLook.elapsed() > m_awayMs)
        look();
}

void TeamServerLibrary::look()
{
    if (!m_session)
        return;
    if (m_looking || m_publishing) {
        m_lookAgain = true;
        return;
    }
    m_looking = true;
    m_lookAgain = false;
    m_timer.stop();
    m_sinceLook.restart();

    const bool first = !m_server.valid && !m_updated.isValid() && m_fault == Client::NoFault;
    const Client::Version known = !m_brokenVersion.isEmpty()
                                      ? m_brokenVersion
                                      : (m_server.valid ? m_server.version : Client::Version());
    const bool probe = !m_probed;
    const quint64 generation = m_generation;
    std::shared_ptr<Session> session = m_session;
    std::shared_ptr<Guard> guard = m_guard;
    const auto deliver = [guard](const Outcome& outcome) {
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (!guard->owner)
            return;
        QMetaObject::invokeMethod(
            guard->owner, [owner = guard->owner, outcome] { owner->finished(outcome); },
            Qt::QueuedConnection);
    };
    m_pool.start([session, generation, known, first, probe, deliver] {
        const QString url = session->source.location;
        const TeamServerCache cache(session->cacheFolder);
        Client::Version ask = known;
        if (first) {
            // The offline copy is shown before the server is asked.
            TeamServerCache::Entry entry;
            if (cache.load(url, &entry)) {
                const PhraseExchange::ReadResult read = PhraseExchange::read(
                    entry.bytes, formatFor(url, entry.contentType, entry.bytes));
                if (read.ok) {
                    Outcome cached;
                    cached.kind = Outcome::Cached;
                    cached.generation = generation;
                    cached.haveCopy = true;
                    cached.copy = {entry.bytes,       read.book, entry.version,
                                   entry.contentType, true,      true};
                    cached.updated = entry.updated;
                    deliver(cached);
                    ask = entry.version;
                }
            }
        }

        Outcome outcome;
        outcome.kind = Outcome::Look;
        outcome.generation = generation;
        Client& client = session->onWorker();
        const Client::Fetched fetched = client.fetch(ask);
        outcome.status = fetched.status;
        outcome.fault = fetched.fault;
        if (fetched.notModified) {
            outcome.notModified = true;
            outcome.version = fetched.version;
        } else if (fetched.fault == Client::NotFound) {
            outcome.missing = true;
        } else if (fetched.fault == Client::Moved) {
            outcome.detail = fetched.location;
        } else if (fetched.fault == Client::NoFault) {
            const PhraseExchange::ReadResult read = PhraseExchange::read(
                fetched.bytes, formatFor(url, fetched.contentType, fetched.bytes));
            if (read.ok) {
                outcome.haveCopy = true;
                outcome.copy = {fetched.bytes,       read.book, fetched.version,
                                fetched.contentType, true,      true};
                outcome.updated = QDateTime::currentDateTime();
            } else {
                outcome.fault = Client::Broken;
                outcome.detail = read.error;
                outcome.brokenVersion = fetched.version;
            }
        }
        if (probe && !session->cancel &&
            (outcome.fault == Client::NoFault || outcome.fault == Client::NotFound ||
             outcome.fault == Client::Broken)) {
            const Client::Probe probed = client.probe();
            outcome.probed = probed.fault == Client::NoFault;
            outcome.access = probed.access;
        }
        deliver(outcome);
        // After the book is on its way: the copy is synced to the disk, which may take a
        // while on a busy one.
        if (outcome.haveCopy)
            saveCopy(*session, outcome.copy, outcome.updated);
    });
}

bool TeamServerLibrary::publish(const PhraseBook& edited,
                                const QVector<Client::Attachment>& attachments)
{
    return publishFrom(m_server, edited, attachments);
}

bool TeamServerLibrary::publishFrom(const Snapshot& base, const PhraseBook& edited,
                                    const QVector<Client::Attachment>& attachments)
{
    if (!canEdit())
        return false;
    startPublish(edited, base, attachments);
    return true;
}

bool TeamServerLibrary::publishMerge(const TeamConflict& conflict, const PhraseBook& merged)
{
    if (!canEdit())
        return false;
    ServerCopy base;
    base.bytes = conflict.theirsBytes;
    base.book = conflict.theirs;
    base.version = conflict.theirsVersion;
    base.exists = conflict.theirsExists;
    base.valid = conflict.theirsExists;
    startPublish(merged, base, conflict.attachments);
    return true;
}

void TeamServerLibrary::startPublish(const PhraseBook& edited, const ServerCopy& base,
                                     const QVector<Client::Attachment>& attachments)
{
    m_publishing = true;
    m_timer.stop();
    // Shown at once; the server's copy comes back if the publish does not go through.
    m_book = edited;
    m_hasBook = true;
    emit changed();

    const QString url = m_source.location;
    const quint64 generation = m_generation;
    std::shared_ptr<Session> session = m_session;
    std::shared_ptr<Guard> guard = m_guard;
    m_pool.start([session, guard, generation, base, edited, attachments, url] {
        // Written here: a large library takes a while to put into words.
        const PhraseExchange::Format format = formatFor(url, base.contentType, base.bytes);
        const QByteArray bytes = PhraseExchange::write(edited, format);
        Outcome outcome;
        outcome.kind = Outcome::Publish;
        outcome.generation = generation;
        Client& client = session->onWorker();
        const QByteArray contentType = format == PhraseExchange::Csv
                                           ? QByteArray("text/csv; charset=utf-8")
                                           : QByteArray("application/json; charset=utf-8");
        const Client::Published published =
            client.publish(bytes, base.version, base.bytes, base.exists, attachments);
        outcome.status = published.status;
        outcome.fault = published.fault;
        if (published.outcome == Client::Published::Done) {
            outcome.published = true;
            outcome.haveCopy = true;
            outcome.copy = {bytes, edited, published.version, contentType, true, true};
            if (published.version.isEmpty()) {
                // The server did not name the new version: ask for it. What comes back may
                // already be a colleague's next one; then that is shown.
                const Client::Fetched now = client.fetch({});
                if (now.fault == Client::NoFault && now.bytes == bytes) {
                    outcome.copy.version = now.version;
                } else if (now.fault == Client::NoFault) {
                    const PhraseExchange::ReadResult read =
                        PhraseExchange::read(now.bytes, formatFor(url, now.contentType, now.bytes));
                    if (read.ok)
                        outcome.copy = {now.bytes,       read.book, now.version,
                                        now.contentType, true,      true};
                }
            }
        } else if (published.outcome == Client::Published::Conflict) {
            const Client::Fetched& theirs = published.current;
            TeamConflict conflict;
            conflict.base = base.book;
            conflict.mine = edited;
            conflict.attachments = attachments;
            conflict.theirsExists = !theirs.bytes.isEmpty() || theirs.status != 404;
            if (conflict.theirsExists) {
                const PhraseExchange::ReadResult read = PhraseExchange::read(
                    theirs.bytes, formatFor(url, theirs.contentType, theirs.bytes));
                if (!read.ok) {
                    outcome.fault = Client::Broken;
                    outcome.detail = read.error;
                }
                conflict.theirs = read.book;
                conflict.theirsBytes = theirs.bytes;
                conflict.theirsVersion = theirs.version;
                if (read.ok) {
                    outcome.haveCopy = true;
                    outcome.copy = {theirs.bytes,       read.book, theirs.version,
                                    theirs.contentType, true,      true};
                }
            }
            outcome.conflict = outcome.fault == Client::NoFault;
            outcome.conflictData = conflict;
        }
        if (outcome.haveCopy)
            outcome.updated = QDateTime::currentDateTime();
        {
            std::lock_guard<std::mutex> lock(guard->mutex);
            if (guard->owner) {
                QMetaObject::invokeMethod(
                    guard->owner, [owner = guard->owner, outcome] { owner->finished(outcome); },
                    Qt::QueuedConnection);
            }
        }
        if (outcome.haveCopy)
            saveCopy(*session, outcome.copy, outcome.updated);
    });
}

void TeamServerLibrary::saveCopy(const Session& session, const ServerCopy& copy,
                                 const QDateTime& updated)
{
    // Not for a source that was left meanwhile: its copy would stand for the next one's.
    if (session.cancel)
        return;
    QString error;
    if (!TeamServerCache(session.cacheFolder)
             .save({session.source.location, copy.bytes, copy.contentType, copy.version, updated},
                   &error))
        BG_LOGE("the team library's offline copy was not saved: %s", qUtf8Printable(error));
}

void TeamServerLibrary::takeCopy(const ServerCopy& copy)
{
    m_server = copy;
    m_book = copy.book;
    m_hasBook = true;
    m_brokenVersion = Client::Version();
}

void TeamServerLibrary::setFault(Client::Fault fault, int status, const QString& detail)
{
    m_fault = fault;
    if (fault == Client::NoFault) {
        m_error.clear();
        return;
    }
    m_error = Client::faultText(fault, status);
    if (!detail.isEmpty())
        m_error += QStringLiteral("：") + detail;
}

void TeamServerLibrary::finished(const Outcome& outcome)
{
    if (outcome.generation != m_generation)
        return;
    switch (outcome.kind) {
    case Outcome::Cached:
        // The server may have answered first (it should not, but the order is not ours).
        if (!m_server.valid) {
            takeCopy(outcome.copy);
            m_updated = outcome.updated;
            emit changed();
        }
        return;
    case Outcome::Look:
        m_looking = false;
        if (outcome.probed)
            m_access = outcome.access;
        m_probed = m_probed || outcome.probed;
        if (outcome.haveCopy) {
            takeCopy(outcome.copy);
            m_updated = outcome.updated;
            setFault(Client::NoFault, 0);
            m_failures = 0;
        } else if (outcome.notModified) {
            if (!m_brokenVersion.isEmpty()) {
                // Still the broken version: the good copy stays, and so does the reason.
                ++m_failures;
            } else {
                m_server.version = outcome.version;
                m_updated = QDateTime::currentDateTime();
                setFault(Client::NoFault, 0);
                m_failures = 0;
            }
        } else if (outcome.fault != Client::Cancelled) {
            if (outcome.missing)
                m_server.exists = false;
            if (outcome.fault == Client::Broken)
                m_brokenVersion = outcome.brokenVersion;
            setFault(outcome.fault, outcome.status, outcome.detail);
            ++m_failures;
            BG_LOGI("the team library was not brought up to date: fault %d, status %d",
                    int(outcome.fault), outcome.status);
        }
        emit changed();
        break;
    case Outcome::Publish: {
        m_publishing = false;
        if (outcome.haveCopy) {
            takeCopy(outcome.copy);
            m_updated = outcome.updated;
        } else {
            m_book = m_server.book;
            m_hasBook = m_server.valid;
        }
        if (outcome.published) {
            m_access = Client::Writable;
            setFault(Client::NoFault, 0);
            m_failures = 0;
            emit changed();
            emit publishFinished(true, QStringLiteral("团队话术已发布"));
        } else if (outcome.conflict) {
            emit changed();
            emit conflicted(outcome.conflictData);
        } else {
            QString message;
            // A write the server refuses: the library stays read-only for this user.
            if (outcome.fault == Client::Forbidden || outcome.status == 405 ||
                outcome.status == 501) {
                m_access = Client::ReadOnly;
                message = QStringLiteral("服务器不允许这个账号修改团队话术，团队话术为只读");
            } else {
                message = Client::faultText(outcome.fault, outcome.status);
                if (!outcome.detail.isEmpty())
                    message += QStringLiteral("：") + outcome.detail;
            }
            BG_LOGE("the team library was not published: fault %d, status %d", int(outcome.fault),
                    outcome.status);
            emit changed();
            emit publishFinished(false, QStringLiteral("团队话术没有发布：") + message);
        }
        break;
    }
    }
    if (m_lookAgain) {
        look();
        return;
    }
    scheduleNext();
}

void TeamServerLibrary::scheduleNext()
{
    if (!m_session || m_looking || m_publishing)
        return;
    qint64 ms = qint64(m_pollSeconds) * 1000;
    if (m_failures > 0) {
        // Doubling from the second failure on; spread a little, so that a team's machines
        // do not all come back at the same moment after the server returns.
        const int doublings = std::min(m_failures - 1, 10);
        ms = std::min<qint64>(ms << doublings, qint64(MaxBackoffSeconds) * 1000);
        ms = std::max<qint64>(ms, qint64(m_pollSeconds) * 1000);
        ms += QRandomGenerator::global()->bounded(int(ms / 10) + 1);
    }
    m_timer.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

QString TeamServerLibrary::statusText() const
{
    if (!m_source.isServer())
        return QString();
    QStringList lines;
    lines << QStringLiteral("团队话术：%1").arg(TeamSource::shownUrl(m_source.location));
    if (m_updated.isValid())
        lines << QStringLiteral("上次更新：%1")
                     .arg(m_updated.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    else
        lines << QStringLiteral("尚未从服务器取得");
    if (m_fault != Client::NoFault)
        lines << QStringLiteral("上次更新失败：%1").arg(m_error);
    if (m_publishing)
        lines << QStringLiteral("正在发布……");
    else if (m_access == Client::ReadOnly)
        lines << QStringLiteral("只读：服务器不允许你修改");
    else if (m_access == Client::Writable)
        lines << QStringLiteral("你可以编辑团队话术");
    return lines.join(QLatin1Char('\n'));
}
