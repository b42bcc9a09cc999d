#pragma once

#include "netbase.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

class QThread;

// Polls the messenger's QR-connect address of one login code on a thread of its own until
// the user has confirmed or cancelled, the code expired, or the poll fails or is stopped.
// Every state change goes out as sigQRCodeStateChanged from the poll thread.
class WechatQRLoginCheck : public NetBase
{
    Q_OBJECT
public:
    // The scan states carried by sigQRCodeStateChanged.
    enum State : int {
        Scanned = 0,   // scanned, waiting for the confirmation on the phone
        Cancelled = 1, // cancelled on the phone
        Confirmed = 2, // confirmed; the signal carries the one-time code
        NotScanned = 3,
        Expired = 4,
        Failed = 5,
    };

    static constexpr int DefaultTimeoutSeconds = 5;
    static constexpr int DefaultPauseMs = 1500;

    // `timeoutSeconds` bounds each poll request, `pauseMs` is the wait between two answers.
    explicit WechatQRLoginCheck(int timeoutSeconds = DefaultTimeoutSeconds,
                                int pauseMs = DefaultPauseMs, QObject* parent = nullptr);
    // Stops the poll and waits for its thread: delete a check only once it isFinished(), or
    // when waiting is acceptable.
    ~WechatQRLoginCheck() override;

    // Runs the poll on a new thread. A check polls once: later calls are refused.
    bool start(const QString& url);
    // The poll itself, on the calling thread; returns when it ended.
    void check(const QString& url);
    // Asks the poll to end and returns at once: it never waits for the network. A request
    // that is running runs out on the poll thread (at most the time-out) and its answer is
    // dropped; the poll reports nothing after a stop.
    void stop();
    // Waits until the poll thread has ended. That can take as long as a request, so the GUI
    // thread calls it only when the application is leaving its event loop.
    void waitFinished();

    bool isFinished() const { return m_finished.load(); }
    bool isStopped() const { return m_stop.load(); }
    // The one-time code of the last confirmation.
    QString lastCode() const;

    // The state that a messenger wx_errcode stands for.
    static int stateOf(int wxErrcode);
    // Whether the poll ends after that state.
    static bool stopsPolling(int state);
    // Reads a QR-connect page: true with the wx_errcode and the code when it matches.
    // `matchIndex` gets the search's result (-1: no match), `capturedCount` the number of
    // captured texts including the whole match.
    static bool parsePage(const QString& page, int* wxErrcode, QString* code, int* matchIndex,
                          int* capturedCount);
    // The page as it may appear in a log: the one-time code is masked, it is a login.
    static std::string loggablePage(const std::string& page);

signals:
    void sigQRCodeStateChanged(int st, QString code);

private:
    void report(int state, const QString& code);
    // Sleeps the pause; false when a stop came meanwhile.
    bool pause();

    const int m_timeoutSeconds;
    const int m_pauseMs;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_lastCode;
    QThread* m_thread = nullptr;
};
