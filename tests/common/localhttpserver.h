#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>

// An HTTP/1.1 server on 127.0.0.1 (a free port), plain or TLS, living in the test's thread.
// It records every request and answers through a handler, so tests can play any web peer
// (a vendor service, an avatar host, a file server). Clients that block must run on another
// thread (see runOffThread/waitFor below) while this thread's event loop serves them.
class LocalHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        QByteArray target; // as sent: path and query
        Headers headers;   // in the order and spelling they came
        QByteArray body;   // Content-Length or chunked bodies, decoded
        bool tls = false;

        QByteArray path() const;
        QByteArray query() const;
        // The first header of that name, compared without case; empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    struct Reply
    {
        int status = 200;
        Headers headers; // Content-Length is added unless given here
        QByteArray body;
        // Answer only after this many milliseconds.
        int delayMs = 0;
        // Never answer: the connection stays open until the client gives up.
        bool noAnswer = false;
        // When >= 0: announce the whole body but send only this many bytes of it, then close.
        qint64 closeAfterBytes = -1;
        // When >= 0: announce the whole body, send only this many bytes of it, then go silent
        // with the connection open (a stalled transfer).
        qint64 stallAfterBytes = -1;
        // Send no length: the body ends when the connection closes, as HTTP/1.0 servers and
        // some proxies do.
        bool untilClose = false;

        void addHeader(const QByteArray& name, const QByteArray& value)
        {
            headers.append(qMakePair(name, value));
        }

        static Reply make(int status, const QByteArray& body,
                          const QByteArray& contentType = "text/plain; charset=utf-8");
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit LocalHttpServer(QObject* parent = nullptr);
    ~LocalHttpServer() override;

    // Starts listening; plain HTTP.
    bool start();
    // Starts listening with TLS, presenting the PEM certificate (chain) and private key.
    bool startTls(const QString& certificateFile, const QString& privateKeyFile);

    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", without a trailing slash.
    QString baseUrl() const;
    bool isTls() const { return m_tls; }

    // The handler runs on this object's thread for each complete request. Without one every
    // request gets 404.
    void setHandler(Handler handler);

    QList<Request> requests() const;
    int requestCount() const;
    Request lastRequest() const;
    void clearRequests();

signals:
    void requestReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class LocalHttpConnection;
    Reply handle(const Request& request);

    bool m_tls = false;
    QByteArray m_certificatePem;
    QByteArray m_keyPem;
    Handler m_handler;
    mutable std::mutex m_mutex;
    QList<Request> m_requests;
};

// Runs `function` on a thread of its own; the result arrives in the future.
template <typename Function> auto runOffThread(Function function)
{
    return std::async(std::launch::async, std::move(function));
}

// Serves this thread's events until the future is ready or `timeoutMs` have passed.
template <typename T> bool waitFor(const std::future<T>& future, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        future.wait_for(std::chrono::milliseconds(1));
    }
    return true;
}
