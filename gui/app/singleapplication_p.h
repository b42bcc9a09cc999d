#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>

// Logs one line of the guard at a bridge level (bg::LevelError, LevelWarning, LevelDebug).
#define GUARD_LOG(level, text)                                                                     \
    SingleApplicationPrivate::log((level), __FUNCTION__, __LINE__, (text))

class QLocalServer;
class QLocalSocket;
class QSharedMemory;
class SingleApplication;

// The shared block every copy of the program reads and writes under the block's lock. Its
// layout is shared by all copies that may run at once, so it never changes: 152 bytes, the
// machine's byte order.
struct InstancesBlock
{
    // A byte rather than a bool: the block is written by other processes and must be read
    // safely whatever byte it holds (non-zero means a primary runs).
    quint8 hasPrimary;
    quint32 secondaryCount;
    qint64 primaryPid;
    char primaryUserName[128];
    quint16 checksum;
};

static_assert(offsetof(InstancesBlock, hasPrimary) == 0, "block layout");
static_assert(offsetof(InstancesBlock, secondaryCount) == 4, "block layout");
static_assert(offsetof(InstancesBlock, primaryPid) == 8, "block layout");
static_assert(offsetof(InstancesBlock, primaryUserName) == 16, "block layout");
static_assert(offsetof(InstancesBlock, checksum) == 144, "block layout");
static_assert(sizeof(InstancesBlock) == 152, "block layout");

class SingleApplicationPrivate : public QObject
{
    Q_OBJECT

public:
    // What a connecting instance says it is.
    enum ConnectionType : quint8 {
        InvalidConnection = 0,
        NewInstance = 1,       // not allowed to run; hands over to the primary
        SecondaryInstance = 2, // a secondary announcing itself
    };
    enum ConnectionStage : quint8 {
        StageHeader = 0,
        StageBody = 1,
        StageConnected = 2,
    };
    struct ConnectionInfo
    {
        qint64 msgLen = 0;
        quint32 instanceId = 0;
        quint8 stage = StageHeader;
    };
    struct InitMessage
    {
        QByteArray name;
        quint8 type = InvalidConnection;
        quint32 instanceId = 0;
        quint16 checksum = 0;
    };

    // An init message is a name of a few dozen bytes and seven bytes more; anything announced
    // beyond this is not one of ours and is refused before a byte of it is read.
    static constexpr qint64 MaxInitMessageLength = 64 * 1024;
    // The smallest init message: an empty name (its 32-bit length only), type, number, checksum.
    static constexpr qint64 MinInitMessageLength = 4 + 1 + 4 + 2;

    SingleApplicationPrivate(SingleApplication* q, int options, int timeout);
    ~SingleApplicationPrivate() override;

    // The guard runs before anything else of the program: its lines go to the bridge's
    // logger when there is one, else to Qt's message handler.
    static void log(int level, const char* function, int line, const QString& text);
    // The user name that identifies this user: the system's, else the variable "USERNAME".
    static QString currentUserName();
    // The block and server name from the application's properties, the options and the user.
    static QString computeBlockServerName(int options, const QString& userName);
    // CRC-16 (ISO 3309) over the block's first 144 bytes.
    static quint16 blockChecksum(const InstancesBlock& block);
    // Decodes an init message without trusting any length inside it. False when the bytes do
    // not hold exactly one name, type, instance number and checksum.
    static bool decodeInitMessage(const QByteArray& message, InitMessage* out);
    // 8 to 17 ms, so that copies started together do not keep meeting at the lock.
    static void randomSleep();

    void genBlockServerName();
    // Attaches to the block, or creates it when there is none, and locks it. False, after the
    // failure's message, when neither works.
    bool openBlock();
    void initializeMemoryBlock();
    void startPrimary();
    void startSecondary();
    bool connectToPrimary(int timeout, ConnectionType connectionType);
    // True when the block names a primary that no longer serves its name.
    bool primaryIsGone() const;
    // Serialise, between all copies, every step that finds, creates, reads, writes or leaves
    // the block (see the source for why the block's own lock is not enough). Taking it twice
    // is harmless; where the lock cannot be had, the copy goes on without it.
    void lockStartup();
    void unlockStartup();

    InstancesBlock* block() const;

    SingleApplication* m_q = nullptr;
    QSharedMemory* m_memory = nullptr;
    // The client socket of a secondary or handing-over instance.
    QLocalSocket* m_socket = nullptr;
    // The local server; only the primary has one.
    QLocalServer* m_server = nullptr;
    quint32 m_instanceNumber = 0;
    QString m_blockServerName;
    int m_options = 0;
    int m_timeout = 0;
    QHash<QLocalSocket*, ConnectionInfo> m_connectionMap;
    // The open start-up lock file while the lock is held, else -1.
    int m_startupLockFd = -1;

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket* dataSocket, uint instanceId);
    void slotClientConnectionClosed(QLocalSocket* closedSocket, uint instanceId);

private:
    void readInitMessageHeader(QLocalSocket* sock);
    void readInitMessageBody(QLocalSocket* sock);
    void dropConnection(QLocalSocket* sock);
};
