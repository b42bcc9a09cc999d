#include "terminationwatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <atomic>

#include <bg/log.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QSemaphore>

#include <memory>

#include <windows.h>
#endif

namespace {

// The one watcher of the process. Signal handlers and the console handler find it here.
std::atomic<TerminationWatcher*> g_watcher{nullptr};
// Set once a termination has been passed on; read by the console handler's thread.
std::atomic<bool> g_terminationSent{false};

#ifdef Q_OS_UNIX
int g_pipe[2] = {-1, -1};
bool g_handlersInstalled = false;
struct sigaction g_previousTerm;
struct sigaction g_previousInt;

// Runs in signal context: write() is async-signal-safe, nothing else here needs to be.
extern "C" void onTerminationSignal(int signo)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signo);
    const ssize_t written = ::write(g_pipe[1], &byte, 1);
    (void)written; // a full pipe already holds a pending request
    errno = savedErrno;
}

bool setNonBlockingCloseOnExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    const int fdFlags = ::fcntl(fd, F_GETFD);
    return flags != -1 && fdFlags != -1 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0;
}

void closePipe()
{
    for (int& fd : g_pipe) {
        if (fd != -1)
            ::close(fd);
        fd = -1;
    }
}

void restoreSignalHandlers()
{
    if (!g_handlersInstalled)
        return;
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    g_handlersInstalled = false;
}
#endif

} // namespace

#ifdef Q_OS_WIN
// Session end arrives as window messages on the GUI thread; a console's close, log-off and
// shut-down arrive on a thread of the system's, which ends the process when the handler
// returns.
class TerminationWatcher::NativeFilter : public QAbstractNativeEventFilter
{
public:
    explicit NativeFilter(TerminationWatcher* watcher)
        : m_watcher(watcher)
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, long*) override
    {
        if (eventType != "windows_generic_MSG" || !message)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            // The log-off may still be cancelled by another program: save, keep running.
            emit m_watcher->saveRequested();
        } else if (msg->message == WM_ENDSESSION && msg->wParam) {
            // After this message returns the system may end the process at any moment, so
            // the exit path runs right here, before Qt's own handling.
            m_watcher->requestTermination();
        }
        return false;
    }

    static BOOL WINAPI consoleControl(DWORD type)
    {
        TerminationWatcher* watcher = g_watcher.load();
        // A second request gets the system's default: the process ends at once.
        if (!watcher || g_terminationSent.load())
            return FALSE;
        auto done = std::make_shared<QSemaphore>(0);
        QMetaObject::invokeMethod(
            watcher,
            [watcher, done] {
                watcher->requestTermination();
                done->release();
            },
            Qt::QueuedConnection);
        if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
            // The process ends when this returns; the system grants about five seconds.
            done->tryAcquire(1, 4500);
        }
        return TRUE;
    }

private:
    TerminationWatcher* m_watcher;
};
#endif

TerminationWatcher::TerminationWatcher(QObject* parent)
    : QObject(parent)
{
}

TerminationWatcher::~TerminationWatcher()
{
    stop();
}

bool TerminationWatcher::start()
{
    if (m_active)
        return true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    TerminationWatcher* expected = nullptr;
    if (!g_watcher.compare_exchange_strong(expected, this))
        return false;

#ifdef Q_OS_UNIX
    if (::pipe(g_pipe) != 0 || !setNonBlockingCloseOnExec(g_pipe[0]) ||
        !setNonBlockingCloseOnExec(g_pipe[1])) {
        BG_LOGE("termination watcher: no signal pipe, errno %d", errno);
        closePipe();
        g_watcher.store(nullptr);
        return false;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::onSignalPipe);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    ::sigaction(SIGINT, &action, &g_previousInt);
    g_handlersInstalled = true;
#endif

#ifdef Q_OS_WIN
    m_nativeFilter = new NativeFilter(this);
    app->installNativeEventFilter(m_nativeFilter);
    SetConsoleCtrlHandler(&NativeFilter::consoleControl, TRUE);
#else
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this] { emit saveRequested(); });
    }
#endif
    // The event loop is ending for a reason of its own (the session manager, a module): leave
    // through the exit path all the same. It runs before the application object goes away.
    connect(app, &QCoreApplication::aboutToQuit, this, &TerminationWatcher::requestTermination);

    m_active = true;
    return true;
}

void TerminationWatcher::stop()
{
    if (!m_active)
        return;
#ifdef Q_OS_UNIX
    // Handlers first: a signal arriving later must not write into a closed (or reused) fd.
    restoreSignalHandlers();
    delete m_notifier;
    m_notifier = nullptr;
    closePipe();
#endif
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(&NativeFilter::consoleControl, FALSE);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(m_nativeFilter);
    delete m_nativeFilter;
    m_nativeFilter = nullptr;
#endif
    if (QCoreApplication* app = QCoreApplication::instance())
        disconnect(app, nullptr, this, nullptr);
    g_watcher.store(nullptr);
    m_active = false;
}

void TerminationWatcher::onSignalPipe()
{
#ifdef Q_OS_UNIX
    char bytes[16];
    int signo = 0;
    ssize_t got = 0;
    while ((got = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
        signo = bytes[got - 1];
    // From now on the signals have their ordinary effect again: a program stuck on its way
    // out can still be stopped.
    restoreSignalHandlers();
    BG_LOGI("termination signal %d: leaving through the exit path", signo);
#endif
    requestTermination();
}

void TerminationWatcher::requestTermination()
{
    if (m_terminationSent)
        return;
    m_terminationSent = true;
    g_terminationSent.store(true);
    emit terminationRequested();
}
