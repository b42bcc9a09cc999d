#include "qznet.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QString>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "bg/bridge.h"
#include "bg/log.h"
#include "systemtrust.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace Qz_Client {

namespace {

// Requests that the caller does not time themselves end after this many seconds. Long enough
// for a slow vendor service, short enough that a dead peer does not pin a pool thread.
constexpr long kDefaultTimeoutSeconds = 30;
// Downloads have no overall limit (a large file on a slow line is fine); they give up when
// they cannot connect within this time or when nothing arrives for this long.
constexpr long kDownloadConnectSeconds = 30;
constexpr long kDownloadStallSeconds = 30;
constexpr long kMaxRedirects = 5;
// Replies to requests are JSON texts and pages of a few kilobytes; a peer that sends more
// than this is not answering us, and is cut off before it can fill the memory.
constexpr std::size_t kMaxReplyBytes = 8 * 1024 * 1024;
constexpr char kUserAgent[] = "qznet/1.0";

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK)
            BG_LOGE("curl_global_init failed: %d", static_cast<int>(rc));
    });
}

struct CurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// The URL without user information, query or fragment: what a log line may show. Queries can
// carry tickets and tokens, so they never reach the log.
std::string loggableUrl(const std::string& url)
{
    std::string result;
    CURLU* handle = curl_url();
    if (handle && curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        char* path = nullptr;
        curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(handle, CURLUPART_HOST, &host, 0);
        curl_url_get(handle, CURLUPART_PORT, &port, 0);
        curl_url_get(handle, CURLUPART_PATH, &path, 0);
        result = std::string(scheme ? scheme : "") + "://" + (host ? host : "");
        if (port)
            result += std::string(":") + port;
        result += path ? path : "";
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
        curl_free(path);
    } else {
        result = "<invalid url>";
    }
    curl_url_cleanup(handle);
    return result;
}

// Certificates of the CA file named by the deployment setting net/ca_file. They are added
// to the store that curl has already filled from the system's bundle, so a locally made
// authority (tests, a company proxy) is trusted without dropping the public ones.
class ExtraAuthorities
{
public:
    // The certificates for the settings as they are now. Parsed once and shared: read again
    // only when the settings file's bytes or the CA file's size or time have changed.
    static std::shared_ptr<const ExtraAuthorities> current()
    {
        const QString configFile = QString::fromStdString(bg::configFile());
        QByteArray settingsBytes;
        if (!configFile.isEmpty()) {
            QFile file(configFile);
            if (file.open(QIODevice::ReadOnly))
                settingsBytes = file.readAll();
        }
        static std::mutex mutex;
        static std::shared_ptr<const ExtraAuthorities> cached;
        std::lock_guard<std::mutex> lock(mutex);
        if (cached && cached->m_configFile == configFile && cached->m_settings == settingsBytes &&
            cached->m_caStamp == stampOf(cached->m_caPath)) {
            return cached;
        }
        cached = std::make_shared<const ExtraAuthorities>(configFile, settingsBytes);
        return cached;
    }

    ExtraAuthorities(const QString& configFile, const QByteArray& settingsBytes)
        : m_configFile(configFile)
        , m_settings(settingsBytes)
    {
        if (configFile.isEmpty() || !QFileInfo::exists(configFile))
            return;
        const QSettings settings(configFile, QSettings::IniFormat);
        QString path = settings.value(QStringLiteral("net/ca_file")).toString().trimmed();
        if (path.isEmpty())
            return;
        if (QFileInfo(path).isRelative())
            path = QFileInfo(configFile).absoluteDir().filePath(path);
        m_caPath = path;
        m_caStamp = stampOf(path);

        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            BG_LOGE("CA file %s cannot be read", qUtf8Printable(path));
            return;
        }
        const QByteArray pem = file.readAll();
        BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
        while (bio) {
            X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            if (!cert)
                break;
            m_certs.push_back(cert);
        }
        BIO_free(bio);
        // The read loop ends on "no start line"; that is not an error worth keeping around.
        ERR_clear_error();
        if (m_certs.empty())
            BG_LOGE("CA file %s holds no certificate", qUtf8Printable(path));
    }
    ~ExtraAuthorities()
    {
        for (X509* cert : m_certs)
            X509_free(cert);
    }
    ExtraAuthorities(const ExtraAuthorities&) = delete;
    ExtraAuthorities& operator=(const ExtraAuthorities&) = delete;

    bool empty() const { return m_certs.empty(); }

    // Installs the certificates on `curl` for the connections of the next transfer.
    void apply(CURL* curl) const
    {
        if (m_certs.empty())
            return;
        // A cached store is shared between connections; ours must not leak into it.
        curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        if (curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &ExtraAuthorities::addToContext) !=
                CURLE_OK ||
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this) != CURLE_OK) {
            BG_LOGE("this curl build cannot take extra CA certificates");
        }
    }

private:
    // Depending on its version curl fills the store from the system bundle before or after
    // this call; either way the store ends up holding both. The certificate cache stays off
    // (see apply), so the store is this connection's own.
    static CURLcode addToContext(CURL*, void* sslContext, void* self)
    {
        const auto* authorities = static_cast<const ExtraAuthorities*>(self);
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
        if (!store)
            return CURLE_SSL_CACERT_BADFILE;
        for (X509* cert : authorities->m_certs) {
            // A certificate already in the store (also in the system bundle) is not an error.
            X509_STORE_add_cert(store, cert);
        }
        ERR_clear_error();
        return CURLE_OK;
    }

    // What tells a changed CA file: its size and time of change, empty when it is missing.
    static QString stampOf(const QString& path)
    {
        if (path.isEmpty())
            return QString();
        const QFileInfo info(path);
        if (!info.exists())
            return QString();
        return QString::number(info.size()) + QLatin1Char('@') +
               QString::number(info.lastModified().toMSecsSinceEpoch());
    }

    QString m_configFile;
    QByteArray m_settings;
    QString m_caPath;
    QString m_caStamp;
    std::vector<X509*> m_certs;
};

// The options every transfer shares: the URL, only http and https (also after a redirect),
// no signals (we run on pool threads), TLS checks on.
void applyCommonOptions(CURL* curl, const std::string& url, const ExtraAuthorities& authorities,
                        char* errorBuffer)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    useSystemTrust(curl, !authorities.empty());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    errorBuffer[0] = '\0';
    authorities.apply(curl);
}

struct ReplySink
{
    std::string* body;
    std::size_t limit = kMaxReplyBytes;
    bool tooLarge = false;
};

size_t appendToReply(char* data, size_t size, size_t count, void* target)
{
    auto* sink = static_cast<ReplySink*>(target);
    const size_t bytes = size * count;
    if (sink->body->size() + bytes > sink->limit) {
        sink->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    sink->body->append(data, bytes);
    return bytes;
}

// Keeps the header lines of the last answer: a status line starts a new answer (after
// "100 Continue" or an authentication round), so earlier lines are dropped.
size_t collectHeader(char* data, size_t size, size_t count, void* target)
{
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(target);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        headers->clear();
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || headers->size() >= 200)
        return bytes;
    std::size_t start = colon + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    headers->emplace_back(line.substr(0, colon), line.substr(start));
    return bytes;
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string describe(CURLcode rc, const char* errorBuffer)
{
    return errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
}

} // namespace

struct QzNet::Private
{
    std::string baseUrl;
    std::vector<std::string> headers;
    long timeoutSeconds = kDefaultTimeoutSeconds;
    long stallSeconds = 0;
    std::size_t maxReplyBytes = kMaxReplyBytes;
    const std::atomic<bool>* cancel = nullptr;
    bool hasLogin = false;
    std::string user;
    std::string password;
    // Which challenge to answer: both until the server has named its own.
    long authSchemes = CURLAUTH_BASIC | CURLAUTH_DIGEST;
    CurlPtr curl;

    // `body` or `file` (or neither) is sent.
    QzResponse perform(const char* method, const std::string& path, const std::string* body,
                       const std::string* file = nullptr);
};

QzNet::QzNet(const std::string& baseUrl)
    : d(std::make_unique<Private>())
{
    initCurlOnce();
    d->baseUrl = baseUrl;
    d->curl.reset(curl_easy_init());
    if (!d->curl)
        BG_LOGE("curl_easy_init failed");
}

QzNet::~QzNet()
{
    if (!d->password.empty())
        OPENSSL_cleanse(&d->password[0], d->password.size());
}

void QzNet::appendHeader(const std::string& name, const std::string& value)
{
    // A line break would smuggle further header lines (or a body) into the request.
    const auto unsafe = [](const std::string& text) {
        return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    };
    if (name.empty() || unsafe(name) || unsafe(value) || name.find(':') != std::string::npos) {
        BG_LOGE("header refused: invalid name or value");
        return;
    }
    // "Name:" alone would make curl drop the header; "Name;" sends it with an empty value.
    d->headers.push_back(value.empty() ? name + ";" : name + ": " + value);
}

void QzNet::clearHeaders()
{
    d->headers.clear();
}

void QzNet::setTimeout(int seconds)
{
    if (seconds <= 0) {
        BG_LOGE("time-out %d refused, keeping %ld s", seconds, d->timeoutSeconds);
        return;
    }
    d->timeoutSeconds = seconds;
}

void QzNet::setVerifyHost(bool verify)
{
    if (!verify)
        BG_LOGE("switching off the host name check is refused; it stays on");
}

void QzNet::setVerifyPeer(bool verify)
{
    if (!verify)
        BG_LOGE("switching off the certificate check is refused; it stays on");
}

QzResponse QzNet::post(const std::string& path, const std::string& body)
{
    return d->perform("POST", path, &body);
}

QzResponse QzNet::get(const std::string& path)
{
    return d->perform("GET", path, nullptr);
}

QzResponse QzNet::send(const std::string& method, const std::string& path, const std::string* body)
{
    return d->perform(method.c_str(), path, body);
}

QzResponse QzNet::sendFile(const std::string& method, const std::string& path,
                           const std::string& localFile)
{
    return d->perform(method.c_str(), path, nullptr, &localFile);
}

void QzNet::setLogin(const std::string& user, const std::string& password)
{
    if (!d->password.empty())
        OPENSSL_cleanse(&d->password[0], d->password.size());
    d->hasLogin = !user.empty() || !password.empty();
    d->user = user;
    d->password = password;
    d->authSchemes = CURLAUTH_BASIC | CURLAUTH_DIGEST;
}

void QzNet::setMaxReplyBytes(std::int64_t bytes)
{
    if (bytes <= 0) {
        BG_LOGE("reply limit %lld refused", static_cast<long long>(bytes));
        return;
    }
    d->maxReplyBytes = static_cast<std::size_t>(bytes);
}

void QzNet::setStallTimeout(int seconds)
{
    d->stallSeconds = seconds > 0 ? seconds : 0;
}

void QzNet::setCancelFlag(const std::atomic<bool>* flag)
{
    d->cancel = flag;
}

bool QzNet::isLoopbackUrl(const std::string& url)
{
    CURLU* handle = curl_url();
    char* host = nullptr;
    bool loopback = false;
    if (handle && curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
        std::string name(host);
        for (char& c : name)
            c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (name == "localhost" || name == "[::1]") {
            loopback = true;
        } else if (name.compare(0, 4, "127.") == 0) {
            // Only a dotted address: "127.example.com" is a name anyone may register.
            int dots = 0;
            bool digits = true;
            for (char c : name) {
                dots += c == '.';
                digits = digits && ((c >= '0' && c <= '9') || c == '.');
            }
            loopback = digits && dots == 3;
        }
    }
    curl_free(host);
    curl_url_cleanup(handle);
    return loopback;
}

QzResponse QzNet::Private::perform(const char* method, const std::string& path,
                                   const std::string* body, const std::string* file)
{
    QzResponse response;
    std::string url = baseUrl;
    if (!url.empty() && url.back() == '/' && !path.empty() && path.front() == '/')
        url.pop_back();
    url += path;

    if (!curl) {
        response.status = CURLE_FAILED_INIT;
        BG_LOGE("%s %s: no curl handle", method, loggableUrl(url).c_str());
        return response;
    }
    if (hasLogin && url.compare(0, 8, "https://") != 0 && !isLoopbackUrl(url)) {
        // A Basic login would cross the network readable by anyone on the way.
        response.status = CURLE_LOGIN_DENIED;
        BG_LOGE("%s %s: a login is sent only over https", method, loggableUrl(url).c_str());
        return response;
    }

    // Every request ends with a reset, so no option of an earlier one carries over.
    CURL* handle = curl.get();
    const std::shared_ptr<const ExtraAuthorities> authorities = ExtraAuthorities::current();
    char errorBuffer[CURL_ERROR_SIZE];
    applyCommonOptions(handle, url, *authorities, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeoutSeconds);
    if (stallSeconds > 0) {
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, stallSeconds);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    }
    if (hasLogin) {
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, authSchemes);
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    }

    curl_slist* list = nullptr;
    for (const std::string& header : headers)
        list = curl_slist_append(list, header.c_str());
    // Our bodies are small; waiting for "100 Continue" would only cost a round trip.
    list = curl_slist_append(list, "Expect:");
    SlistPtr headerList(list);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());

    const std::string verb(method);
    struct Upload
    {
        std::FILE* file = nullptr;
        ~Upload()
        {
            if (file)
                std::fclose(file);
        }
    } upload;
    if (file) {
        upload.file = std::fopen(file->c_str(), "rb");
        curl_off_t size = -1;
        if (upload.file && std::fseek(upload.file, 0, SEEK_END) == 0) {
            size = static_cast<curl_off_t>(std::ftell(upload.file));
            std::rewind(upload.file);
        }
        if (!upload.file || size < 0) {
            curl_easy_reset(handle);
            response.status = CURLE_READ_ERROR;
            BG_LOGE("%s %s: cannot read the file to send", method, loggableUrl(url).c_str());
            return response;
        }
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, size);
        curl_easy_setopt(handle, CURLOPT_READDATA, upload.file);
        curl_easy_setopt(
            handle, CURLOPT_READFUNCTION,
            +[](char* buffer, size_t size, size_t count, void* source) -> size_t {
                return std::fread(buffer, size, count, static_cast<std::FILE*>(source));
            });
        // A Digest challenge answered after the body went out sends it again.
        curl_easy_setopt(handle, CURLOPT_SEEKDATA, upload.file);
        curl_easy_setopt(
            handle, CURLOPT_SEEKFUNCTION, +[](void* source, curl_off_t offset, int origin) -> int {
                return std::fseek(static_cast<std::FILE*>(source), static_cast<long>(offset),
                                  origin) == 0
                           ? CURL_SEEKFUNC_OK
                           : CURL_SEEKFUNC_FAIL;
            });
        if (verb != "PUT")
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method);
    } else if (body) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body->data());
        if (verb != "POST")
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method);
    } else if (verb == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        if (verb != "GET")
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method);
    }
    ReplySink sink{&response.body, maxReplyBytes};
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxReplyBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &appendToReply);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &collectHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response.headers);
    if (cancel) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, cancel);
        curl_easy_setopt(
            handle, CURLOPT_XFERINFOFUNCTION,
            +[](void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
            });
    }

    CURLcode rc = cancel && cancel->load() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(handle);
    // A reply without a length is cut off by the write callback; it is the same refusal as
    // one whose announced length is too large, and callers see one code for both.
    if (sink.tooLarge)
        rc = CURLE_FILESIZE_EXCEEDED;
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    if (hasLogin && authSchemes == (CURLAUTH_BASIC | CURLAUTH_DIGEST)) {
        // The server named its scheme: a Basic-only server gets the login up front from now.
        long offered = 0;
        if (curl_easy_getinfo(handle, CURLINFO_HTTPAUTH_AVAIL, &offered) == CURLE_OK &&
            (offered & (CURLAUTH_BASIC | CURLAUTH_DIGEST)) == CURLAUTH_BASIC) {
            authSchemes = CURLAUTH_BASIC;
        }
    }
    const std::string errorText = rc == CURLE_OK ? std::string() : describe(rc, errorBuffer);
    // The handle must not keep pointers to the headers, the body or the error buffer of this
    // call; the reset drops them and keeps the open connection for the next request.
    curl_easy_reset(handle);

    if (rc != CURLE_OK) {
        // An exchange that broke off has no answer to report, even if a status line came.
        response.status = rc;
        response.body.clear();
        response.headers.clear();
        if (rc == CURLE_OPERATION_TIMEDOUT) {
            BG_LOGI("%s %s: timed out after %ld s", method, loggableUrl(url).c_str(),
                    timeoutSeconds);
        } else if (rc == CURLE_FILESIZE_EXCEEDED) {
            BG_LOGE("%s %s: the reply is larger than %zu bytes and was refused", method,
                    loggableUrl(url).c_str(), maxReplyBytes);
        } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
            BG_LOGI("%s %s: cancelled", method, loggableUrl(url).c_str());
        } else {
            BG_LOGE("%s %s: failed %d (%s)", method, loggableUrl(url).c_str(), static_cast<int>(rc),
                    errorText.c_str());
        }
        return response;
    }

    response.status = static_cast<int>(code);
    // Success, "not modified" and the WebDAV multi-status are answers, not failures.
    if ((code < 200 || code >= 300) && code != 304)
        BG_LOGE("%s %s: status %ld", method, loggableUrl(url).c_str(), code);
    return response;
}

// `flag`: follow redirects (up to five, http and https only). `number`: the largest size in
// bytes that is accepted, 0 for no limit.
bool QzNet::downLoad(const std::string& url, const std::string& localPath, bool flag,
                     std::int64_t number, ProgressFunction progress, void* context)
{
    initCurlOnce();
    if (url.empty() || localPath.empty()) {
        BG_LOGE("download refused: empty URL or destination");
        return false;
    }
    const std::string shownUrl = loggableUrl(url);

    // QSaveFile writes beside the destination and renames into place on commit; until then
    // the destination keeps what it had (or stays absent).
    QSaveFile file(QFileInfo(QString::fromStdString(localPath)).absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        BG_LOGE("download %s: cannot write %s: %s", shownUrl.c_str(), localPath.c_str(),
                qUtf8Printable(file.errorString()));
        return false;
    }

    CurlPtr curl(curl_easy_init());
    if (!curl) {
        BG_LOGE("download %s: curl_easy_init failed", shownUrl.c_str());
        return false;
    }
    CURL* handle = curl.get();
    const std::shared_ptr<const ExtraAuthorities> authorities = ExtraAuthorities::current();
    char errorBuffer[CURL_ERROR_SIZE];
    applyCommonOptions(handle, url, *authorities, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kDownloadConnectSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kDownloadStallSeconds);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, flag ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);

    struct Sink
    {
        QSaveFile* file;
        std::int64_t limit;
        std::int64_t written = 0;
        bool tooLarge = false;
    } sink{&file, number > 0 ? number : 0};
    if (sink.limit > 0)
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(
        handle, CURLOPT_WRITEFUNCTION,
        +[](char* data, size_t size, size_t count, void* target) -> size_t {
            auto* s = static_cast<Sink*>(target);
            const auto bytes = static_cast<std::int64_t>(size * count);
            // A server that announced no length is held to the limit here.
            if (s->limit > 0 && s->written + bytes > s->limit) {
                s->tooLarge = true;
                return 0;
            }
            if (s->file->write(data, bytes) != bytes)
                return 0;
            s->written += bytes;
            return size * count;
        });

    struct Progress
    {
        ProgressFunction function;
        void* context;
    } progressData{progress, context};
    if (progress) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &progressData);
        curl_easy_setopt(
            handle, CURLOPT_XFERINFOFUNCTION,
            +[](void* target, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) -> int {
                auto* p = static_cast<Progress*>(target);
                // Non-zero from the caller cancels the download.
                return p->function(p->context, total, done) != 0 ? 1 : 0;
            });
    }

    const CURLcode rc = curl_easy_perform(handle);
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    const std::string errorText = rc == CURLE_OK ? std::string() : describe(rc, errorBuffer);
    // Closed here, while everything its options point to is still alive.
    curl.reset();

    if (rc != CURLE_OK || code < 200 || code > 299) {
        file.cancelWriting();
        if (rc != CURLE_OK) {
            BG_LOGE("download %s: failed %d (%s)%s", shownUrl.c_str(), static_cast<int>(rc),
                    errorText.c_str(), sink.tooLarge ? ", larger than allowed" : "");
        } else {
            BG_LOGE("download %s: status %ld", shownUrl.c_str(), code);
        }
        return false;
    }
    if (!file.commit()) {
        BG_LOGE("download %s: cannot store %s: %s", shownUrl.c_str(), localPath.c_str(),
                qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace Qz_Client

std::string QzResponse::header(const std::string& name) const
{
    for (const auto& header : headers) {
        if (Qz_Client::sameNameIgnoringCase(header.first, name))
            return header.second;
    }
    return std::string();
}
