#pragma once

#include <QObject>
#include <QVector>
#include <QWindow>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <platform/desktop.h>

#include "base/messenger/instancetable.h"

// Watches every top-level window of the desktop from a thread of its own and keeps the
// instance table: a messenger process is registered as soon as its login window or one of
// its shadow windows shows, its windows are hidden as they appear, and the login and main
// windows are reported to the user-interface thread (queued, as the capturer lives there)
// for embedding. A process whose current window is gone is reported as killed until the
// main window has closed it.
//
// A cycle runs when the desktop tells of a window change (changes told during a cycle make one
// more cycle right after it, but over time told cycles come at most once per 10 ms), and
// otherwise only as a slow safety cycle that catches whatever a change that was never told
// has left (less often while no instance is open and nothing turns up); with nothing
// changing the thread sleeps. A desktop that cannot tell changes is looked at every 10 ms.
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

    // Starts the watch thread; nothing when it runs already. The desktop's window changes are
    // watched from the calling thread, which must run an event loop for them to come;
    // otherwise the thread looks every 10 ms.
    void start();
    // Ends the watch thread after its current cycle and waits for it. Call it on the thread
    // that started it.
    void stop();
    bool isRunning() const { return !m_stop.load(std::memory_order_acquire); }
    // Whether the running thread waits for window changes (rather than looking every 10 ms).
    bool isEventDriven() const { return m_eventDriven.load(std::memory_order_acquire); }

    // The time between safety cycles while nothing is told (1 s unless set); takes effect
    // from the next wait on. While no instance is open, safety cycles that find nothing double
    // the wait, up to 2^SafetyBackOffSteps times this; a told change or a cycle with something
    // to do ends that.
    void setSafetyInterval(int ms);
    int safetyInterval() const { return m_safetyMs.load(std::memory_order_acquire); }
    static constexpr int DefaultSafetyMs = 1000;
    static constexpr int SafetyBackOffSteps = 2;
    // Told cycles come at most once per CoalesceMs over time; up to BurstCycles of them may
    // run back to back before changes have to wait for the next one.
    static constexpr int CoalesceMs = 10;
    static constexpr int BurstCycles = 2;

    // One watch cycle (without the pause that follows it on the thread). Tests and the
    // benchmark call it directly while the thread is not running. True when the cycle met
    // messenger windows on show or instances whose process has gone.
    bool watchOnce();
    // Asks the thread for a cycle as if a window had changed. Safe from any thread.
    void wake();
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
    static void onWindowChange(platform::Handle window, platform::WindowChange change,
                               void* context);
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
    std::atomic<bool> m_eventDriven{false};
    std::atomic<int> m_safetyMs{DefaultSafetyMs};
    // The desktop whose changes are watched, and the watch (0: none).
    platform::Desktop* m_watched = nullptr;
    int m_watch = 0;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeUp;
    bool m_pending = false; // a change was told since the last cycle began
    std::atomic<quint64> m_cycles{0};
    QVector<quint32> m_dead;
    std::vector<Candidate> m_candidates;
    std::mutex m_closingMutex;
    std::vector<quint32> m_closing;
};
