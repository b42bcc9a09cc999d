#pragma once

#include <QObject>
#include <QString>

#include "msgprocess.h"

#include <deque>
#include <string>

class QWebSocket;
class QTimerEvent;

namespace cr {

// The room's web socket with its keep-alive: a ping every interval, and the link is closed
// when no pong came back for the timeout. Everything runs on the thread that owns the object.
// Incoming messages are handled in order, a few milliseconds' worth per turn of the event
// loop, so that a burst from the room never holds the thread that owns the client.
class WebSockClient : public QObject, public MsgProcess
{
    Q_OBJECT
public:
    explicit WebSockClient(UICallback* callback, QObject* parent = nullptr);
    // Stops the timer and deletes the socket at once; no callbacks follow.
    ~WebSockClient() override;

    void wsConnect(const std::string& roomId, const std::string& token, int userId,
                   const std::string& handle);
    // interval is at least 3 s; a timeout below the interval becomes interval + 1.
    void startPing(int interval, int timeout);
    void stopPing();
    bool websockSend(const std::string& text);
    void priCloseWebsock(bool abnormal);

    bool send(const std::string& text) override;

    int pingInterval() const { return m_pingInterval; }
    int pongTimeout() const { return m_pongTimeout; }
    int secondsSincePong() const { return m_secondsSincePong; }
    bool isPinging() const { return m_pingTimerId != 0; }
    QWebSocket* socket() const { return m_ws; }

protected:
    void timerEvent(QTimerEvent* event) override;
    virtual void pongTimeoutEvent();

private:
    void slotConnected();
    void slotDisconnected();
    void slotTextMessage(const QString& text);
    void slotError();
    void slotAboutToClose();
    void slotPong();
    // Handles queued messages for at most a slice of time, then lets the loop turn.
    void drainMessages();
    // Handles every queued message now (before the room's end is reported).
    void flushMessages();

    QWebSocket* m_ws = nullptr;
    bool m_disposed = false;
    int m_pingTimerId = 0;
    int m_pingInterval = 0;
    int m_pongTimeout = 0;
    int m_secondsSincePong = 0;
    std::deque<std::string> m_incoming;
    bool m_drainScheduled = false;
};

} // namespace cr
