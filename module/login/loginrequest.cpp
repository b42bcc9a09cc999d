#include "loginrequest.h"

#include <json/json.h>

#include <bg/bridge.h>
#include <bg/log.h>

#include "accountdata.h"
#include "deviceidentity.h"

LoginRequest::LoginRequest(QObject* parent)
    : NetBase(parent)
{
}

Json::Value LoginRequest::deviceFields()
{
    Json::Value fields(Json::objectValue);
    fields["mac_addr"] = DeviceIdentity::macAddress();
    fields["device_name"] = DeviceIdentity::deviceName();
    fields["machine_code"] = DeviceIdentity::machineCode();
    return fields;
}

std::string LoginRequest::failureResult(const NetBase& request)
{
    Json::Value failure(Json::objectValue);
    failure["errcode"] = request.code();
    failure["refused"] = request.refusedByService();
    failure["network"] = request.transportFailed();
    return Json::FastWriter().write(failure);
}

LoginRequest::Failure LoginRequest::failureOf(const QString& result)
{
    const QByteArray bytes = result.toUtf8();
    Json::Value failure;
    Json::Reader reader;
    if (!reader.parse(bytes.constData(), bytes.constData() + bytes.size(), failure, false) ||
        !failure.isObject())
        return Failure::Other;
    if (failure["refused"].isBool() && failure["refused"].asBool())
        return Failure::Refused;
    if (failure["network"].isBool() && failure["network"].asBool())
        return Failure::Network;
    return Failure::Other;
}

std::string LoginRequest::loggableResult(const std::string& result)
{
    if (result.empty())
        return result;
    Json::Value object;
    Json::Reader reader;
    if (!reader.parse(result, object, false) || !object.isObject())
        return "<" + std::to_string(result.size()) + " bytes, not an account record>";
    if (object.isMember("token"))
        object["token"] = "***";
    return Json::FastWriter().write(object);
}

bool LoginRequest::login(const char* path, const Json::Value& fields, std::string* result,
                         const char* logName)
{
    result->clear();
    Json::Value params = deviceFields();
    for (const std::string& name : fields.getMemberNames())
        params[name] = fields[name];

    bool ok = false;
    const std::string signedText = sign(Json::FastWriter().write(params));
    if (!signedText.empty()) {
        const std::string host =
            bg::CD && bg::CD->values ? bg::CD->values->get("host").toStdString() : "";
        ok = request(path, signedText, *result, host, true, std::string());
    }
    if (ok) {
        Json::Value record;
        Json::Reader reader;
        if (reader.parse(*result, record, false) && record.isObject()) {
            AccountData::instance()->setUserData(record);
        } else {
            // Counting this as a login would report success with no account behind it.
            ok = false;
            setOutcome(ResultNotAccount, "登录结果无法解析");
        }
    }
    BG_LOGI("%s: %s --- %d", logName, loggableResult(*result).c_str(), code());
    return ok;
}
