#pragma once

#include "loginrequest.h"

#include <QString>

// Exchanges the one-time code of a confirmed WeChat scan for a vendor-account login.
class WechatLoginByCode : public LoginRequest
{
    Q_OBJECT
public:
    static const char* const Path;

    explicit WechatLoginByCode(QObject* parent = nullptr);

    // Blocking; see LoginRequest::login.
    bool login(int productType, const std::string& code, std::string* result);

    // Runs the login on NetMgr's pool; `slot` of `receiver` gets (result, errMsg).
    static int start(QObject* receiver, const char* slot, int productType, const QString& code);
};
