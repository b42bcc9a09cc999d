#pragma once

#include "netbase.h"

// The host's generic post (request 200): signs the host's JSON body with the signed-in
// account, sends it enciphered to the service named by "host" and wraps whatever happened
// in one reply envelope for the host.
class VipNet : public NetBase
{
    Q_OBJECT
public:
    explicit VipNet(QObject* parent = nullptr);

    // Blocking. The styled JSON {"interface": path, "errcode": code, "errmsg": message,
    // "result": the result as JSON, or null}. A body that is no JSON object is not sent.
    std::string post(const std::string& path, const std::string& body);
};
