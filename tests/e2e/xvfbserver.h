#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// A private virtual X display for one test process: Xvfb started with -displayfd, so that it
// picks a free display number itself, and stopped with the object.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool installed();
    // Starts the server and waits until it accepts clients; false with the reason.
    bool start(const QString& screen, QString* error);
    void stop();

    // ":<number>", for DISPLAY.
    QByteArray display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};
