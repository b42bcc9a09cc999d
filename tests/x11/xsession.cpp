#include "xsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <signal.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The server must not outlive a test that aborts (a sanitizer stops the process at once).
volatile sig_atomic_t g_serverPid = 0;

void killServerAndDie(int sig)
{
    if (g_serverPid > 0)
        ::kill(g_serverPid, SIGTERM);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

bool wmCheckPresent(const QByteArray& display)
{
    Display* dpy = XOpenDisplay(display.constData());
    if (!dpy)
        return false;
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    auto read = [dpy, check](Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Window value = 0;
        if (XGetWindowProperty(dpy, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            count == 1 && data)
            value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return value;
    };
    // A manager that has gone may leave the root's property behind; the check window of a
    // running one names itself.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window w = read(DefaultRootWindow(dpy));
    const bool present = w && read(w) == w;
    XCloseDisplay(dpy);
    return present;
}

} // namespace

XSession::XSession() = default;

XSession::~XSession()
{
    g_serverPid = 0;
    stopWindowManager();
    // Signalled directly as well: at the end of the process (a static session) the process
    // object may no longer see its child.
    if (m_server.processId() > 0)
        ::kill(static_cast<pid_t>(m_server.processId()), SIGTERM);
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }
}

bool XSession::start(int width, int height)
{
    // -displayfd 1: the server picks a free display and writes its number to standard out.
    m_server.setProgram(QStringLiteral("Xvfb"));
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("%1x%2x24").arg(width).arg(height),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                           // Between two tests every client may be gone; a server that reset
                           // then would refuse the next connections for a moment.
                           QStringLiteral("-noreset")});
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(5000))
        return false;
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains('\n') && timer.elapsed() < 15000) {
        if (!m_server.waitForReadyRead(500) && m_server.state() == QProcess::NotRunning)
            return false;
        out += m_server.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok)
        return false;
    g_serverPid = static_cast<sig_atomic_t>(m_server.processId());
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        std::signal(sig, &killServerAndDie);
    m_display = QStringLiteral(":%1").arg(number);
    return true;
}

bool XSession::startWindowManager()
{
    // A manager that comes up while the last one's selection is still being let go gives up
    // at once: it is started again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        stopWindowManager();
        m_wm = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_wm->setProcessEnvironment(env);
        m_wm->setProgram(QStringLiteral("openbox"));
        m_wm->setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--replace")});
        m_wm->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_wm->start();
        if (!m_wm->waitForStarted(5000))
            continue;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000 && m_wm->state() == QProcess::Running) {
            if (wmCheckPresent(m_display.toLocal8Bit()))
                return true;
            QThread::msleep(20);
        }
        qWarning("openbox did not come up (attempt %d, %lld ms, %s)", attempt + 1,
                 static_cast<long long>(timer.elapsed()),
                 m_wm->state() == QProcess::Running ? "running" : "ended");
    }
    return false;
}

void XSession::stopWindowManager()
{
    if (!m_wm)
        return;
    m_wm->terminate();
    if (!m_wm->waitForFinished(5000)) {
        m_wm->kill();
        m_wm->waitForFinished(2000);
    }
    m_wm.reset();
}

HelperProcess::HelperProcess(const QString& display)
    : m_display(display)
{
}

HelperProcess::~HelperProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool HelperProcess::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_process.setProcessEnvironment(env);
    m_process.setProgram(QStringLiteral(X11HELPER_PATH));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    return m_process.waitForStarted(5000);
}

QString HelperProcess::readLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_process.canReadLine()) {
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0 || !m_process.waitForReadyRead(left))
            return QString();
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

QString HelperProcess::command(const QString& line)
{
    m_process.write(line.toUtf8() + '\n');
    m_process.waitForBytesWritten(2000);
    for (;;) {
        const QString answer = readLine(5000);
        if (answer.isEmpty())
            return answer;
        // Reports of input arrive in between; they are kept for waitForInput().
        if (answer.startsWith(QLatin1String("key ")) || answer.startsWith(QLatin1String("button ")))
            m_input << answer;
        else
            return answer;
    }
}

unsigned long HelperProcess::create(const QString& name, const QString& cls, const QString& title,
                                    int x, int y, int w, int h, const QString& rgb,
                                    bool overrideRedirect)
{
    QString t = title.isEmpty() ? QStringLiteral("-") : title;
    t.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString answer =
        command(QStringLiteral("create %1 %2 %3 %4 %5 %6 %7 %8 %9")
                    .arg(name, cls, t)
                    .arg(x)
                    .arg(y)
                    .arg(w)
                    .arg(h)
                    .arg(rgb, overrideRedirect ? QStringLiteral("override") : QStringLiteral("-")));
    const QStringList parts = answer.split(QLatin1Char(' '));
    if (parts.size() != 3 || parts[0] != QLatin1String("ok"))
        return 0;
    return parts[2].toULong();
}

bool HelperProcess::send(const QString& verb, const QString& name)
{
    return command(verb + QLatin1Char(' ') + name) == QLatin1String("ok");
}

QString HelperProcess::waitForInput(const QString& prefix, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        for (int i = 0; i < m_input.size(); ++i) {
            if (m_input[i].startsWith(prefix))
                return m_input.takeAt(i);
        }
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0)
            return QString();
        const QString line = readLine(left);
        if (line.isEmpty())
            return QString();
        m_input << line;
    }
}
