#include "msgprocess.h"

#include <json/reader.h>
#include <json/writer.h>

#include <bg/log.h>

#include "uicallback.h"

namespace cr {

namespace {

// Members are read leniently and never through jsoncpp's throwing accessors: a peer that
// sends a member of an unexpected kind gets an empty value instead of ending the process.
std::string textOf(const Json::Value& value)
{
    if (value.isString())
        return value.asString();
    if (value.isBool() || value.isNumeric())
        return value.asString();
    return std::string();
}

std::int64_t integerOf(const Json::Value& value)
{
    if (value.isInt64())
        return value.asInt64();
    if (value.isUInt64())
        return static_cast<std::int64_t>(value.asUInt64());
    if (value.isDouble()) {
        const double d = value.asDouble();
        if (d >= -9.2e18 && d <= 9.2e18)
            return static_cast<std::int64_t>(d);
    }
    return 0;
}

bool boolOf(const Json::Value& value)
{
    if (value.isBool())
        return value.asBool();
    if (value.isNumeric())
        return integerOf(value) != 0;
    return false;
}

Json::Value member(const Json::Value& object, const char* name)
{
    if (!object.isObject())
        return Json::Value();
    return object.get(name, Json::Value());
}

} // namespace

MsgProcess::MsgProcess(UICallback* callback)
    : m_callback(callback)
{
}

MsgProcess::~MsgProcess() = default;

void MsgProcess::processMessage(const std::string& text)
{
    Json::Value msg;
    Json::Reader reader;
    if (!reader.parse(text, msg, false) || !msg.isObject()) {
        BG_LOGE("---- json parse error: msg=%s", text.c_str());
        return;
    }
    BG_LOGD("[message] %s", text.c_str());

    const Json::Value action = msg.get("a", Json::Value());
    if (!action.isIntegral())
        return;
    switch (action.asLargestInt()) {
    case 1:
        dispatchMessage(msg, false);
        break;
    case 2:
        dispatchPeers(msg);
        break;
    case 3:
        dispatchMessage(msg, true);
        break;
    case 4:
        onSelfID(textOf(member(msg, "id")), textOf(member(msg, "handle")));
        break;
    case 5:
        dispatchMessageAlt(msg);
        break;
    default:
        // Actions this client does not know are the service's business, not ours.
        break;
    }
}

void MsgProcess::dispatchMessage(const Json::Value& msg, bool flag)
{
    if (!m_callback)
        return;
    m_callback->onMessage(textOf(member(msg, "p")), textOf(member(msg, "h")),
                          textOf(member(msg, "m")), integerOf(member(msg, "t")), flag);
    m_callback->onAfterMessage1();
    m_callback->onAfterMessage2();
    m_callback->onAfterMessage3();
}

void MsgProcess::dispatchMessageAlt(const Json::Value& msg)
{
    if (!m_callback)
        return;
    m_callback->onMessageAlt(textOf(member(msg, "p")), textOf(member(msg, "h")),
                             textOf(member(msg, "m")), integerOf(member(msg, "t")));
}

void MsgProcess::dispatchPeers(const Json::Value& msg)
{
    if (!m_callback)
        return;
    const std::string peers = Json::StyledWriter().write(member(msg, "peers"));
    m_callback->onPeers(peers, boolOf(member(msg, "shutup_all")));

    // Only an object can describe a change; null (or anything else) means the list alone.
    const Json::Value change = member(msg, "change");
    if (!change.isObject())
        return;
    const std::string changeText = Json::StyledWriter().write(change);
    const std::string peer = textOf(member(change, "peer"));
    const std::string handle = textOf(member(change, "handle"));
    const std::int64_t time = integerOf(member(change, "time"));
    if (boolOf(member(change, "status")))
        m_callback->onPeerOnline(peer, handle, time, changeText);
    else
        m_callback->onPeerOffline(peer, handle, time, changeText);
}

void MsgProcess::onSelfID(const std::string& id, const std::string& handle)
{
    BG_LOGE("[onSelfID]  ID=%s,  handle=%s", id.c_str(), handle.c_str());
    if (m_callback)
        m_callback->onSelfID(id, handle);
}

void MsgProcess::notifyConnected()
{
    if (!m_callback)
        return;
    m_callback->onConnected();
    m_callback->onConnectionLost(false);
}

void MsgProcess::notifyDisconnected()
{
    if (!m_callback)
        return;
    m_callback->onDisconnected();
    m_callback->onConnectionLost(true);
}

void MsgProcess::notifyClosed()
{
    if (m_callback)
        m_callback->onClosed();
}

} // namespace cr
