#include "sessionrestore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <bg/bridge.h>
#include <bg/interface.h>
#include <bg/log.h>
#include <bg/services.h>

namespace {

constexpr char kEnabledKey[] = "restoreSession";
constexpr char kAccountsKey[] = "lastAccounts";
// How often a started account is looked at while it has no row yet.
constexpr int RowPollMs = 50;

bg::Store* store()
{
    return bg::CD ? bg::CD->store : nullptr;
}

} // namespace

bool SessionRestore::enabled()
{
    std::string value;
    bg::Store* s = store();
    if (!s || !s->read(kEnabledKey, &value))
        return true;
    return value != "0";
}

bool SessionRestore::setEnabled(bool on)
{
    bg::Store* s = store();
    return s && s->write(kEnabledKey, on ? "1" : "0") && s->commit();
}

QList<SessionRestore::Account> SessionRestore::remembered()
{
    QList<Account> out;
    std::string stored;
    bg::Store* s = store();
    if (!s || !s->read(kAccountsKey, &stored))
        return out;
    const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(stored)).array();
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        Account account{object.value(QStringLiteral("id")).toString().toUtf8(),
                        object.value(QStringLiteral("name")).toString()};
        const bool known = std::any_of(out.begin(), out.end(),
                                       [&](const Account& a) { return a.id == account.id; });
        if (!account.id.isEmpty() && !known)
            out.append(account);
    }
    return out;
}

bool SessionRestore::remember(const QList<Account>& accounts)
{
    bg::Store* s = store();
    if (!s)
        return false;
    QJsonArray array;
    for (const Account& account : accounts) {
        if (account.id.isEmpty())
            continue;
        array.append(QJsonObject{{QStringLiteral("id"), QString::fromUtf8(account.id)},
                                 {QStringLiteral("name"), account.name}});
    }
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return s->write(kAccountsKey, json.toStdString()) && s->commit();
}

SessionRestore::SessionRestore(int intervalMs, Starter starter, RowCheck hasRow, QObject* parent)
    : QObject(parent)
    , m_intervalMs(qMax(0, intervalMs))
    , m_starter(std::move(starter))
    , m_hasRow(std::move(hasRow))
{
    m_timer.setSingleShot(true);
    // The pacing is a promise to the machine: the next start never comes early.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SessionRestore::step);
}

void SessionRestore::start(const QList<Account>& accounts)
{
    if (m_running)
        return;
    m_running = true;
    m_queue = accounts;
    m_missing.clear();
    m_lastPid = 0;
    m_sinceStart.invalidate();
    step();
}

void SessionRestore::step()
{
    while (!m_queue.isEmpty()) {
        if (m_sinceStart.isValid()) {
            const qint64 waited = m_sinceStart.elapsed();
            // The rows come in the order of the starts only while each start waits for the
            // row of the one before.
            if (m_lastPid && waited < RowWaitMs && m_hasRow && !m_hasRow(m_lastPid)) {
                m_timer.start(RowPollMs);
                return;
            }
            if (waited < m_intervalMs) {
                m_timer.start(int(m_intervalMs - waited));
                return;
            }
        }
        const Account account = m_queue.takeFirst();
        const qint64 pid = m_starter ? m_starter(account) : -1;
        if (pid == 0) {
            // Its record is gone: nothing was started, the next one may go at once.
            m_missing.append(account);
            continue;
        }
        if (pid < 0)
            BG_LOGE("restoring an account: the messenger could not be started");
        m_lastPid = pid > 0 ? quint32(pid) : 0;
        m_sinceStart.start();
    }
    m_running = false;
    emit finished(m_missing);
}
