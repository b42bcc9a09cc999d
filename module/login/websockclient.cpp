#include "websockclient.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QSettings>
#include <QTime>
#include <QTimerEvent>
#include <QUrl>
#include <QVariant>
#include <QWebSocket>

#include <json/value.h>
#include <json/writer.h>

#include <bg/bridge.h>
#include <bg/log.h>

namespace cr {

namespace {

const char* const SessionCookieKey = "SessionCookie";
// Room messages are short JSON texts. A peer that announces more than this in one frame or
// message is cut off at once instead of being buffered (the socket closes with "too much
// data"), so a hostile room cannot fill the memory.
constexpr quint64 kMaxIncomingBytes = 1024 * 1024;
// How long queued room messages may hold the owner's thread in one turn of its event loop.
constexpr qint64 kDrainSliceNs = 8 * 1000 * 1000;

std::string namedText(const char* key)
{
    if (!bg::CD || !bg::CD->values)
        return std::string();
    return bg::CD->values->get(key).toStdString();
}

// The host whose session cookie the room expects: the chat setting when the deployment
// names one, else the vendor's web site.
std::string cookieHost()
{
    QSettings settings(QString::fromStdString(bg::configFile()), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    QString host = settings.value(QStringLiteral("chat/cookie_host")).toString().trimmed();
    if (host.isEmpty())
        host = settings.value(QStringLiteral("vendor/site")).toString().trimmed();
    return host.toStdString();
}

std::string encoded(const std::string& text)
{
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

} // namespace

WebSockClient::WebSockClient(UICallback* callback, QObject* parent)
    : QObject(parent)
    , MsgProcess(callback)
{
    std::string name;
    if (!bg::CD || !bg::CD->store || !bg::CD->store->read(SessionCookieKey, &name))
        name = cookieHost() + ".liveroom.niltoken";
    if (bg::CD && bg::CD->values)
        bg::CD->values->set(SessionCookieKey, bg::Value(name));
}

WebSockClient::~WebSockClient()
{
    stopPing();
    if (m_ws) {
        // The socket says goodbye to the server while it is destroyed; the owner has gone
        // and must not hear about it.
        QObject::disconnect(m_ws, nullptr, this, nullptr);
        delete m_ws;
        m_ws = nullptr;
    }
}

void WebSockClient::wsConnect(const std::string& roomId, const std::string& token, int userId,
                              const std::string& handle)
{
    m_disposed = false;

    // Every value is percent-encoded, so a room id or handle from the service cannot step
    // out of its path segment or query field.
    const std::string base = namedText("chatHostWSS") + "/w/" + encoded(roomId);
    const std::string rest = "&user_id=" + std::to_string(userId) + "&handle=" + encoded(handle);
    const std::string url = base + "?token=" + encoded(token) + rest;
    // The token is the key to the room: it is never written to the log.
    const std::string logged = base + "?token=" + rest;
    BG_LOGE("[wsConnect]---- url: %s", logged.c_str());

    if (!m_ws) {
        m_ws = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
        m_ws->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
        m_ws->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
        // Default TLS configuration: the server's certificate and host name are verified.
        connect(m_ws, &QWebSocket::connected, this, &WebSockClient::slotConnected,
                Qt::DirectConnection);
        connect(m_ws, &QWebSocket::disconnected, this, &WebSockClient::slotDisconnected,
                Qt::DirectConnection);
        connect(m_ws, &QWebSocket::textMessageReceived, this, &WebSockClient::slotTextMessage,
                Qt::DirectConnection);
        connect(m_ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                &WebSockClient::slotError, Qt::DirectConnection);
        connect(m_ws, &QWebSocket::aboutToClose, this, &WebSockClient::slotAboutToClose,
                Qt::DirectConnection);
        connect(m_ws, &QWebSocket::pong, this, &WebSockClient::slotPong, Qt::DirectConnection);
    }

    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    const QNetworkCookie cookie(QByteArray::fromStdString(namedText(SessionCookieKey)),
                                QByteArray::fromStdString(token));
    request.setHeader(QNetworkRequest::CookieHeader,
                      QVariant::fromValue(QList<QNetworkCookie>{cookie}));
    m_ws->open(request);
}

void WebSockClient::startPing(int interval, int timeout)
{
    stopPing();
    if (interval < 3)
        interval = 3;
    if (timeout < interval)
        timeout = interval + 1;
    m_pingInterval = interval;
    m_pongTimeout = timeout;
    m_secondsSincePong = 0;
    m_pingTimerId = startTimer(interval * 1000);
}

void WebSockClient::stopPing()
{
    if (m_pingTimerId) {
        killTimer(m_pingTimerId);
        m_pingTimerId = 0;
    }
}

void WebSockClient::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_pingTimerId || m_pingTimerId == 0) {
        QObject::timerEvent(event);
        return;
    }
    if (!m_ws)
        return;
    // A ping written while the handshake is still under way would end up in front of it;
    // the tick still counts, so a connection that never completes times out as well.
    if (m_ws->state() == QAbstractSocket::ConnectedState)
        m_ws->ping(QTime::currentTime().toString(QStringLiteral("hh-mm-ss")).toUtf8());
    m_secondsSincePong += m_pingInterval;
    if (m_secondsSincePong >= m_pongTimeout) {
        BG_LOGD("ping累计%d秒，没有收到pong", m_secondsSincePong);
        pongTimeoutEvent();
    }
}

void WebSockClient::pongTimeoutEvent()
{
    BG_LOGD("pong超时了，自动关闭连接");
    priCloseWebsock(true);
}

void WebSockClient::priCloseWebsock(bool abnormal)
{
    BG_LOGE("--- priCloseWebsock, m_ws=%p, disposed=%d", static_cast<void*>(m_ws),
            m_disposed ? 1 : 0);
    if (!m_ws || m_disposed)
        return;
    m_disposed = true;
    stopPing();

    const int closeCode = static_cast<int>(m_ws->closeCode());
    const std::string reason = m_ws->closeReason().toStdString();
    const std::string lastErr = m_ws->errorString().toStdString();
    BG_LOGE("websock: closeCode=%d, reason=%s, lastErr=%s", closeCode, reason.c_str(),
            lastErr.c_str());

    BG_LOGE("~~ websock deleteLater");
    // The old socket may still report its end after this; a later connection has a socket
    // of its own, so nothing from this one may reach us any more.
    QObject::disconnect(m_ws, nullptr, this, nullptr);
    m_ws->deleteLater();
    m_ws = nullptr;
    BG_LOGE("~~ websock deleteLater OK");

    // What the room said before it ended is heard before its end.
    flushMessages();
    if (!abnormal && closeCode == QWebSocketProtocol::CloseCodeNormal)
        notifyClosed();
    else
        notifyDisconnected();
}

bool WebSockClient::websockSend(const std::string& text)
{
    if (m_ws && m_ws->isValid())
        return m_ws->sendTextMessage(QString::fromStdString(text)) > 0;
    if (m_ws) {
        const std::string err = m_ws->errorString().toStdString();
        BG_LOGE("[sendText]错误：%s", err.c_str());
    } else {
        BG_LOGE("[sendText] websock err: ws is NULL");
    }
    notifyDisconnected();
    return false;
}

bool WebSockClient::send(const std::string& text)
{
    return websockSend(text);
}

void WebSockClient::slotConnected()
{
    notifyConnected();
    Json::Value hello(Json::objectValue);
    hello["a"] = 2;
    websockSend(Json::StyledWriter().write(hello));
}

void WebSockClient::slotDisconnected()
{
    if (!m_disposed) {
        flushMessages();
        notifyDisconnected();
    }
}

void WebSockClient::slotTextMessage(const QString& text)
{
    m_incoming.push_back(text.toStdString());
    if (!m_drainScheduled) {
        m_drainScheduled = true;
        QMetaObject::invokeMethod(this, &WebSockClient::drainMessages, Qt::QueuedConnection);
    }
}

void WebSockClient::drainMessages()
{
    m_drainScheduled = false;
    QElapsedTimer slice;
    slice.start();
    while (!m_incoming.empty()) {
        const std::string text = std::move(m_incoming.front());
        m_incoming.pop_front();
        processMessage(text);
        if (slice.nsecsElapsed() >= kDrainSliceNs)
            break;
    }
    if (!m_incoming.empty() && !m_drainScheduled) {
        m_drainScheduled = true;
        QMetaObject::invokeMethod(this, &WebSockClient::drainMessages, Qt::QueuedConnection);
    }
}

void WebSockClient::flushMessages()
{
    while (!m_incoming.empty()) {
        const std::string text = std::move(m_incoming.front());
        m_incoming.pop_front();
        processMessage(text);
    }
}

void WebSockClient::slotError()
{
    priCloseWebsock(true);
}

void WebSockClient::slotAboutToClose()
{
    priCloseWebsock(false);
}

void WebSockClient::slotPong()
{
    m_secondsSincePong = 0;
}

} // namespace cr
