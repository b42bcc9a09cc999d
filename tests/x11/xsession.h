#pragma once

#include <QProcess>
#include <QString>

#include <memory>

// A private X server for one test: Xvfb on a display number it picks itself, and, on
// request, the openbox window manager on it.
class XSession
{
public:
    XSession();
    ~XSession();

    bool start(int width = 1280, int height = 1024);
    // ":<n>", empty before start() succeeded.
    QString display() const { return m_display; }
    bool startWindowManager();
    void stopWindowManager();

private:
    QProcess m_server;
    std::unique_ptr<QProcess> m_wm;
    QString m_display;
};

// The test helper process with real windows (x11helper), driven line by line.
class HelperProcess
{
public:
    explicit HelperProcess(const QString& display);
    ~HelperProcess();

    bool start();
    qint64 pid() const { return m_process.processId(); }
    // Sends one command and returns the answer line ("ok …"), empty on a time-out.
    QString command(const QString& line);
    // Creates and maps nothing: returns the new window's id, 0 on failure.
    unsigned long create(const QString& name, const QString& cls, const QString& title, int x,
                         int y, int w, int h, const QString& rgb, bool overrideRedirect = false);
    bool send(const QString& verb, const QString& name);
    // Waits for a line of reported input that starts with `prefix`.
    QString waitForInput(const QString& prefix, int timeoutMs = 5000);

private:
    QString readLine(int timeoutMs);
    QProcess m_process;
    QString m_display;
    QStringList m_input;
};
