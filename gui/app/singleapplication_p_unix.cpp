// The single-instance guard's steps that differ on Unix: whether the primary still runs, and
// the start-up lock around every step on the shared block.
#include "gui/app/singleapplication_p.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <bg/log.h>

namespace {

// A copy holds the start-up lock for a few milliseconds, or for the 5 s it may wait on a
// half-written block and the time it connects to the primary. A copy that holds it for far
// longer is stuck; the others then go on without it rather than never start.
constexpr qint64 StartupLockLimitMs = 30000;

} // namespace

bool SingleApplicationPrivate::primaryIsGone() const
{
    // Here the block outlives a primary that was killed, and the process id it names may have
    // been given to any other process since. A primary that runs serves its name: the kernel
    // accepts the connection even while the primary is busy, so only a dead one refuses.
    QLocalSocket socket;
    socket.connectToServer(m_blockServerName, QIODevice::ReadWrite);
    if (socket.state() == QLocalSocket::ConnectingState)
        socket.waitForConnected(qMax(m_timeout, 1000));
    const bool serving = socket.state() == QLocalSocket::ConnectedState;
    socket.abort();
    return !serving;
}

// With System V shared memory, QSharedMemory::create takes over the block's lock semaphore
// and resets it even when the block exists, and the copy that did so removes the semaphore
// and its key file when it ends, while others still use them; attach then fails with a key
// error, or two copies are inside the block's lock at once. A file lock, which the kernel
// releases with its process, keeps every step on the block to one copy at a time.
void SingleApplicationPrivate::lockStartup()
{
    if (m_startupLockFd >= 0)
        return;
    const QString path = QDir::tempPath() + QStringLiteral("/singleapplication-") +
                         m_blockServerName + QStringLiteral(".lock");
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        GUARD_LOG(bg::LevelWarning,
                  QStringLiteral("SingleApplication: Unable to open the start-up lock: ") +
                      QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    QElapsedTimer time;
    time.start();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || time.elapsed() > StartupLockLimitMs) {
            GUARD_LOG(bg::LevelWarning,
                      QStringLiteral("SingleApplication: Unable to take the start-up lock: ") +
                          QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return;
        }
        randomSleep();
    }
    m_startupLockFd = fd;
}

void SingleApplicationPrivate::unlockStartup()
{
    // The file stays: removing it while another copy waits on it would let a third one lock
    // a new file beside it.
    if (m_startupLockFd >= 0)
        ::close(m_startupLockFd);
    m_startupLockFd = -1;
}
