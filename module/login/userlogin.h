#pragma once

#include "loginrequest.h"

#include <QString>

// The account-and-password login. Only the password's digest is ever handed in.
class UserLogin : public LoginRequest
{
    Q_OBJECT
public:
    static const char* const Path;

    explicit UserLogin(QObject* parent = nullptr);

    // Blocking; see LoginRequest::login.
    bool login(int productType, const std::string& account, const std::string& digest,
               std::string* result);

    // Runs the login on NetMgr's pool; `slot` of `receiver` gets (result, errMsg).
    static int start(QObject* receiver, const char* slot, int productType, const QString& account,
                     const QString& digest);
};
