#pragma once

#include <json/value.h>

#include <string>

namespace cr {

class UICallback;

// Decodes the room's messages (one JSON object per text message, the action in "a") and
// hands them to the callback. The transport is left to the subclass through send().
class MsgProcess
{
public:
    explicit MsgProcess(UICallback* callback); // callback not owned
    virtual ~MsgProcess();
    MsgProcess(const MsgProcess&) = delete;
    MsgProcess& operator=(const MsgProcess&) = delete;

    // Returns whether the text went out.
    virtual bool send(const std::string& text) = 0;

    // Parses one text message and dispatches it; undecodable texts are logged and dropped.
    void processMessage(const std::string& text);

    UICallback* callback() const { return m_callback; }

    // A room message as it may appear in a log: the values of members that log in or
    // unlock something (union id, open id, tokens, codes, passwords) are replaced by "***",
    // also inside message texts that are JSON themselves. A text with nothing to hide is
    // given back unchanged.
    static std::string loggableText(const std::string& text);

protected:
    // Actions 1 and 3: a message into the room (3 carries the flag).
    virtual void dispatchMessage(const Json::Value& msg, bool flag);
    // Action 5: the alternative message.
    virtual void dispatchMessageAlt(const Json::Value& msg);
    // Action 2: the peer list with an optional change.
    virtual void dispatchPeers(const Json::Value& msg);
    // Action 4: our own id in the room.
    virtual void onSelfID(const std::string& id, const std::string& handle);

    // Connection notices for the transport.
    void notifyConnected();
    void notifyDisconnected();
    void notifyClosed();

    UICallback* m_callback;
};

} // namespace cr
