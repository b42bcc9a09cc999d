#include "vipnet.h"

#include <json/json.h>

#include <bg/bridge.h>

#include "accountsession.h"

VipNet::VipNet(QObject* parent)
    : NetBase(parent)
{
}

std::string VipNet::post(const std::string& path, const std::string& body)
{
    std::string out;
    Json::Value params;
    Json::Reader reader;
    if (!reader.parse(body, params, false) || !params.isObject()) {
        setOutcome(ParamsNotJson, "传入参数非正常Json格式");
    } else {
        // Id and token of one and the same account, even if it signs out meanwhile.
        const AccountSession::Snapshot account = AccountSession::current();
        params["account_id"] = Json::Int64(account.accountId);
        const std::string signedText = sign(Json::FastWriter().write(params));
        if (!signedText.empty()) {
            const std::string host =
                bg::CD && bg::CD->values ? bg::CD->values->get("host").toStdString() : "";
            request(path, signedText, out, host, true,
                    account.signedIn() ? account.token : std::string());
        }
    }

    Json::Value reply(Json::objectValue);
    reply["interface"] = path;
    reply["errcode"] = code();
    reply["errmsg"] = message();
    Json::Value result;
    if (!out.empty() && !reader.parse(out, result, false))
        result = Json::Value();
    reply["result"] = result;
    return Json::StyledWriter().write(reply);
}
