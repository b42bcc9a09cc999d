#pragma once

#include <QList>
#include <QObject>
#include <QString>

class WechatQRLoginCheck;

// Starts the poll of each new WeChat login code and passes its states on. One per process,
// created on first use (on the GUI thread) and never deleted. Every start stops the polls
// before it without waiting for them (a stopped poll may still be inside a request that
// only its time-out ends); a stopped poll is deleted by the first start after it has
// finished. Only the newest poll's states are passed on.
class CheckMgr : public QObject
{
    Q_OBJECT
public:
    static CheckMgr* instance();

    // Polls the "wechat_net" address of a new code.
    void start(const QString& url);

    // Stops every poll and waits for their threads. Runs on its own when the application
    // leaves its event loop, so no poll outlives the module's services; the only place where
    // the GUI thread waits for a poll.
    void stopAll();

    // The checks started and not yet deleted, oldest first.
    const QList<WechatQRLoginCheck*>& checks() const { return m_checks; }

    // The time-out of each poll request and the pause between answers of the checks that
    // later starts create (5 s and 1.5 s unless changed).
    void setTiming(int timeoutSeconds, int pauseMs);

signals:
    void sigQRCodeStateChanged(int st, QString code);

private:
    CheckMgr();

    QList<WechatQRLoginCheck*> m_checks;
    // Numbers the starts; states of any but the newest are dropped.
    quint64 m_serial = 0;
    int m_timeoutSeconds;
    int m_pauseMs;
};
