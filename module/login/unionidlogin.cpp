#include "unionidlogin.h"

#include <json/json.h>

#include "netmgr.h"

const char* const UnionIdLogin::Path = "/login/clientWxUnionidLogin";

UnionIdLogin::UnionIdLogin(QObject* parent)
    : LoginRequest(parent)
{
}

bool UnionIdLogin::login(int productType, const std::string& unionId, std::string* result)
{
    Json::Value fields(Json::objectValue);
    fields["product_type"] = productType;
    fields["unionid"] = unionId;
    return LoginRequest::login(Path, fields, result, "login/wxUnionidLogin");
}

int UnionIdLogin::start(QObject* receiver, const char* slot, int productType,
                        const QString& unionId)
{
    const std::string unionText = unionId.toStdString();
    return NetMgr::instance()->startRequest(receiver, slot, [=] {
        UnionIdLogin request;
        NetMgr::Outcome outcome;
        outcome.ok = request.login(productType, unionText, &outcome.result);
        if (!outcome.ok) {
            outcome.error = request.message();
            outcome.result = failureResult(request);
        }
        return outcome;
    });
}
