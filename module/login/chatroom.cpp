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

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The answer carries the room token; the log gets the answer with the token masked, in its
// plain and its JSON-escaped spelling.
std::string maskedBody(std::string body, const std::string& token)
{
    if (token.empty())
        return body;
    replaceAll(body, token, "***");
    std::string quoted = Json::valueToQuotedString(token.c_str());
    if (quoted.size() >= 2) {
        quoted = quoted.substr(1, quoted.size() - 2);
        replaceAll(body, quoted, "***");
    }
    return body;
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
        const std::string host =
            bg::CD && bg::CD->values ? bg::CD->values->get("chatHost").toStdString()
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
            std::string newToken;
            if (parsed && answer.isObject()) {
                const Json::Value data = answer.get("data", Json::Value());
                if (data.isObject() && data.get("token", Json::Value()).isString())
                    newToken = data["token"].asString();
            }
            BG_LOGD("[joinRoom]--- resp = %s", maskedBody(response.body, newToken).c_str());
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
            token = newToken;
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
