#include "singleapplication_p.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QSharedMemory>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cstring>
#include <string>

#include <bg/log.h>
#include <platform/desktop.h>

#include "gui/app/singleapplication.h"

namespace {

// The stream format both sides of the local socket speak (Qt 5.6's, version 17).
constexpr int StreamVersion = QDataStream::Qt_5_6;
static_assert(StreamVersion == 17, "the init message is written in stream version 17");

// The system's user-name call is given room for 256 characters and its terminator; a longer
// name is a failed call.
constexpr std::size_t UserNameBufferChars = 257;

} // namespace

SingleApplicationPrivate::SingleApplicationPrivate(SingleApplication* q, int options, int timeout)
    : QObject(q)
    , m_q(q)
    , m_options(options)
    , m_timeout(timeout)
{
}

SingleApplicationPrivate::~SingleApplicationPrivate()
{
    delete m_socket;
    m_socket = nullptr;

    if (!m_memory) {
        unlockStartup();
        return;
    }
    // Leaving the block may remove it (with its lock) when this copy is its last user; a
    // start that attached in the meantime would keep a block nobody else can find.
    lockStartup();

    const bool locked = m_memory->lock();
    if (m_server) {
        // The accepted sockets die with the server; none of their signals may reach us now.
        for (auto it = m_connectionMap.constBegin(); it != m_connectionMap.constEnd(); ++it)
            QObject::disconnect(it.key(), nullptr, this, nullptr);
        m_connectionMap.clear();
        m_server->close();
        delete m_server;
        m_server = nullptr;

        InstancesBlock* inst = block();
        if (locked && inst) {
            inst->hasPrimary = 0;
            inst->primaryPid = -1;
            inst->primaryUserName[0] = '\0';
            inst->checksum = blockChecksum(*inst);
        }
    }
    if (locked)
        m_memory->unlock();
    delete m_memory;
    m_memory = nullptr;
    unlockStartup();
}

void SingleApplicationPrivate::log(int level, const char* function, int line, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (bg::CD && bg::CD->log) {
        if (bg::CD->log->level() >= level)
            bg::CD->log->write(level, "bg", function, line, "%s", utf8.constData());
        return;
    }
    if (level <= bg::LevelError)
        qCritical("%s", utf8.constData());
    else if (level == bg::LevelWarning)
        qWarning("%s", utf8.constData());
    else
        qDebug("%s", utf8.constData());
}

QString SingleApplicationPrivate::currentUserName()
{
    std::wstring name;
    if (platform::desktop().userName(&name) && name.size() < UserNameBufferChars)
        return QString::fromStdWString(name);
    return QString::fromLocal8Bit(qgetenv("USERNAME"));
}

QString SingleApplicationPrivate::computeBlockServerName(int options, const QString& userName)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("SingleApplication", 17);
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::organizationName().toUtf8());
    hash.addData(QCoreApplication::organizationDomain().toUtf8());
    if (!(options & SingleApplication::ExcludeAppVersion))
        hash.addData(QCoreApplication::applicationVersion().toUtf8());
    if (!(options & SingleApplication::ExcludeAppPath))
        hash.addData(QCoreApplication::applicationFilePath().toLower().toUtf8());
    if (options & SingleApplication::User)
        hash.addData(userName.toUtf8());

    // Base64 may hold "/", which neither a shared-memory key nor a socket name can carry.
    return QString::fromLatin1(hash.result().toBase64().replace('/', '_'));
}

quint16 SingleApplicationPrivate::blockChecksum(const InstancesBlock& block)
{
    return qChecksum(reinterpret_cast<const char*>(&block),
                     uint(offsetof(InstancesBlock, checksum)), Qt::ChecksumIso3309);
}

bool SingleApplicationPrivate::decodeInitMessage(const QByteArray& message, InitMessage* out)
{
    // Parsed by hand: a stream would allocate whatever name length the peer writes.
    const auto* data = reinterpret_cast<const uchar*>(message.constData());
    const qint64 size = message.size();
    if (size < MinInitMessageLength)
        return false;

    const quint32 nameLength = qFromBigEndian<quint32>(data);
    qint64 pos = 4;
    InitMessage msg;
    if (nameLength != 0xFFFFFFFFu) { // the stream's mark of a null byte array
        if (qint64(nameLength) > size - MinInitMessageLength)
            return false;
        msg.name = QByteArray(message.constData() + pos, int(nameLength));
        pos += nameLength;
    }
    // Exactly a type, an instance number and the checksum must follow; the checksum is then
    // the message's last two bytes.
    if (size - pos != 1 + 4 + 2)
        return false;
    msg.type = data[pos];
    pos += 1;
    msg.instanceId = qFromBigEndian<quint32>(data + pos);
    pos += 4;
    msg.checksum = qFromBigEndian<quint16>(data + pos);
    if (out)
        *out = msg;
    return true;
}

void SingleApplicationPrivate::randomSleep()
{
    const quint64 r = QRandomGenerator::global()->generate();
    QThread::msleep(static_cast<unsigned long>(8 + r * 10 / (Q_UINT64_C(1) << 32)));
}

void SingleApplicationPrivate::genBlockServerName()
{
    m_blockServerName = computeBlockServerName(m_options, currentUserName());
}

bool SingleApplicationPrivate::openBlock()
{
    // Attach first and create only when the block is missing: creating a block that exists
    // is not harmless everywhere (see lockStartup). Without the start-up lock another copy
    // may create the block between the two calls; then it is attached to once more.
    constexpr int Attempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (m_memory->attach()) {
            // A block smaller than ours was not made by a copy of this program; writing into
            // it would run past its end.
            if (m_memory->size() < int(sizeof(InstancesBlock))) {
                GUARD_LOG(
                    bg::LevelError,
                    QStringLiteral("SingleApplication: Unable to attach to shared memory block."));
                return false;
            }
            if (!m_memory->lock()) {
                GUARD_LOG(
                    bg::LevelError,
                    QStringLiteral("SingleApplication: Unable to lock memory block after attach."));
                return false;
            }
            return true;
        }
        if (m_memory->error() != QSharedMemory::NotFound || attempt == Attempts) {
            GUARD_LOG(
                bg::LevelError,
                QStringLiteral("SingleApplication: Unable to attach to shared memory block."));
            return false;
        }
        if (m_memory->create(int(sizeof(InstancesBlock)))) {
            if (!m_memory->lock()) {
                GUARD_LOG(
                    bg::LevelError,
                    QStringLiteral("SingleApplication: Unable to lock memory block after create."));
                return false;
            }
            initializeMemoryBlock();
            return true;
        }
        if (m_memory->error() != QSharedMemory::AlreadyExists) {
            GUARD_LOG(bg::LevelError, QStringLiteral("SingleApplication: Unable to create block."));
            return false;
        }
    }
}

InstancesBlock* SingleApplicationPrivate::block() const
{
    return m_memory ? static_cast<InstancesBlock*>(m_memory->data()) : nullptr;
}

void SingleApplicationPrivate::initializeMemoryBlock()
{
    InstancesBlock* inst = block();
    inst->hasPrimary = 0;
    inst->secondaryCount = 0;
    inst->primaryPid = -1;
    inst->primaryUserName[0] = '\0';
    inst->checksum = blockChecksum(*inst);
}

void SingleApplicationPrivate::startPrimary()
{
    InstancesBlock* inst = block();
    inst->hasPrimary = 1;
    inst->primaryPid = QCoreApplication::applicationPid();
    const QByteArray user = currentUserName().toUtf8().left(int(sizeof(inst->primaryUserName)) - 1);
    std::memset(inst->primaryUserName, 0, sizeof(inst->primaryUserName));
    std::memcpy(inst->primaryUserName, user.constData(), std::size_t(user.size()));
    inst->checksum = blockChecksum(*inst);
    m_instanceNumber = 0;

    // A primary that crashed leaves its server name behind.
    QLocalServer::removeServer(m_blockServerName);
    m_server = new QLocalServer();
    m_server->setSocketOptions((m_options & SingleApplication::User)
                                   ? QLocalServer::UserAccessOption
                                   : QLocalServer::WorldAccessOption);
    if (!m_server->listen(m_blockServerName))
        GUARD_LOG(bg::LevelWarning, QStringLiteral("SingleApplication: Unable to listen: ") +
                                        m_server->errorString());
    connect(m_server, &QLocalServer::newConnection, this,
            &SingleApplicationPrivate::slotConnectionEstablished);
}

void SingleApplicationPrivate::startSecondary()
{
    InstancesBlock* inst = block();
    inst->secondaryCount += 1;
    inst->checksum = blockChecksum(*inst);
    m_instanceNumber = inst->secondaryCount;
}

bool SingleApplicationPrivate::connectToPrimary(int timeout, ConnectionType connectionType)
{
    QElapsedTimer time;
    time.start();

    if (!m_socket)
        m_socket = new QLocalSocket();
    if (m_socket->state() == QLocalSocket::ConnectedState)
        return true;

    const auto remaining = [&time, timeout]() {
        return int(qMax<qint64>(0, timeout - time.elapsed()));
    };

    for (;;) {
        randomSleep();
        if (m_socket->state() != QLocalSocket::ConnectingState)
            m_socket->connectToServer(m_blockServerName, QIODevice::ReadWrite);
        if (m_socket->state() == QLocalSocket::ConnectingState)
            m_socket->waitForConnected(remaining());
        if (m_socket->state() == QLocalSocket::ConnectedState)
            break;
        if (time.elapsed() >= timeout)
            return false;
    }

    QByteArray initMsg;
    QDataStream writeStream(&initMsg, QIODevice::WriteOnly);
    writeStream.setVersion(StreamVersion);
    writeStream << m_blockServerName.toLatin1();
    writeStream << static_cast<quint8>(connectionType);
    writeStream << m_instanceNumber;
    const quint16 checksum =
        qChecksum(initMsg.constData(), uint(initMsg.size()), Qt::ChecksumIso3309);
    writeStream << checksum;

    QByteArray header;
    QDataStream headerStream(&header, QIODevice::WriteOnly);
    headerStream.setVersion(StreamVersion);
    headerStream << static_cast<quint64>(initMsg.size());

    m_socket->write(header);
    m_socket->write(initMsg);
    const bool result = m_socket->waitForBytesWritten(remaining());
    m_socket->flush();
    return result;
}

void SingleApplicationPrivate::slotConnectionEstablished()
{
    while (QLocalSocket* nextConnSocket = m_server->nextPendingConnection()) {
        m_connectionMap.insert(nextConnSocket, ConnectionInfo());

        connect(nextConnSocket, &QLocalSocket::aboutToClose, this, [nextConnSocket, this]() {
            const auto it = m_connectionMap.constFind(nextConnSocket);
            if (it != m_connectionMap.constEnd())
                slotClientConnectionClosed(nextConnSocket, it->instanceId);
        });
        connect(nextConnSocket, &QLocalSocket::disconnected, this, [nextConnSocket, this]() {
            m_connectionMap.remove(nextConnSocket);
            nextConnSocket->deleteLater();
        });
        connect(nextConnSocket, &QLocalSocket::readyRead, this, [nextConnSocket, this]() {
            const auto it = m_connectionMap.constFind(nextConnSocket);
            if (it != m_connectionMap.constEnd())
                slotDataAvailable(nextConnSocket, it->instanceId);
        });

        // A well-behaved instance writes its whole init message right after connecting;
        // one that stalls half-way would otherwise hold the connection open for ever.
        QTimer::singleShot(qMax(m_timeout, 1000), nextConnSocket, [nextConnSocket, this]() {
            const auto it = m_connectionMap.constFind(nextConnSocket);
            if (it != m_connectionMap.constEnd() && it->stage != StageConnected)
                dropConnection(nextConnSocket);
        });
    }
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket* dataSocket, uint instanceId)
{
    Q_UNUSED(instanceId)
    auto it = m_connectionMap.find(dataSocket);
    if (it == m_connectionMap.end())
        return;

    switch (it->stage) {
    case StageHeader:
        readInitMessageHeader(dataSocket);
        break;
    case StageBody:
        readInitMessageBody(dataSocket);
        break;
    case StageConnected: {
        const QByteArray message = dataSocket->readAll();
        emit m_q->receivedMessage(it->instanceId, message);
        emit m_q->receivedMessageOn(dataSocket, message);
        break;
    }
    default:
        break;
    }
}

void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket* closedSocket,
                                                          uint instanceId)
{
    const auto it = m_connectionMap.constFind(closedSocket);
    if (it == m_connectionMap.constEnd() || it->stage != StageConnected)
        return;
    if (closedSocket->bytesAvailable() > 0)
        emit m_q->receivedMessage(instanceId, closedSocket->readAll());
    // Nothing can be answered on a closing connection.
}

void SingleApplicationPrivate::readInitMessageHeader(QLocalSocket* sock)
{
    if (sock->bytesAvailable() < qint64(sizeof(quint64)))
        return;

    QDataStream headerStream(sock);
    headerStream.setVersion(StreamVersion);
    quint64 msgLen = 0;
    headerStream >> msgLen;

    // Whatever a peer announces, nothing beyond a real init message's size is waited for.
    if (headerStream.status() != QDataStream::Ok || msgLen < quint64(MinInitMessageLength) ||
        msgLen > quint64(MaxInitMessageLength)) {
        dropConnection(sock);
        return;
    }

    auto it = m_connectionMap.find(sock);
    it->stage = StageBody;
    it->msgLen = qint64(msgLen);

    if (sock->bytesAvailable() >= it->msgLen)
        readInitMessageBody(sock);
}

void SingleApplicationPrivate::readInitMessageBody(QLocalSocket* sock)
{
    auto it = m_connectionMap.find(sock);
    if (sock->bytesAvailable() < it->msgLen)
        return;

    const QByteArray msgBytes = sock->read(it->msgLen);
    InitMessage msg;
    if (msgBytes.size() != it->msgLen || !decodeInitMessage(msgBytes, &msg) ||
        msg.name != m_blockServerName.toLatin1() ||
        msg.checksum !=
            qChecksum(msgBytes.constData(), uint(msgBytes.size() - 2), Qt::ChecksumIso3309)) {
        dropConnection(sock);
        return;
    }

    it->instanceId = msg.instanceId;
    it->stage = StageConnected;

    if (msg.type == NewInstance ||
        (msg.type == SecondaryInstance && (m_options & SingleApplication::SecondaryNotification)))
        emit m_q->instanceStarted();

    // A receiver of instanceStarted may have closed the connection.
    if (m_connectionMap.contains(sock) && sock->bytesAvailable() > 0) {
        const QByteArray message = sock->readAll();
        emit m_q->receivedMessage(msg.instanceId, message);
        if (m_connectionMap.contains(sock))
            emit m_q->receivedMessageOn(sock, message);
    }
}

void SingleApplicationPrivate::dropConnection(QLocalSocket* sock)
{
    // Closing forgets the connection (disconnected) and deletes the socket later.
    sock->close();
}
