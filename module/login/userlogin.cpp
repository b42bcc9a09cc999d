#include "userlogin.h"

#include <json/json.h>

#include "netmgr.h"

const char* const UserLogin::Path = "/login/clientPasswordLogin";

UserLogin::UserLogin(QObject* parent)
    : LoginRequest(parent)
{
}

bool UserLogin::login(int productType, const std::string& account, const std::string& digest,
                      std::string* result)
{
    Json::Value fields(Json::objectValue);
    fields["product_type"] = productType;
    fields["account"] = account;
    fields["password"] = digest;
    return LoginRequest::login(Path, fields, result, "login/clientPasswordLogin");
}

int UserLogin::start(QObject* receiver, const char* slot, int productType, const QString& account,
                     const QString& digest)
{
    const std::string accountText = account.toStdString();
    const std::string digestText = digest.toStdString();
    return NetMgr::instance()->startRequest(receiver, slot, [=] {
        UserLogin request;
        NetMgr::Outcome outcome;
        outcome.ok = request.login(productType, accountText, digestText, &outcome.result);
        if (!outcome.ok) {
            outcome.error = request.message();
            outcome.result = failureResult(request);
        }
        return outcome;
    });
}
