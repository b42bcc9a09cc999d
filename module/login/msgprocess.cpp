#include "msgprocess.h"

#include <QRegularExpression>
#include <QString>

#include <json/reader.h>
#include <json/writer.h>

#include <bg/log.h>

#include "uicallback.h"

#include <cctype>
#include <cstring>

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

const char* const kMask = "***";
// Message texts that are JSON are looked into this many levels deep.
constexpr int kNestedTextDepth = 4;

bool isSecretName(std::string name)
{
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto endsWith = [&name](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    return name == "unionid" || name == "openid" || name == "code" || name == "password" ||
           name == "pwd" || name.find("token") != std::string::npos || endsWith("_code") ||
           endsWith("_pwd");
}

std::string compactText(const Json::Value& value)
{
    std::string text = Json::FastWriter().write(value);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

bool parseAny(const std::string& text, Json::Value* value)
{
    Json::Reader reader;
    return reader.parse(text, *value, false);
}

// Masks the secrets in `value`; true when anything was masked.
bool maskValue(Json::Value& value, int textDepth)
{
    bool changed = false;
    if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            Json::Value& member = value[name];
            if (isSecretName(name) && !member.isNull()) {
                member = kMask;
                changed = true;
            } else {
                changed = maskValue(member, textDepth) || changed;
            }
        }
    } else if (value.isArray()) {
        for (Json::Value& element : value)
            changed = maskValue(element, textDepth) || changed;
    } else if (value.isString() && textDepth > 0) {
        // The phone's message travels as text inside the room's message.
        Json::Value inner;
        if (parseAny(value.asString(), &inner) && (inner.isObject() || inner.isArray()) &&
            maskValue(inner, textDepth - 1)) {
            value = compactText(inner);
            changed = true;
        }
    }
    return changed;
}

// A text that is no JSON still may hold a "name": value pair, also with escaped quotes
// (JSON inside a text); such values are masked up to their closing quote.
std::string maskRaw(const std::string& text)
{
    static const QRegularExpression pair(
        QStringLiteral(R"((\\*"(\w+)\\*"\s*:\s*)(\\*")?((?(3)[^"\\]*|[^\s,}\]"\\]*)))"));
    const QString source = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator it = pair.globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (!isSecretName(match.captured(2).toStdString()) || match.capturedLength(4) == 0)
            continue;
        out += source.midRef(last, match.capturedStart(4) - last);
        out += QLatin1String(kMask);
        last = match.capturedEnd(4);
    }
    // Nothing to hide: the text as it came, byte for byte (the round trip through QString
    // would replace bytes that are no UTF-8).
    if (last == 0)
        return text;
    out += source.midRef(last);
    return out.toStdString();
}

} // namespace

std::string MsgProcess::loggableText(const std::string& text)
{
    Json::Value value;
    if (!parseAny(text, &value))
        return maskRaw(text);
    return maskValue(value, kNestedTextDepth) ? compactText(value) : text;
}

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
        BG_LOGE("---- json parse error: msg=%s", loggableText(text).c_str());
        return;
    }
    BG_LOGD("[message] %s", loggableText(text).c_str());

    const Json::Value action = msg.get("a", Json::Value());
    if (!action.isInt64())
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
