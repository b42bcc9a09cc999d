#include "netbase.h"

#include <json/json.h>

#include <bg/bridge.h>
#include <bg/log.h>
#include <net/qznet.h>

#include <algorithm>
#include <cstdio>
#include <locale>
#include <sstream>
#include <vector>

#include "servicesettings.h"

namespace {

constexpr int kEnvelopeVersion = 100;

std::string styled(const Json::Value& value)
{
    return Json::StyledWriter().write(value);
}

std::string numberText(double number)
{
    // The service reads the default stream notation: six significant digits, "0.5",
    // "1e+06". The classic locale keeps the decimal point whatever the user's locale says.
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << number;
    return stream.str();
}

// Scalars as they appear inside an array; anything else adds nothing.
std::string elementText(const Json::Value& value)
{
    switch (value.type()) {
    case Json::stringValue:
        return value.asString();
    case Json::intValue:
        return std::to_string(value.asLargestInt());
    case Json::uintValue:
        return std::to_string(value.asLargestUInt());
    case Json::realValue:
        return numberText(value.asDouble());
    default:
        return std::string();
    }
}

bool parseObject(const std::string& text, Json::Value* object)
{
    Json::Reader reader;
    return reader.parse(text, *object, false) && object->isObject();
}

} // namespace

const char* const NetBase::ConfigMissingMessage = "服务配置缺失";

NetBase::NetBase(QObject* parent)
    : QObject(parent)
{
}

NetBase::~NetBase() = default;

void NetBase::setOutcome(int code, const std::string& message)
{
    m_code = code;
    m_message = message;
    m_refused = false;
    m_transportFailed = false;
}

std::string NetBase::signingValue(const Json::Value& value)
{
    switch (value.type()) {
    case Json::booleanValue:
        return value.asBool() ? "1" : "0";
    case Json::arrayValue: {
        std::string text;
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            if (i > 0)
                text += ',';
            text += elementText(value[i]);
        }
        return text;
    }
    default:
        return elementText(value);
    }
}

std::string NetBase::signingText(const Json::Value& object, const std::string& salt)
{
    std::vector<std::string> names = object.getMemberNames();
    // Byte order, whatever order the JSON library keeps its members in.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) {
        if (name == "sign")
            continue;
        text += name;
        text += '=';
        text += signingValue(object[name]);
        text += '&';
    }
    text += '&';
    text += salt;
    return text;
}

std::string NetBase::sign(const std::string& params)
{
    Json::Value object;
    if (!parseObject(params, &object)) {
        std::fputs("---- json对象错误 ----\n", stderr);
        return std::string();
    }
    const std::string salt = ServiceSettings::signSalt();
    if (salt.empty() || !bg::CD || !bg::CD->utils || !bg::CD->app || !bg::CD->values) {
        // Signing with an empty secret would send requests anyone can forge.
        BG_LOGE("no signing salt is configured (vendor/sign_salt): request not signed");
        setOutcome(ServiceConfigMissing, ConfigMissingMessage);
        return std::string();
    }

    object["req_time"] = Json::Int64(bg::CD->utils->nowMicros() / 1000000);
    object["platform"] = 1;
    object["platform_type"] = 1;
    object["app_version"] = bg::CD->app->version();
    object["channel_id"] = Json::Int64(bg::CD->values->get("channelId").toInt());
    // A "sign" the caller sent along is not part of what the service checks.
    object.removeMember("sign");

    object["sign"] = qz_crypt::MD5::md5Data(signingText(object, salt));
    return styled(object);
}

bool NetBase::request(const std::string& path, const std::string& body, std::string& out,
                      const std::string& baseUrl, bool encrypt, const std::string& token)
{
    setOutcome(Success, std::string());
    // Every request the service takes is signed: without the salt nothing goes out, even
    // from a caller that did not sign first.
    if (ServiceSettings::signSalt().empty()) {
        BG_LOGE("no signing salt is configured (vendor/sign_salt): %s not sent", path.c_str());
        setOutcome(ServiceConfigMissing, ConfigMissingMessage);
        return false;
    }

    std::string payload = body;
    if (encrypt) {
        const std::string key = ServiceSettings::cipherKey(kEnvelopeVersion, baseUrl);
        const std::string cipher = key.empty() || !bg::CD || !bg::CD->crypto
                                       ? std::string()
                                       : bg::CD->crypto->encrypt(body, key, 0);
        if (cipher.empty()) {
            BG_LOGE("no usable cipher key for %s (vendor/cipher_key_*): %s not sent",
                    baseUrl.c_str(), path.c_str());
            setOutcome(ServiceConfigMissing, ConfigMissingMessage);
            return false;
        }
        Json::Value envelope(Json::objectValue);
        envelope["params"] = cipher;
        envelope["version"] = kEnvelopeVersion;
        payload = styled(envelope);
    }

    Qz_Client::QzNet client(baseUrl);
    client.appendHeader("Content-Type", "application/json");
    if (!token.empty())
        client.appendHeader("Authorization", "Bearer " + token);
    client.setVerifyHost(true);
    client.setVerifyPeer(true);
    const QzResponse response = client.post(path, payload);

    if (response.status != 200) {
        BG_LOGE("%s answered status %d", path.c_str(), response.status);
        setOutcome(-response.status, response.body);
        m_transportFailed = true;
        return false;
    }
    return readReply(path, response.body, baseUrl, out);
}

bool NetBase::readReply(const std::string& path, const std::string& body,
                        const std::string& baseUrl, std::string& out)
{
    setOutcome(Success, std::string());
    Json::Value reply;
    if (!parseObject(body, &reply)) {
        BG_LOGE("%s answered no JSON object", path.c_str());
        setOutcome(ReplyNotJson, "json解析错误");
        return false;
    }
    if (reply["errcode"].isInt())
        m_code = reply["errcode"].asInt();

    if (m_code != 0) {
        const Json::Value& errmsg = reply["errmsg"];
        m_message = errmsg.isString() ? errmsg.asString() : "unknow error !";
        m_refused = true;
        BG_LOGE("%s refused with %d", path.c_str(), m_code);
        return false;
    }

    const Json::Value& result = reply["result"];
    if (result.isNull()) {
        out.clear();
        return true;
    }
    const bool enciphered = reply["encrypt"].isInt() && reply["encrypt"].asInt() > 0;
    if (!enciphered) {
        out = styled(result);
        return true;
    }
    const int version = reply["version"].isInt() ? reply["version"].asInt() : kEnvelopeVersion;
    const std::string key = ServiceSettings::cipherKey(version, baseUrl);
    if (version != kEnvelopeVersion) {
        // No key exists for it: the result must not be taken for anything.
        BG_LOGE("%s answered under envelope version %d", path.c_str(), version);
        setOutcome(UnknownCipherVersion, "不支持的加密版本");
        return false;
    }
    if (key.empty()) {
        BG_LOGE("no cipher key for %s (vendor/cipher_key_*): reply not read", baseUrl.c_str());
        setOutcome(ServiceConfigMissing, ConfigMissingMessage);
        return false;
    }
    std::string plain;
    if (!result.isString() || !bg::CD || !bg::CD->crypto ||
        !bg::CD->crypto->tryDecrypt(result.asString(), key, &plain)) {
        BG_LOGE("%s answered a result that does not decipher", path.c_str());
        setOutcome(ReplyNotDeciphered, "返回数据解密失败");
        return false;
    }
    out = plain;
    return true;
}
