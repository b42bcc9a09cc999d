#include "xvfbserver.h"

#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

bool XvfbServer::start(const QString& screen, QString* error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        *error = QStringLiteral("Xvfb is not installed");
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = QStringLiteral("no pipe for the display number");
        return false;
    }
    const std::string path = program.toStdString();
    const std::string screenText = screen.toStdString();
    std::vector<std::string> args = {path,       "-displayfd", "3",   "-screen", "0",
                                     screenText, "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        // The server goes with the test, also when the test is killed or crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // It writes its display number to descriptor 3 of its own.
        if (pipeFds[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(pipeFds[1], 3);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (m_pid < 0) {
        ::close(pipeFds[0]);
        m_pid = -1;
        *error = QStringLiteral("Xvfb could not be started");
        return false;
    }
    // The number comes once the server is ready for clients.
    QByteArray number;
    pollfd reader{pipeFds[0], POLLIN, 0};
    while (!number.endsWith('\n') && ::poll(&reader, 1, 20000) > 0) {
        char buffer[16];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        number.append(buffer, int(n));
    }
    ::close(pipeFds[0]);
    number = number.trimmed();
    if (number.isEmpty()) {
        stop();
        *error = QStringLiteral("Xvfb did not report a display");
        return false;
    }
    m_display = ":" + number;
    return true;
}

void XvfbServer::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}
