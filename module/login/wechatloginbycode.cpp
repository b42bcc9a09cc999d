#include "wechatloginbycode.h"

#include <json/json.h>

#include "netmgr.h"

const char* const WechatLoginByCode::Path = "/login/clientWxLoginByCode";

WechatLoginByCode::WechatLoginByCode(QObject* parent)
    : LoginRequest(parent)
{
}

bool WechatLoginByCode::login(int productType, const std::string& code, std::string* result)
{
    Json::Value fields(Json::objectValue);
    fields["product_type"] = productType;
    fields["code"] = code;
    return LoginRequest::login(Path, fields, result, "login/clientWxLoginByCode");
}

int WechatLoginByCode::start(QObject* receiver, const char* slot, int productType,
                             const QString& code)
{
    const std::string codeText = code.toStdString();
    return NetMgr::instance()->startRequest(receiver, slot, [=] {
        WechatLoginByCode request;
        NetMgr::Outcome outcome;
        outcome.ok = request.login(productType, codeText, &outcome.result);
        if (!outcome.ok) {
            outcome.error = request.message();
            outcome.result = failureResult(request);
        }
        return outcome;
    });
}
