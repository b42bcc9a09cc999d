#include "base/app/terminationwatcher_p.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QSemaphore>

#include <memory>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Session end arrives as window messages on the GUI thread; a console's close, log-off and
// shut-down arrive on a thread of the system's, which ends the process when the handler
// returns.

namespace {

class SessionFilter : public QAbstractNativeEventFilter
{
public:
    explicit SessionFilter(TerminationWatcher* watcher)
        : m_watcher(watcher)
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override
    {
        if (eventType != "windows_generic_MSG" || !message)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            // The log-off may still be cancelled by another program: save, keep running, and
            // agree to it here. Left to Qt, its fallback session management tries to close
            // every window; the main window only hides when closed, so Qt would answer FALSE
            // and hold up the user's log-off (and WM_ENDSESSION would never say it ends).
            TerminationWatcher::Native::requestSave(m_watcher);
            if (result)
                *result = TRUE;
            return true;
        }
        if (msg->message == WM_ENDSESSION && msg->wParam) {
            // After this message returns the system may end the process at any moment, so
            // the exit path runs right here, before Qt's own handling.
            TerminationWatcher::Native::request(m_watcher);
        }
        return false;
    }

private:
    TerminationWatcher* m_watcher;
};

SessionFilter* g_filter = nullptr;

BOOL WINAPI consoleControl(DWORD type)
{
    TerminationWatcher* watcher = TerminationWatcher::Native::active();
    // A second request gets the system's default: the process ends at once.
    if (!watcher || TerminationWatcher::Native::terminationSent())
        return FALSE;
    auto done = std::make_shared<QSemaphore>(0);
    QMetaObject::invokeMethod(
        watcher,
        [watcher, done] {
            TerminationWatcher::Native::request(watcher);
            done->release();
        },
        Qt::QueuedConnection);
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        // The process ends when this returns; the system grants about five seconds.
        done->tryAcquire(1, 4500);
    }
    return TRUE;
}

} // namespace

bool TerminationWatcher::Native::start(TerminationWatcher* watcher, QCoreApplication* app)
{
    g_filter = new SessionFilter(watcher);
    app->installNativeEventFilter(g_filter);
    SetConsoleCtrlHandler(&consoleControl, TRUE);
    return true;
}

void TerminationWatcher::Native::stop()
{
    SetConsoleCtrlHandler(&consoleControl, FALSE);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(g_filter);
    delete g_filter;
    g_filter = nullptr;
}
