#include "localhttpserver.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

namespace {

// Requests larger than this are answered with 413 and the connection is closed: a test
// server must not grow without bound on a broken client.
constexpr int kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray findHeader(const LocalHttpServer::Headers& headers, const QByteArray& name)
{
    for (const auto& header : headers) {
        if (sameName(header.first, name))
            return header.second;
    }
    return {};
}

} // namespace

// One client connection: reads requests off the socket, hands each to the server and writes
// the replies back in order. Owned by its socket.
class LocalHttpConnection : public QObject
{
public:
    LocalHttpConnection(LocalHttpServer* server, QTcpSocket* socket, bool tls)
        : QObject(socket)
        , m_server(server)
        , m_socket(socket)
        , m_tls(tls)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] { readMore(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_feed.setInterval(0);
        connect(&m_feed, &QTimer::timeout, this, [this] { feedBody(); });
    }

private:
    enum class Parse { Incomplete, Done, Bad, TooLarge };

    void readMore()
    {
        m_buffer += m_socket->readAll();
        processBuffer();
    }

    void processBuffer()
    {
        while (!m_busy && !m_closing) {
            LocalHttpServer::Request request;
            const Parse result = parse(request);
            if (result == Parse::Incomplete)
                return;
            if (result != Parse::Done) {
                const int status = result == Parse::TooLarge ? 413 : 400;
                writeReply(LocalHttpServer::Reply::make(status, reasonPhrase(status)), true);
                return;
            }
            request.tls = m_tls;
            const bool closeAfter = sameName(findHeader(request.headers, "Connection"), "close") ||
                                    m_version == "HTTP/1.0";
            const LocalHttpServer::Reply reply = m_server->handle(request);
            if (reply.noAnswer) {
                // Hold everything else on this connection back, as a stuck server would.
                m_busy = true;
                return;
            }
            if (reply.delayMs > 0) {
                m_busy = true;
                QTimer::singleShot(reply.delayMs, this, [this, reply, closeAfter] {
                    m_busy = false;
                    writeReply(reply, closeAfter);
                    processBuffer();
                });
                return;
            }
            writeReply(reply, closeAfter);
        }
    }

    // Takes one complete request off the front of the buffer.
    Parse parse(LocalHttpServer::Request& request)
    {
        const int headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return m_buffer.size() > kMaxHeaderBytes ? Parse::TooLarge : Parse::Incomplete;
        if (headerEnd > kMaxHeaderBytes)
            return Parse::TooLarge;

        const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
            return Parse::Bad;
        request.method = requestLine[0];
        request.target = requestLine[1];
        m_version = requestLine[2];
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                return Parse::Bad;
            request.headers.append(
                qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }

        const int bodyStart = headerEnd + 4;
        if (sameName(findHeader(request.headers, "Expect"), "100-continue") && !m_continued) {
            m_continued = true;
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }

        int consumed = 0;
        if (sameName(findHeader(request.headers, "Transfer-Encoding"), "chunked")) {
            const Parse chunks = parseChunked(bodyStart, request.body, consumed);
            if (chunks != Parse::Done)
                return chunks;
        } else {
            bool ok = true;
            const QByteArray lengthText = findHeader(request.headers, "Content-Length");
            const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
            if (!ok || length < 0)
                return Parse::Bad;
            if (length > kMaxBodyBytes)
                return Parse::TooLarge;
            if (m_buffer.size() - bodyStart < length)
                return Parse::Incomplete;
            request.body = m_buffer.mid(bodyStart, static_cast<int>(length));
            consumed = bodyStart + static_cast<int>(length);
        }
        m_buffer.remove(0, consumed);
        m_continued = false;
        return Parse::Done;
    }

    Parse parseChunked(int position, QByteArray& body, int& consumed) const
    {
        for (;;) {
            const int lineEnd = m_buffer.indexOf("\r\n", position);
            if (lineEnd < 0)
                return Parse::Incomplete;
            bool ok = false;
            const QByteArray sizeText = m_buffer.mid(position, lineEnd - position).split(';')[0];
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return Parse::Bad;
            if (body.size() + size > kMaxBodyBytes)
                return Parse::TooLarge;
            position = lineEnd + 2;
            if (size == 0) {
                // Trailers end with an empty line.
                const int end = m_buffer.indexOf("\r\n\r\n", position - 2);
                if (end < 0)
                    return Parse::Incomplete;
                consumed = end + 4;
                return Parse::Done;
            }
            if (m_buffer.size() < position + size + 2)
                return Parse::Incomplete;
            body += m_buffer.mid(position, static_cast<int>(size));
            position += static_cast<int>(size) + 2;
        }
    }

    void writeReply(const LocalHttpServer::Reply& reply, bool closeAfter)
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                          reasonPhrase(reply.status) + "\r\n";
        for (const auto& header : reply.headers)
            head += header.first + ": " + header.second + "\r\n";
        if (reply.untilClose)
            closeAfter = true; // nothing else tells the client where the body ends
        else if (findHeader(reply.headers, "Content-Length").isEmpty())
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        if (closeAfter)
            head += "Connection: close\r\n";
        head += "\r\n";
        m_socket->write(head);

        if (reply.untilClose) {
            // Fed in pieces as the client takes them, from a timer so that other timers
            // (the test's own) keep their turns: a body of many megabytes written at once
            // would hold the thread this server shares with the test.
            m_closing = true;
            m_body = reply.body;
            m_bodyAt = 0;
            m_feed.start();
            return;
        }
        if (reply.closeAfterBytes >= 0) {
            m_socket->write(reply.body.left(static_cast<int>(reply.closeAfterBytes)));
            closeAfter = true;
        } else if (reply.stallAfterBytes >= 0) {
            m_socket->write(reply.body.left(static_cast<int>(reply.stallAfterBytes)));
            // Nothing more will be answered on this connection.
            m_busy = true;
            return;
        } else {
            m_socket->write(reply.body);
        }
        if (closeAfter) {
            m_closing = true;
            m_socket->disconnectFromHost();
        }
    }

    void feedBody()
    {
        constexpr int Piece = 64 * 1024;
        if (m_body.isNull() || m_socket->state() != QAbstractSocket::ConnectedState) {
            m_feed.stop();
            return;
        }
        if (m_socket->bytesToWrite() < Piece && m_bodyAt < m_body.size()) {
            const int size = qMin(Piece, m_body.size() - m_bodyAt);
            m_socket->write(m_body.constData() + m_bodyAt, size);
            m_bodyAt += size;
        }
        if (m_bodyAt >= m_body.size()) {
            m_feed.stop();
            m_body = QByteArray();
            m_socket->disconnectFromHost();
        }
    }

    LocalHttpServer* m_server;
    QTcpSocket* m_socket;
    bool m_tls;
    QByteArray m_buffer;
    QByteArray m_version;
    bool m_busy = false;
    bool m_closing = false;
    bool m_continued = false;
    // The rest of a body that ends with the connection, and how much of it went out.
    QByteArray m_body;
    int m_bodyAt = 0;
    QTimer m_feed;
};

QByteArray LocalHttpServer::Request::path() const
{
    const int mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray LocalHttpServer::Request::query() const
{
    const int mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QByteArray LocalHttpServer::Request::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

bool LocalHttpServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (sameName(entry.first, name))
            return true;
    }
    return false;
}

LocalHttpServer::Reply LocalHttpServer::Reply::make(int status, const QByteArray& body,
                                                    const QByteArray& contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.addHeader("Content-Type", contentType);
    return reply;
}

LocalHttpServer::LocalHttpServer(QObject* parent)
    : QTcpServer(parent)
{
}

LocalHttpServer::~LocalHttpServer()
{
    close();
}

bool LocalHttpServer::start()
{
    m_tls = false;
    return listen(QHostAddress::LocalHost, 0);
}

bool LocalHttpServer::startTls(const QString& certificateFile, const QString& privateKeyFile)
{
    if (!QSslSocket::supportsSsl())
        return false;
    QFile cert(certificateFile);
    QFile key(privateKeyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    m_certificatePem = cert.readAll();
    m_keyPem = key.readAll();
    m_tls = true;
    return listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(serverPort());
}

void LocalHttpServer::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

QList<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int LocalHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

LocalHttpServer::Request LocalHttpServer::lastRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.isEmpty() ? Request() : m_requests.last();
}

void LocalHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

LocalHttpServer::Reply LocalHttpServer::handle(const Request& request)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.append(request);
        handler = m_handler;
    }
    emit requestReceived();
    return handler ? handler(request) : Reply::make(404, "not found");
}

void LocalHttpServer::incomingConnection(qintptr descriptor)
{
    if (!m_tls) {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        new LocalHttpConnection(this, socket, false);
        return;
    }

    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> chain = QSslCertificate::fromData(m_certificatePem);
    if (!chain.isEmpty()) {
        config.setLocalCertificate(chain.first());
        config.setLocalCertificateChain(chain);
    }
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
        const QSslKey key(m_keyPem, algorithm);
        if (!key.isNull()) {
            config.setPrivateKey(key);
            break;
        }
    }
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    socket->setSslConfiguration(config);
    // A client that rejects our certificate just goes away; nothing to clean up but the socket.
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QAbstractSocket::errorOccurred),
            socket, [socket](QAbstractSocket::SocketError) {
                if (!socket->isEncrypted())
                    socket->deleteLater();
            });
    new LocalHttpConnection(this, socket, true);
    socket->startServerEncryption();
}
