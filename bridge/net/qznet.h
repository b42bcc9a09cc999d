#pragma once

#include "global.h"

#include <cstdint>
#include <memory>
#include <string>

// The result of one HTTP exchange. status is the HTTP status when the server answered, or the
// transfer error of the client otherwise (28: the time-out elapsed).
struct QZNET_EXPORT QzResponse
{
    int status = 0;
    std::string body;
};

namespace Qz_Client {

using ProgressFunction = int (*)(void* context, std::int64_t total, std::int64_t done);

// A blocking HTTP client for one request at a time, meant for worker threads. TLS peer and
// host checks are on; the CA file named by the setting net/ca_file is trusted in addition
// to the system's authorities. On Linux those are the system's CA bundle (the file that
// SSL_CERT_FILE names, else libcurl's own); where it is missing, the CA file alone is
// trusted, and without one a request fails naming the missing bundle.
class QZNET_EXPORT QzNet
{
public:
    explicit QzNet(const std::string& baseUrl);
    ~QzNet();
    QzNet(const QzNet&) = delete;
    QzNet& operator=(const QzNet&) = delete;

    void appendHeader(const std::string& name, const std::string& value);
    void setTimeout(int seconds);
    // Checks may be switched on; switching them off is refused (they stay on).
    void setVerifyHost(bool verify);
    void setVerifyPeer(bool verify);

    QzResponse post(const std::string& path, const std::string& body);
    QzResponse get(const std::string& path);

    // Stores the resource at `url` in `localPath`. The bytes go to a temporary file beside
    // the destination that is renamed into place only after a complete, successful (2xx)
    // transfer, so a failed download never leaves a file at the destination.
    static bool downLoad(const std::string& url, const std::string& localPath, bool flag,
                         std::int64_t number, ProgressFunction progress, void* context);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Qz_Client

namespace qz_crypt {

class QZNET_EXPORT MD5
{
public:
    // Lower-case hexadecimal MD5 of the bytes of `text`.
    static std::string md5Data(const std::string& text);
};

} // namespace qz_crypt
