#include "wechatcapturer.h"

#include <QMetaType>

#include <algorithm>
#include <chrono>
#include <cwchar>

#include <bg/log.h>

namespace {

constexpr wchar_t LoginClass[] = L"WeChatLoginWndForPC";
constexpr wchar_t MainClass[] = L"WeChatMainWndForPC";
constexpr wchar_t ShadowClass[] = L"popupshadow";
// GetClassNameW's limit for the names we compare.
constexpr int ClassNameChars = 260;
// Dead processes reported per cycle at most.
constexpr int DeadLimit = 1024;
// Messenger windows on show at once before the list has to grow.
constexpr std::size_t CandidateReserve = 256;
// The shadow around the main window is 20 px wide on every side, the one around the login
// window 19 px.
constexpr int MainShadowMargin = 40;
constexpr int LoginShadowMargin = 38;
constexpr auto CyclePause = std::chrono::milliseconds(WeChatCapturer::CoalesceMs);

bool sameSize(platform::Desktop& desktop, platform::Handle window, int width, int height)
{
    platform::Rect rect;
    // A handle that is not (or no longer) a window has no size to match.
    return window && desktop.windowRect(window, &rect) && rect.width() == width &&
           rect.height() == height;
}

} // namespace

WeChatCapturer::WeChatCapturer(QObject* parent)
    : QObject(parent)
    , m_instances(InstanceTable::instance())
{
    qRegisterMetaType<WINDOWTYPE>("WINDOWTYPE");
    qRegisterMetaType<WId>("WId");
    m_dead.reserve(DeadLimit);
    m_candidates.reserve(CandidateReserve);
}

WeChatCapturer::~WeChatCapturer()
{
    stop();
}

void WeChatCapturer::stop()
{
    std::lock_guard<std::mutex> lock(m_startMutex);
    {
        // Under the wake lock, so that the thread cannot miss it between its test and its wait.
        std::lock_guard<std::mutex> wakeLock(m_wakeMutex);
        m_stop.store(true, std::memory_order_release);
    }
    m_wakeUp.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_watch && m_watched)
        m_watched->unwatchWindowChanges(m_watch);
    m_watch = 0;
    m_watched = nullptr;
    m_eventDriven.store(false, std::memory_order_release);
}

void WeChatCapturer::start()
{
    std::lock_guard<std::mutex> lock(m_startMutex);
    if (m_thread.joinable())
        return;
    m_watched = &platform::desktop();
    m_watch = m_watched->watchWindowChanges(&WeChatCapturer::onWindowChange, this);
    if (!m_watch)
        m_watched = nullptr;
    m_eventDriven.store(m_watch != 0, std::memory_order_release);
    // Cleared here rather than on the new thread, so that a stop asked for right after the
    // start cannot be overwritten by the starting thread.
    m_stop.store(false, std::memory_order_release);
    m_thread = std::thread(&WeChatCapturer::run, this);
}

void WeChatCapturer::setSafetyInterval(int ms)
{
    m_safetyMs.store(std::max(ms, CoalesceMs), std::memory_order_release);
    // A thread asleep for the old interval starts its wait again with the new one.
    m_wakeUp.notify_all();
}

void WeChatCapturer::onWindowChange(platform::Handle, platform::WindowChange change, void* context)
{
    // Which window is in front decides nothing here.
    if (change != platform::WindowChange::Foreground)
        static_cast<WeChatCapturer*>(context)->wake();
}

void WeChatCapturer::wake()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_pending = true;
    }
    m_wakeUp.notify_all();
}

void WeChatCapturer::run()
{
    using Clock = std::chrono::steady_clock;
    const bool eventDriven = m_eventDriven.load(std::memory_order_acquire);
    // Told cycles are paced like a token bucket: up to BurstCycles may run back to back, so
    // that a change told during a cycle (a login window that maps just after its shadow) is
    // taken at once, but over time they come at most once per CyclePause, whatever storm of
    // changes the desktop tells. `paced` is when the bucket would be full again.
    auto paced = Clock::now();
    // Safety cycles in a row that found nothing while no instance was open, and whether the
    // coming cycle was told.
    int quietSafety = 0;
    bool told = true;
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    while (!m_stop.load(std::memory_order_acquire)) {
        // A change told from here on needs a cycle after this one.
        m_pending = false;
        lock.unlock();
        const auto cycleStart = Clock::now();
        paced = std::max(paced, cycleStart) + CyclePause;
        const bool found = watchOnce();
        if (told || found || m_instances->instanceCount() > 0)
            quietSafety = 0;
        else
            ++quietSafety;
        lock.lock();
        const auto cycleEnd = Clock::now();
        const auto stopped = [this] { return m_stop.load(std::memory_order_acquire); };
        if (!eventDriven) {
            m_wakeUp.wait_until(lock, cycleEnd + CyclePause, stopped);
            continue;
        }
        // Until a change is told or the safety cycle is due; a new interval restarts the wait.
        // With no instance open, safety cycles that keep finding nothing come less and less
        // often (up to 2^SafetyBackOffSteps times the interval): each costs a wake-up of the
        // whole thread, and a messenger starting shows windows, which are told.
        for (;;) {
            const int safety = m_safetyMs.load(std::memory_order_acquire);
            const auto due = cycleEnd + std::chrono::milliseconds(safety) *
                                            (1 << std::min(quietSafety, SafetyBackOffSteps));
            if (m_wakeUp.wait_until(lock, due, [&] {
                    return stopped() || m_pending ||
                           m_safetyMs.load(std::memory_order_acquire) != safety;
                })) {
                if (m_safetyMs.load(std::memory_order_acquire) != safety && !m_pending &&
                    !stopped()) {
                    quietSafety = 0;
                    continue;
                }
            }
            break;
        }
        told = m_pending;
        // With the bucket empty, changes wait for the next token and are taken by one cycle.
        m_wakeUp.wait_until(lock, paced - (BurstCycles - 1) * CyclePause, stopped);
    }
}

bool WeChatCapturer::watchOnce()
{
    platform::Desktop& desktop = platform::desktop();

    forgetEndedClosing();

    // Processes whose current window has gone, and processes that ended before showing any
    // window of their own. The main window closes them; until it has, they come again every
    // cycle.
    m_dead.clear();
    m_instances->collectDeadInstances(m_dead, DeadLimit);
    for (quint32 pid : qAsConst(m_dead)) {
        if (pid)
            emit sigKilledWeChat(pid);
    }

    // New processes show a login window or a shadow first; a main window alone does not
    // register its process (its shadow does). The messenger windows on show are kept for the
    // scans below.
    m_candidates.clear();
    desktop.enumWindows(&WeChatCapturer::registerNewProcess, this);

    // The windows of each instance, over this cycle's messenger windows (a window that comes
    // up after the search is taken in the next cycle). The count is read again at every step:
    // the user-interface thread may close an instance meanwhile.
    for (int i = 0; i < m_instances->instanceCount(); ++i) {
        WeChatInstance record = m_instances->instanceAt(i);
        if (!record.pid)
            continue;
        record.shadowFound = false;
        record.changed = false;
        record.forcedLogout = false;
        for (const Candidate& candidate : m_candidates) {
            if (candidate.pid == record.pid)
                EnumAppointProcWnd(candidate.window, &record);
        }
        if (record.changed) {
            m_instances->updateInstance(record);
            if (record.type == WINDOW_MAIN)
                emit sigCapture(record.pid, record.mainWnd, WINDOW_MAIN, false);
            else if (record.type == WINDOW_LOGIN)
                emit sigCapture(record.pid, record.loginWnd, WINDOW_LOGIN, record.forcedLogout);
        } else if (record.shadowFound) {
            if (record.type == WINDOW_MAIN)
                desktop.showWindow(record.mainShadow, platform::SW_SHOW);
            else if (record.type == WINDOW_LOGIN)
                desktop.showWindow(record.loginWnd, platform::SW_SHOW);
            m_instances->updateInstance(record);
        }
    }
    m_cycles.fetch_add(1, std::memory_order_acq_rel);
    return !m_dead.isEmpty() || !m_candidates.empty();
}

bool WeChatCapturer::registerNewProcess(platform::Handle window, void* context)
{
    auto* self = static_cast<WeChatCapturer*>(context);
    platform::Desktop& desktop = platform::desktop();
    if (!desktop.isWindowVisible(window))
        return true;
    wchar_t name[ClassNameChars];
    desktop.className(window, name, ClassNameChars);
    const bool login = std::wcscmp(name, LoginClass) == 0;
    const bool shadow = std::wcscmp(name, ShadowClass) == 0;
    if (!login && !shadow && std::wcscmp(name, MainClass) != 0)
        return true;
    const quint32 pid = desktop.windowProcessId(window);
    if (!pid)
        return true;
    self->m_candidates.push_back(Candidate{window, pid});
    if ((login || shadow) && self->m_instances->indexOfPid(pid) < 0 && !self->isClosing(pid)) {
        WeChatInstance record;
        record.pid = pid;
        self->m_instances->addInstance(record);
    }
    return true;
}

void WeChatCapturer::noteClosing(quint32 pid)
{
    std::lock_guard<std::mutex> lock(m_closingMutex);
    if (pid && std::find(m_closing.begin(), m_closing.end(), pid) == m_closing.end())
        m_closing.push_back(pid);
}

bool WeChatCapturer::isClosing(quint32 pid)
{
    std::lock_guard<std::mutex> lock(m_closingMutex);
    return std::find(m_closing.begin(), m_closing.end(), pid) != m_closing.end();
}

void WeChatCapturer::forgetEndedClosing()
{
    std::lock_guard<std::mutex> lock(m_closingMutex);
    if (m_closing.empty())
        return;
    platform::Desktop& desktop = platform::desktop();
    m_closing.erase(std::remove_if(m_closing.begin(), m_closing.end(),
                                   [&desktop](quint32 pid) { return !desktop.processExists(pid); }),
                    m_closing.end());
}

bool WeChatCapturer::EnumAppointProcWnd(platform::Handle window, void* context)
{
    auto* record = static_cast<WeChatInstance*>(context);
    platform::Desktop& desktop = platform::desktop();
    // The process test first: it rules out nearly every window with one question.
    if (desktop.windowProcessId(window) != record->pid || !desktop.isWindowVisible(window))
        return true;

    wchar_t name[ClassNameChars];
    desktop.className(window, name, ClassNameChars);

    if (std::wcscmp(name, ShadowClass) == 0) {
        platform::Rect shadow;
        if (!desktop.windowRect(window, &shadow))
            return true;
        const int w = shadow.width();
        const int h = shadow.height();
        if (record->mainShadow == 0 && record->mainWnd != 0 &&
            (sameSize(desktop, record->mainWnd, w - MainShadowMargin, h - MainShadowMargin) ||
             sameSize(desktop, record->loginWnd, w - LoginShadowMargin, h - LoginShadowMargin))) {
            record->mainShadow = window;
            record->shadowFound = true;
            desktop.showWindow(window, platform::SW_HIDE);
            desktop.showWindow(window, platform::SW_HIDE);
        } else if (record->loginShadow == 0 && record->loginWnd != 0) {
            record->loginShadow = window;
            record->shadowFound = true;
            desktop.showWindow(window, platform::SW_HIDE);
            desktop.showWindow(window, platform::SW_HIDE);
        } else {
            desktop.showWindow(window, platform::SW_HIDE);
        }
    } else if (std::wcscmp(name, MainClass) == 0) {
        if (window != record->mainWnd) {
            record->mainWnd = window;
            record->type = WINDOW_MAIN;
            record->changed = true;
            desktop.showWindow(window, platform::SW_HIDE);
        }
    } else if (std::wcscmp(name, LoginClass) == 0) {
        if (window != record->loginWnd) {
            if (record->loginWnd || record->mainWnd) {
                BG_LOGD("Force Login out");
                record->forcedLogout = true;
            }
            record->loginWnd = window;
            record->type = WINDOW_LOGIN;
            record->changed = true;
            desktop.showWindow(window, platform::SW_HIDE);
        }
    }
    return true;
}
