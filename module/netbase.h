#pragma once

#include <QObject>

#include <string>

namespace Json {
class Value;
}

// The base of every request to the vendor service: signs the parameters, optionally puts
// them in the enciphered envelope, posts them and unpacks the service's reply envelope. A
// request object lives on one pool thread for one exchange; code() and message() tell how
// its last exchange ended.
class NetBase : public QObject
{
    Q_OBJECT
public:
    // Outcome codes of our own; the service's own "errcode" values and minus the client
    // status (e.g. -404, -28 for a time-out) come on top.
    enum Outcome : int {
        Success = 0,
        ReplyNotJson = -10,
        ParamsNotJson = -1000,
        // The salt or a cipher key is not configured (or not usable): nothing was sent.
        ServiceConfigMissing = -1001,
        // The reply is enciphered under an envelope version we hold no key for.
        UnknownCipherVersion = -1002,
        // The reply claims version 100 but does not decipher under its key.
        ReplyNotDeciphered = -1003,
    };

    explicit NetBase(QObject* parent = nullptr);
    ~NetBase() override;

    int code() const { return m_code; }
    const std::string& message() const { return m_message; }
    // The last exchange failed because the service answered and turned it down (a non-zero
    // "errcode" in its reply), not because of the way there or back.
    bool refusedByService() const { return m_refused; }
    // The last exchange got no answer from the service: no connection, a time-out or another
    // transfer error, or an HTTP status other than 200.
    bool transportFailed() const { return m_transportFailed; }

    // Overwrites the common members (time, platform, version, channel), signs the object
    // and gives it as styled JSON with its "sign". Empty when `params` is no JSON object
    // or when no salt is configured (code() then says why).
    std::string sign(const std::string& params);

    // Posts `body` to baseUrl + path (in the version-100 envelope when `encrypt`), with
    // "Authorization: Bearer <token>" when a token is given. Blocking: run it on a pool
    // thread. True when the outcome is 0; `out` is written only then, with the reply's
    // "result" (deciphered, or as styled JSON).
    bool request(const std::string& path, const std::string& body, std::string& out,
                 const std::string& baseUrl, bool encrypt, const std::string& token);

    // Unpacks a reply of the service (the body of an HTTP 200 answer to `path` on `baseUrl`):
    // its "errcode", then its "result", deciphered when it says so. True when the outcome is
    // 0; `out` is written only then. Used by request(); on its own for replies read elsewhere.
    bool readReply(const std::string& path, const std::string& body, const std::string& baseUrl,
                   std::string& out);

    // The text whose MD5 is the signature: every member but "sign" as name=value& in byte
    // order of the names, then "&" and the salt.
    static std::string signingText(const Json::Value& object, const std::string& salt);
    // A value as it appears in the signing text (see signingText).
    static std::string signingValue(const Json::Value& value);

    static const char* const ConfigMissingMessage;

protected:
    void setOutcome(int code, const std::string& message);

private:
    int m_code = 0;
    std::string m_message;
    bool m_refused = false;
    bool m_transportFailed = false;
};
