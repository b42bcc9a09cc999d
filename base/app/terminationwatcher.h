#pragma once

#include <QObject>

// Turns the ways a process is told to go away into Qt signals on the GUI thread, so that the
// program can leave through its own exit path (library saved, store committed, messengers
// closed) instead of dying with unsaved work:
// - SIGTERM and SIGINT (Unix): the signal handler only writes a byte into a pipe; a socket
//   notifier on the GUI thread reads it.
// - the end of the desktop session: WM_ENDSESSION and the console's close, log-off and
//   shut-down events (Windows), QGuiApplication::aboutToQuit everywhere;
// - the session manager's request to save (QGuiApplication::commitDataRequest, and Windows'
//   WM_QUERYENDSESSION): only saveRequested, because the user may still cancel the log-off.
//
// terminationRequested is emitted at most once per process. After it, a second SIGTERM or
// SIGINT has its ordinary effect again, so a program stuck on its way out can still be
// stopped from the terminal.
class TerminationWatcher : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TerminationWatcher)
public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

    // Installs the handlers. Only one watcher of a process can be active; a second start()
    // (of this or another watcher) returns false.
    bool start();
    bool isActive() const { return m_active; }

signals:
    // Leave now, through the exit path. Connected receivers run before the session or the
    // console handler is allowed to end the process.
    void terminationRequested();
    // Save what would be lost; the program keeps running.
    void saveRequested();

public:
    // The system's half, one per system: terminationwatcher_unix.cpp (signals),
    // terminationwatcher_win.cpp (session messages, console events). Not for callers.
    class Native;

private:
    void requestTermination();
    void stop();

    bool m_active = false;
    bool m_terminationSent = false;
};
