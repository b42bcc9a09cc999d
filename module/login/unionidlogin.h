#pragma once

#include "loginrequest.h"

#include <QString>

// Logs in with the messenger's union id that the phone app posted into the chat room.
class UnionIdLogin : public LoginRequest
{
    Q_OBJECT
public:
    static const char* const Path;

    explicit UnionIdLogin(QObject* parent = nullptr);

    // Blocking; see LoginRequest::login.
    bool login(int productType, const std::string& unionId, std::string* result);

    // Runs the login on NetMgr's pool; `slot` of `receiver` gets (result, errMsg).
    static int start(QObject* receiver, const char* slot, int productType, const QString& unionId);
};
