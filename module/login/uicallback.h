#pragma once

#include <cstdint>
#include <string>

namespace cr {

// What the owner of a chat room hears about it. All strings are UTF-8; `peers` and `change`
// are JSON texts.
class UICallback
{
public:
    virtual ~UICallback();
    virtual void onConnected() = 0;
    virtual void onDisconnected() = 0;
    virtual void onClosed() = 0;
    virtual void onConnectionLost(bool lost) = 0;
    virtual void onSelfID(const std::string& id, const std::string& handle) = 0;
    virtual void onPeers(const std::string& peers, bool shutupAll) = 0;
    virtual void onPeerOnline(const std::string& peer, const std::string& handle, std::int64_t time,
                              const std::string& change) = 0;
    virtual void onPeerOffline(const std::string& peer, const std::string& handle,
                               std::int64_t time, const std::string& change) = 0;
    virtual void onMessage(const std::string& peer, const std::string& handle,
                           const std::string& text, std::int64_t time, bool flag) = 0;
    virtual void onMessageAlt(const std::string& peer, const std::string& handle,
                              const std::string& text, std::int64_t time) = 0;
    virtual void onAfterMessage1() = 0;
    virtual void onAfterMessage2() = 0;
    virtual void onAfterMessage3() = 0;
};

} // namespace cr
