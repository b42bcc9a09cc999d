#include "base/app/terminationwatcher_p.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <bg/log.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// SIGTERM and SIGINT: the signal handler only writes a byte into a pipe; a socket notifier on
// the GUI thread reads it. The session manager's request to save arrives as Qt's
// commitDataRequest.

namespace {

int g_pipe[2] = {-1, -1};
bool g_handlersInstalled = false;
struct sigaction g_previousTerm;
struct sigaction g_previousInt;
QSocketNotifier* g_notifier = nullptr;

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

} // namespace

bool TerminationWatcher::Native::start(TerminationWatcher* watcher, QCoreApplication* app)
{
    if (::pipe(g_pipe) != 0 || !setNonBlockingCloseOnExec(g_pipe[0]) ||
        !setNonBlockingCloseOnExec(g_pipe[1])) {
        BG_LOGE("termination watcher: no signal pipe, errno %d", errno);
        closePipe();
        return false;
    }
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, watcher);
    QObject::connect(g_notifier, &QSocketNotifier::activated, watcher, [watcher] {
        char bytes[16];
        int signo = 0;
        ssize_t got = 0;
        while ((got = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
            signo = bytes[got - 1];
        // From now on the signals have their ordinary effect again: a program stuck on its
        // way out can still be stopped.
        restoreSignalHandlers();
        BG_LOGI("termination signal %d: leaving through the exit path", signo);
        request(watcher);
    });

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    ::sigaction(SIGINT, &action, &g_previousInt);
    g_handlersInstalled = true;

    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        QObject::connect(gui, &QGuiApplication::commitDataRequest, watcher,
                         [watcher] { requestSave(watcher); });
    }
    return true;
}

void TerminationWatcher::Native::stop()
{
    // Handlers first: a signal arriving later must not write into a closed (or reused) fd.
    restoreSignalHandlers();
    delete g_notifier;
    g_notifier = nullptr;
    closePipe();
}
