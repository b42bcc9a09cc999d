#include "versioncheck.h"

#include <json/json.h>

#include <bg/bridge.h>
#include <bg/log.h>

#include "deviceidentity.h"

namespace {

std::string stringField(const Json::Value& object, const char* name)
{
    const Json::Value& value = object[name];
    return value.isString() ? value.asString() : std::string();
}

} // namespace

const char* const VersionCheck::Path = "/product/checkAppVersion";

VersionCheck::VersionCheck(QObject* parent)
    : NetBase(parent)
{
}

Json::Value VersionCheck::parameters()
{
    Json::Value params(Json::objectValue);
    params["app_name"] = bg::CD && bg::CD->app ? bg::CD->app->appName() : std::string();
    params["mac_addr"] = DeviceIdentity::macAddress();
    params["device_name"] = DeviceIdentity::deviceName();
    params["machine_code"] = DeviceIdentity::machineCode();
    return params;
}

void VersionCheck::publish(const std::string& result)
{
    Json::Value object;
    Json::Reader reader;
    if (!bg::CD || !bg::CD->values || !reader.parse(result, object, false) || !object.isObject())
        return;
    bg::NamedValues* values = bg::CD->values;
    values->set("app_current_version", bg::Value(stringField(object, "current_version")));
    values->set("app_download_url", bg::Value(stringField(object, "download_url")));
    values->set("app_update_brief", bg::Value(stringField(object, "update_brief")));
    values->set("app_update_time", bg::Value(stringField(object, "update_time")));
    const Json::Value& force = object["force_update"];
    values->set("app_force_update", bg::Value(force.isInt() ? force.asInt() : -1));
    const std::string configs = stringField(object, "configs");
    if (!configs.empty())
        values->emitSignal("AppConfigsSignal", bg::Value(configs));
}

bool VersionCheck::check(std::string* result)
{
    result->clear();
    const std::string signedText = sign(Json::FastWriter().write(parameters()));
    bool ok = false;
    if (!signedText.empty()) {
        const std::string host =
            bg::CD && bg::CD->values ? bg::CD->values->get("host").toStdString() : "";
        ok = request(Path, signedText, *result, host, true, std::string());
    }
    // A result that does not parse leaves the values as they were; the check still
    // succeeded.
    if (ok)
        publish(*result);
    BG_LOGI("login/checkAppVersion: %s --- %d", result->c_str(), ok);
    return ok;
}
