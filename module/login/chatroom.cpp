#include "chatroom.h"

#include <QString>
#include <QUrl>

#include <cstdio>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <bg/bridge.h>
#include <bg/log.h>
#include <net/qznet.h>

#include "websockclient.h"

namespace cr {

namespace {

const char* const DoctypeHtml = "<!DOCTYPE html>";

// The answer carries the room token. The log gets the answer with the token's value masked;
// it is written anew from the parsed answer, since the token may be spelt with escapes in
// the raw text.
std::string maskedBody(const std::string& body, const Json::Value& answer)
{
    if (!answer.isObject())
        return body;
    const Json::Value data = answer.get("data", Json::Value());
    if (!data.isObject() || !data.isMember("token"))
        return body;
    Json::Value masked = answer;
    masked["data"]["token"] = "***";
    std::string text = Json::FastWriter().write(masked);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace

ChatRoom::ChatRoom(UICallback* callback)
    : m_client(new WebSockClient(callback))
{
}

ChatRoom::~ChatRoom() = default;

bool ChatRoom::joinRoom(const std::string& roomId, int userId, const std::string& password,
                        std::string& token, std::string& error)
{
    try {
        const std::string host = bg::CD && bg::CD->values
                                     ? bg::CD->values->get("chatHost").toStdString()
                                     : std::string();
        // The room id comes from the service; encoded, it stays one path segment.
        const std::string path =
            "/r/" + QUrl::toPercentEncoding(QString::fromStdString(roomId)).toStdString() +
            "/login";
        BG_LOGI("---- joinRoom: %s", (host + path).c_str());

        Json::Value request(Json::objectValue);
        request["password"] = password;
        request["user_id"] = userId;

        Qz_Client::QzNet net(host);
        net.setVerifyHost(true);
        net.setVerifyPeer(true);
        net.appendHeader("Content-Type", "application/json");
        const QzResponse response = net.post(path, Json::StyledWriter().write(request));

        if (response.status == 200) {
            Json::Value answer;
            Json::Reader reader;
            const bool parsed = reader.parse(response.body, answer, false);
            BG_LOGD("[joinRoom]--- resp = %s",
                    maskedBody(response.body, parsed ? answer : Json::Value()).c_str());
            if (!parsed) {
                error = "json parser error";
                return false;
            }
            if (!answer.isObject()) {
                error = "---- unknow error";
                return false;
            }
            const Json::Value err = answer.get("error", Json::Value());
            if (!err.isNull() && !err.isString() && !err.isNumeric() && !err.isBool()) {
                error = "---- unknow error";
                return false;
            }
            error = err.asString();
            if (!error.empty())
                return false;
            const Json::Value data = answer.get("data", Json::Value());
            const Json::Value newToken =
                data.isObject() ? data.get("token", Json::Value()) : Json::Value();
            if (!newToken.isNull() && !newToken.isString() && !newToken.isNumeric()) {
                error = "---- unknow error";
                return false;
            }
            token = newToken.asString();
            return true;
        }

        if (response.body.compare(0, std::char_traits<char>::length(DoctypeHtml), DoctypeHtml) ==
                0 &&
            response.body.find("Room not found") != std::string::npos) {
            error = "Room not exist";
            return false;
        }
        BG_LOGE("net err: code=%d, body=%s", response.status, response.body.c_str());
        char head[64];
        std::snprintf(head, sizeof head, "errCode=%d,  err=", response.status);
        error = head + response.body;
        return false;
    } catch (...) {
        error = "---- unknow error";
        return false;
    }
}

void ChatRoom::connect(const std::string& roomId, const std::string& token, int userId,
                       const std::string& handle, bool keepAlive)
{
    m_client->wsConnect(roomId, token, userId, handle);
    if (keepAlive)
        m_client->startPing(5, 20);
}

WebSockClient* ChatRoom::client() const
{
    return m_client.get();
}

} // namespace cr
