#pragma once

#include <QObject>
#include <QVector>
#include <QWindow>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <platform/desktop.h>

#include "messenger/instancetable.h"

// Watches every top-level window of the desktop from a thread of its own and keeps the
// instance table: a messenger process is registered as soon as its login window or one of
// its shadow windows shows, its windows are hidden as they appear, and the login and main
// windows are reported to the user-interface thread (queued, as the capturer lives there)
// for embedding. A process whose current window is gone is reported as killed until the
// main window has closed it.
//
// The thread touches no widget and reaches the instance table only through its single
// operations. The desktop is enumerated once per cycle: the search for new processes keeps
// the visible windows of the messenger's three classes in a private list, and each instance
// is then scanned over that list. A cycle allocates nothing once the table is steady: the
// lists are reused and the enumeration runs on a function pointer and stack buffers.
class WeChatCapturer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(WeChatCapturer)
public:
    // Registers WINDOWTYPE and WId for queued signals. The thread is not started.
    explicit WeChatCapturer(QObject* parent = nullptr);
    // Stops the thread after its current cycle and waits for it.
    ~WeChatCapturer() override;

    // Starts the watch thread; nothing when it runs already.
    void start();
    // Ends the watch thread after its current cycle and waits for it.
    void stop();
    bool isRunning() const { return !m_stop.load(std::memory_order_acquire); }

    // One watch cycle (without the pause that follows it on the thread). The thread runs
    // this every 10 ms; tests and the benchmark call it directly while the thread is not
    // running.
    void watchOnce();
    // Cycles run so far, on the thread or through watchOnce().
    quint64 cycleCount() const { return m_cycles.load(std::memory_order_acquire); }

    // Process `pid` was asked to end (its instance has been closed and its record removed).
    // Until it has ended it is not registered again, although it may still show a shadow on
    // its way out. Safe from any thread.
    void noteClosing(quint32 pid);

    // Window callback for one instance (`context` is its WeChatInstance): takes its login,
    // main and shadow windows and hides them. Windows of other processes, hidden windows and
    // other classes are left alone. Always continues the enumeration.
    static bool EnumAppointProcWnd(platform::Handle window, void* context);

signals:
    void sigCapture(ulong pid, WId wid, WINDOWTYPE type, bool newWindow);
    void sigKilledWeChat(ulong pid);

private:
    void run();
    // Window callback of the search for new processes (`context` is the capturer).
    static bool registerNewProcess(platform::Handle window, void* context);
    bool isClosing(quint32 pid);
    // Forgets the closing processes that have ended, so that their ids may come back.
    void forgetEndedClosing();

    // A visible window of one of the messenger's classes, seen in this cycle.
    struct Candidate
    {
        platform::Handle window;
        quint32 pid;
    };

    InstanceTable* m_instances;
    std::mutex m_startMutex;
    std::thread m_thread;
    std::atomic<bool> m_stop{true};
    std::atomic<quint64> m_cycles{0};
    QVector<quint32> m_dead;
    std::vector<Candidate> m_candidates;
    std::mutex m_closingMutex;
    std::vector<quint32> m_closing;
};
