#include "xvfbserver.h"

#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

XvfbServer::~XvfbServer()
{
    stop();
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
    // The server writes its display number to descriptor 3 of its own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string path = program.toStdString();
    const std::string screenText = screen.toStdString();
    std::vector<std::string> args = {path,   "-displayfd", "3",        "-screen", "0",
                                     screenText, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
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
