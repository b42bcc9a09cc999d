#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Bringing back the accounts that were open when the program last quit. Which accounts they
// were (by account id, in row order, with the name each showed) and whether to bring them
// back at all are kept in the bridge's store. The accounts are started one after the other,
// never two within the pacing interval, and each only once the one before has its row in
// the account column (or has ended, or has had ample time), so that the machine is not
// flooded and the rows come in the remembered order.
class SessionRestore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SessionRestore)
public:
    struct Account
    {
        QByteArray id;
        QString name; // the name the account showed when it was remembered
        bool operator==(const Account& o) const { return id == o.id && name == o.name; }
    };

    // How long a started account may take to get its row before the next one goes anyway.
    static constexpr int RowWaitMs = 30000;
    static constexpr int DefaultIntervalMs = 1500;

    // "启动时恢复上次的账号": on unless switched off.
    static bool enabled();
    static bool setEnabled(bool on);
    // The accounts remembered at the last quit, in order; duplicates and empty ids dropped.
    static QList<Account> remembered();
    static bool remember(const QList<Account>& accounts);

    // Starts one account through its login record: the process id of the messenger started
    // for it, 0 when its record is gone, -1 when the messenger could not be started.
    using Starter = std::function<qint64(const Account& account)>;
    // Whether the process has its row in the column (or needs none any more).
    using RowCheck = std::function<bool(quint32 pid)>;

    SessionRestore(int intervalMs, Starter starter, RowCheck hasRow, QObject* parent = nullptr);

    // Starts the accounts in order; nothing when a restore is already under way.
    void start(const QList<Account>& accounts);
    bool isRunning() const { return m_running; }
    // The accounts not started yet.
    QList<Account> pending() const { return m_queue; }
    int intervalMs() const { return m_intervalMs; }

signals:
    // Every account has been tried; `missing` are those whose record was gone.
    void finished(const QList<SessionRestore::Account>& missing);

private:
    void step();

    int m_intervalMs;
    Starter m_starter;
    RowCheck m_hasRow;
    QTimer m_timer;
    QList<Account> m_queue;
    QList<Account> m_missing;
    QElapsedTimer m_sinceStart;
    quint32 m_lastPid = 0;
    bool m_running = false;
};
