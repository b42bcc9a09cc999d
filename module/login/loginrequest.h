#pragma once

#include "netbase.h"

#include <QObject>
#include <QString>

#include <string>

namespace Json {
class Value;
}

// The common form of the vendor-account logins (password, WeChat code, union id): the
// caller's fields plus the device identity, signed, enciphered, without a token. A login
// that the service accepts stores the returned account record in AccountData.
class LoginRequest : public NetBase
{
    Q_OBJECT
public:
    // Our own outcome on top of NetBase's: the service said yes but its result is no
    // account record, so nothing was stored.
    enum : int { ResultNotAccount = -1100 };

    // How a failed login ended, as far as its receiver must tell them apart: only a
    // refusal by the service says that the remembered login is no good.
    enum class Failure { Refused, Network, Other };

    // "mac_addr", "device_name" and "machine_code" of this machine.
    static Json::Value deviceFields();
    // The result text that a failed login hands its receiver along with the error text:
    // {"errcode": the outcome code, "refused": bool, "network": bool}.
    static std::string failureResult(const NetBase& request);
    // Reads such a result text; anything else counts as Other.
    static Failure failureOf(const QString& result);
    // The result text as it may appear in a log: the session token is masked, and a text
    // that is no JSON object is not shown at all (it could hold anything).
    static std::string loggableResult(const std::string& result);

protected:
    explicit LoginRequest(QObject* parent = nullptr);

    // Blocking. Sends `fields` plus the device identity to `path`; on success `result` holds
    // the account record as text and AccountData has stored it. Logs "<logName>: <result>
    // --- <code>" at info level with the token masked.
    bool login(const char* path, const Json::Value& fields, std::string* result,
               const char* logName);
};
