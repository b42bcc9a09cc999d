#pragma once

#include <memory>
#include <string>

namespace cr {

class UICallback;
class WebSockClient;

// One chat room on the vendor's chat service: joined over HTTP, then followed over a web
// socket. Owns its client; deleting the room deletes the client without further callbacks.
// Callbacks run inside the socket's notifications, so the owner deletes the room only outside
// them (for instance through a queued call).
class ChatRoom
{
public:
    explicit ChatRoom(UICallback* callback); // callback not owned
    ~ChatRoom();
    ChatRoom(const ChatRoom&) = delete;
    ChatRoom& operator=(const ChatRoom&) = delete;

    // Blocking HTTP POST asking for access to the room; on success fills `token`. Every
    // failure returns false with `error` set.
    bool joinRoom(const std::string& roomId, int userId, const std::string& password,
                  std::string& token, std::string& error);
    // Opens the web socket; with keepAlive the link is pinged every 5 s and closed after
    // 20 s without a pong.
    void connect(const std::string& roomId, const std::string& token, int userId,
                 const std::string& handle, bool keepAlive);
    WebSockClient* client() const;

private:
    std::unique_ptr<WebSockClient> m_client;
};

} // namespace cr
