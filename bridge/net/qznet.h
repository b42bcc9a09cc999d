#pragma once

#include "global.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The result of one HTTP exchange. status is the HTTP status when the server answered, or the
// transfer error of the client otherwise (28: the time-out elapsed).
struct QZNET_EXPORT QzResponse
{
    int status = 0;
    std::string body;
    // The header lines of the final answer (not those of a "100 Continue" or of an
    // authentication round before it), in the order and spelling they came.
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name, compared without case; empty when absent.
    std::string header(const std::string& name) const;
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
    // Drops the headers appended so far; the connection stays open for the next request.
    void clearHeaders();
    void setTimeout(int seconds);
    // Checks may be switched on; switching them off is refused (they stay on).
    void setVerifyHost(bool verify);
    void setVerifyPeer(bool verify);

    QzResponse post(const std::string& path, const std::string& body);
    QzResponse get(const std::string& path);

    // Any method (PUT, PROPFIND, LOCK, ...), with the body when one is given. Redirects are
    // not followed: the caller sees the 3xx and its Location.
    QzResponse send(const std::string& method, const std::string& path,
                    const std::string* body = nullptr);
    // The same with the body read from a local file as it is sent.
    QzResponse sendFile(const std::string& method, const std::string& path,
                        const std::string& localFile);

    // A user name and password for the server's Basic or Digest challenge. Learned from the
    // first challenge: a Basic server then gets the login with each request, sparing the
    // extra round trip. Sent only over TLS or to this machine; elsewhere requests made with
    // a login are refused (status CURLE_LOGIN_DENIED) before anything is sent.
    void setLogin(const std::string& user, const std::string& password);
    // Replies longer than this are cut off and refused (status CURLE_FILESIZE_EXCEEDED).
    // The default suits JSON answers of a few kilobytes: 8 MB.
    void setMaxReplyBytes(std::int64_t bytes);
    // Gives up when connecting takes, or the transfer stalls for, this many seconds; unlike
    // setTimeout a large body on a slow but moving line is not cut off. 0: off.
    void setStallTimeout(int seconds);
    // While *flag is true the running request ends within about a second (status
    // CURLE_ABORTED_BY_CALLBACK), so a worker is not held by a slow peer after its owner left.
    // The flag must outlive every request of this object.
    void setCancelFlag(const std::atomic<bool>* flag);

    // True for URLs whose host is this machine: "localhost", 127.0.0.0/8 and [::1].
    static bool isLoopbackUrl(const std::string& url);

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
