#include "teamserverclient.h"

#include <QCryptographicHash>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <QXmlStreamReader>

#include <bg/log.h>
#include <curl/curl.h>
#include <net/qznet.h>

#include <iterator>
#include <string>

namespace {

// Requests that carry no library (probes, locks) are small: a slow answer is a dead server.
constexpr int SmallRequestSeconds = 20;
// The library itself may be large on a slow line: only a stall ends it, or this in all.
constexpr int LibraryRequestSeconds = 600;
constexpr int StallSeconds = 30;
// A lock outlives a crashed editor by this much at most.
constexpr char LockTimeout[] = "Second-60";
// Waits between tries while a colleague's publish holds the lock.
constexpr int LockWaitsMs[] = {250, 500, 1000, 2000, 2000, 2000};
// Tries to write over a library whose tag changed but whose content did not.
constexpr int SameContentRetries = 3;

const char PropfindPrivileges[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:oc=\"http://owncloud.org/ns\"><d:prop>"
    "<d:current-user-privilege-set/><oc:permissions/></d:prop></d:propfind>\n";
const char PropfindNames[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/>"
                             "</d:prop></d:propfind>\n";
const char LockInfo[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                        "<d:lockinfo xmlns:d=\"DAV:\"><d:lockscope><d:exclusive/></d:lockscope>"
                        "<d:locktype><d:write/></d:locktype><d:owner>Polyvane</d:owner>"
                        "</d:lockinfo>\n";

QByteArray header(const QzResponse& response, const char* name)
{
    return QByteArray::fromStdString(response.header(name)).trimmed();
}

TeamServerClient::Version versionOf(const QzResponse& response)
{
    return {header(response, "ETag"), header(response, "Last-Modified")};
}

bool isWeak(const QByteArray& etag)
{
    return etag.startsWith("W/");
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A comma-separated header holds `token` as one of its items (any case).
bool listsToken(const QByteArray& value, const QByteArray& token)
{
    for (const QByteArray& item : value.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct TeamServerClient::Private
{
    qint64 maxBytes = 0;
    const std::atomic<bool>* cancel = nullptr;
    // Scheme and authority; the library's path (with its query) below them; its folder,
    // ending in "/".
    std::string base;
    std::string path;
    std::string folder;
    bool csv = false;
    // Set when the address was refused: nothing is sent.
    QString refused;
    std::unique_ptr<Qz_Client::QzNet> net;
    bool optionsKnown = false;
    bool dav = false;
    bool locking = false;
    QByteArray allow;

    bool cancelled() const { return cancel && cancel->load(); }

    QzResponse request(const char* method, const std::string& target, const Headers& headers,
                       const std::string* body = nullptr, int seconds = SmallRequestSeconds,
                       const std::string* file = nullptr)
    {
        net->clearHeaders();
        for (const auto& h : headers)
            net->appendHeader(h.first.toStdString(), h.second.toStdString());
        net->setTimeout(seconds);
        return file ? net->sendFile(method, target, *file) : net->send(method, target, body);
    }

    // The status of the OPTIONS request, 200 when it was answered before.
    int learnOptions()
    {
        if (optionsKnown)
            return 200;
        const QzResponse reply = request("OPTIONS", path, {});
        if (reply.status < 200 || reply.status >= 300)
            return reply.status; // learned on a later call
        optionsKnown = true;
        allow = header(reply, "Allow");
        const QByteArray classes = header(reply, "DAV");
        // Every DAV header line counts: Apache sends its classes and its own extension apart.
        QByteArray all;
        for (const auto& h : reply.headers) {
            if (QByteArray::fromStdString(h.first).compare("DAV", Qt::CaseInsensitive) == 0)
                all += QByteArray::fromStdString(h.second) + ',';
        }
        dav = !classes.isEmpty();
        // A file that is not there yet lists LOCK but not UNLOCK: that is still a lock to take.
        locking = listsToken(all, "2") && (allow.isEmpty() || listsToken(allow, "LOCK"));
        return reply.status;
    }

    bool sleepUnlessCancelled(int ms) const
    {
        for (int waited = 0; waited < ms; waited += 50) {
            if (cancelled())
                return false;
            QThread::msleep(50);
        }
        return !cancelled();
    }

    // Takes the library's lock, waiting a little while a colleague holds it. The token is
    // empty when the server takes no lock after all; `fault` is set when we may not go on.
    QByteArray lock(Fault* fault, int* status)
    {
        const std::string body(LockInfo);
        for (int attempt = 0;; ++attempt) {
            const QzResponse reply = request("LOCK", path,
                                             {{"Content-Type", "application/xml; charset=utf-8"},
                                              {"Depth", "0"},
                                              {"Timeout", LockTimeout}},
                                             &body);
            *status = reply.status;
            if (reply.status == 200 || reply.status == 201) {
                QByteArray token = header(reply, "Lock-Token");
                if (token.startsWith('<') && token.endsWith('>'))
                    token = token.mid(1, token.size() - 2);
                return token;
            }
            if (reply.status == 423) {
                if (attempt < int(std::size(LockWaitsMs)) &&
                    sleepUnlessCancelled(LockWaitsMs[attempt]))
                    continue;
                *fault = cancelled() ? Cancelled : Busy;
                return QByteArray();
            }
            // Servers that list locking but do not take it here: go on with the tags alone.
            if (reply.status == 405 || reply.status == 501 || reply.status == 400) {
                locking = false;
                return QByteArray();
            }
            *fault = faultOf(reply.status);
            if (*fault == NoFault)
                *fault = ServerFailed;
            return QByteArray();
        }
    }

    void unlock(const QByteArray& token)
    {
        if (token.isEmpty())
            return;
        // Given back even when the call was cancelled: the lock would hold colleagues off.
        const std::atomic<bool>* saved = cancel;
        net->setCancelFlag(nullptr);
        const QzResponse reply = request("UNLOCK", path, {{"Lock-Token", "<" + token + ">"}});
        net->setCancelFlag(saved);
        if (reply.status < 200 || reply.status >= 300)
            BG_LOGE("the team library's lock was not given back (%d); it ends by itself",
                    reply.status);
    }

    Fault putAttachments(const QVector<Attachment>& attachments, int* status);
};

namespace {

// The names below a collection, from a PROPFIND multi-status: the last segment of each href.
QSet<QString> namesIn(const QByteArray& xml)
{
    QSet<QString> names;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.namespaceUri() == QLatin1String("DAV:") &&
            reader.name() == QLatin1String("href")) {
            QString href = QUrl::fromPercentEncoding(reader.readElementText().toUtf8());
            while (href.endsWith(QLatin1Char('/')))
                href.chop(1);
            names.insert(href.mid(href.lastIndexOf(QLatin1Char('/')) + 1));
        }
    }
    return names;
}

// What a PROPFIND answer says about writing: the DAV privileges or the ownCloud permissions.
TeamServerClient::Access accessIn(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    bool inPropstat = false;
    bool inPrivileges = false;
    bool sawPrivileges = false;
    bool canWrite = false;
    bool sawPermissions = false;
    QString permissions;
    QString status;
    // Values of one propstat count only when its status is 200.
    bool stagedPrivileges = false;
    bool stagedWrite = false;
    bool stagedPermissions = false;
    QString stagedPermissionText;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const auto name = reader.name();
        if (token == QXmlStreamReader::StartElement) {
            if (name == QLatin1String("propstat")) {
                inPropstat = true;
                stagedPrivileges = stagedWrite = stagedPermissions = false;
                stagedPermissionText.clear();
                status.clear();
            } else if (!inPropstat) {
                continue;
            } else if (name == QLatin1String("current-user-privilege-set")) {
                inPrivileges = true;
                stagedPrivileges = true;
            } else if (inPrivileges && reader.namespaceUri() == QLatin1String("DAV:") &&
                       (name == QLatin1String("write") || name == QLatin1String("write-content") ||
                        name == QLatin1String("all"))) {
                stagedWrite = true;
            } else if (name == QLatin1String("permissions") &&
                       reader.namespaceUri() == QLatin1String("http://owncloud.org/ns")) {
                stagedPermissions = true;
                stagedPermissionText = reader.readElementText();
            } else if (name == QLatin1String("status")) {
                status = reader.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == QLatin1String("current-user-privilege-set")) {
                inPrivileges = false;
            } else if (name == QLatin1String("propstat")) {
                inPropstat = false;
                if (status.contains(QLatin1String(" 200"))) {
                    sawPrivileges = sawPrivileges || stagedPrivileges;
                    canWrite = canWrite || stagedWrite;
                    if (stagedPermissions) {
                        sawPermissions = true;
                        permissions += stagedPermissionText;
                    }
                }
            }
        }
    }
    if (reader.hasError())
        return TeamServerClient::AccessUnknown;
    // ownCloud's letters: W may write the file (CK and NV are for folders and moves).
    if (sawPermissions)
        return permissions.contains(QLatin1Char('W')) ? TeamServerClient::Writable
                                                      : TeamServerClient::ReadOnly;
    if (sawPrivileges)
        return canWrite ? TeamServerClient::Writable : TeamServerClient::ReadOnly;
    return TeamServerClient::AccessUnknown;
}

} // namespace

TeamServerClient::TeamServerClient(const TeamSource& source, qint64 maxBytes,
                                   const std::atomic<bool>* cancel)
    : d(std::make_unique<Private>())
{
    d->maxBytes = maxBytes;
    d->cancel = cancel;
    d->refused = TeamSource::checkUrl(source.location);
    const QUrl url(source.location.trimmed(), QUrl::StrictMode);
    if (d->refused.isEmpty()) {
        d->base = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                      .toString(QUrl::FullyEncoded)
                      .toStdString();
        d->csv = url.path().endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
        QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
        d->folder = target.left(target.lastIndexOf('/') + 1).toStdString();
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
        d->path = target.toStdString();
    }
    d->net = std::make_unique<Qz_Client::QzNet>(d->base);
    d->net->setMaxReplyBytes(maxBytes);
    d->net->setStallTimeout(StallSeconds);
    d->net->setCancelFlag(cancel);
    if (!source.user.isEmpty() || !source.password.isEmpty())
        d->net->setLogin(source.user.toStdString(), source.password.toStdString());
}

TeamServerClient::~TeamServerClient() = default;

TeamServerClient::Fetched TeamServerClient::fetch(const Version& known)
{
    Fetched result;
    if (!d->refused.isEmpty()) {
        result.fault = BadAddress;
        return result;
    }
    Headers headers;
    if (!known.etag.isEmpty())
        headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray(known.etag)));
    if (!known.lastModified.isEmpty())
        headers.append(qMakePair(QByteArray("If-Modified-Since"), QByteArray(known.lastModified)));
    const QzResponse reply = d->request("GET", d->path, headers, nullptr, LibraryRequestSeconds);
    result.status = reply.status;
    result.version = versionOf(reply);
    if (reply.status == 304) {
        result.notModified = true;
        // A 304 names the current tag: a weak one taken right after a write becomes strong.
        if (result.version.etag.isEmpty())
            result.version.etag = known.etag;
        if (result.version.lastModified.isEmpty())
            result.version.lastModified = known.lastModified;
        return result;
    }
    result.fault = d->cancelled() ? Cancelled : faultOf(reply.status);
    if (result.fault == Moved)
        result.location = TeamSource::shownUrl(QString::fromStdString(reply.header("Location")));
    if (result.fault != NoFault)
        return result;
    result.bytes = QByteArray::fromStdString(reply.body);
    result.contentType = header(reply, "Content-Type");
    return result;
}

TeamServerClient::Probe TeamServerClient::probe()
{
    Probe result;
    if (!d->refused.isEmpty()) {
        result.fault = BadAddress;
        return result;
    }
    d->optionsKnown = false;
    result.status = d->learnOptions();
    if (!d->optionsKnown) {
        // No answer, or no login: that is the fault. Any other refusal is a server that does
        // not speak OPTIONS; a refused write will tell whether it may be written.
        const Fault fault = d->cancelled() ? Cancelled : faultOf(result.status);
        if (result.status < 100 || fault == Unauthorized)
            result.fault = fault;
        return result;
    }
    result.locking = d->locking;
    if (!d->allow.isEmpty() && !listsToken(d->allow, "PUT")) {
        result.access = ReadOnly;
        return result;
    }
    if (d->dav) {
        const std::string body(PropfindPrivileges);
        const QzResponse reply =
            d->request("PROPFIND", d->path,
                       {{"Content-Type", "application/xml; charset=utf-8"}, {"Depth", "0"}}, &body);
        result.status = reply.status;
        if (reply.status == 207)
            result.access = accessIn(QByteArray::fromStdString(reply.body));
        else if (reply.status == 401)
            result.fault = Unauthorized;
    }
    if (result.fault == NoFault && result.access == AccessUnknown && d->locking) {
        // Taking the lock needs the right to write, and changes nothing.
        Fault fault = NoFault;
        int status = 0;
        const QByteArray token = d->lock(&fault, &status);
        if (!token.isEmpty()) {
            d->unlock(token);
            result.access = Writable;
        } else if (fault == Forbidden || fault == Unauthorized) {
            // A read-only share, or one whose writers must log in.
            result.access = ReadOnly;
        } else if (fault == Busy) {
            // Someone holds the lock: someone may write; whether we may is learned later.
        } else if (fault != NoFault && isPassing(fault)) {
            result.fault = fault;
            result.status = status;
        }
    }
    return result;
}

TeamServerClient::Fault
TeamServerClient::Private::putAttachments(const QVector<Attachment>& attachments, int* status)
{
    if (attachments.isEmpty())
        return NoFault;
    const std::string media = folder + "media/";
    const std::string body(PropfindNames);
    QzResponse listing =
        request("PROPFIND", media,
                {{"Content-Type", "application/xml; charset=utf-8"}, {"Depth", "1"}}, &body);
    QSet<QString> present;
    if (listing.status == 404) {
        const QzResponse made = request("MKCOL", media, {});
        // 405: made meanwhile by a colleague.
        if ((made.status < 200 || made.status >= 300) && made.status != 405) {
            *status = made.status;
            return faultOf(made.status) == NoFault ? ServerFailed : faultOf(made.status);
        }
    } else if (listing.status == 207) {
        present = namesIn(QByteArray::fromStdString(listing.body));
    } else if (faultOf(listing.status) != NoFault) {
        *status = listing.status;
        return faultOf(listing.status);
    }
    for (const Attachment& attachment : attachments) {
        if (present.contains(attachment.name))
            continue;
        const std::string file = attachment.localPath.toStdString();
        const QzResponse reply =
            request("PUT", media + QUrl::toPercentEncoding(attachment.name).toStdString(),
                    {{"Content-Type", "application/octet-stream"}, {"If-None-Match", "*"}}, nullptr,
                    LibraryRequestSeconds, &file);
        // 412: it is there already; named by its content, it is the same file.
        if ((reply.status >= 200 && reply.status < 300) || reply.status == 412)
            continue;
        *status = reply.status;
        if (cancelled())
            return Cancelled;
        return faultOf(reply.status) == NoFault ? ServerFailed : faultOf(reply.status);
    }
    return NoFault;
}

TeamServerClient::Published TeamServerClient::publish(const QByteArray& bytes,
                                                      const Version& startedFrom,
                                                      const QByteArray& startedFromBytes,
                                                      bool existed,
                                                      const QVector<Attachment>& attachments)
{
    Published result;
    if (!d->refused.isEmpty()) {
        result.fault = BadAddress;
        return result;
    }
    d->learnOptions();
    QByteArray token;
    if (d->locking) {
        token = d->lock(&result.fault, &result.status);
        if (result.fault != NoFault)
            return result;
    }
    const auto finish = [&](Published published) {
        d->unlock(token);
        return published;
    };

    result.fault = d->putAttachments(attachments, &result.status);
    if (result.fault != NoFault)
        return finish(result);

    const QByteArray startedHash = sha256(startedFromBytes);
    Version expected = startedFrom;
    const std::string body = bytes.toStdString();
    for (int attempt = 0;; ++attempt) {
        Headers headers{{"Content-Type", d->csv ? QByteArray("text/csv; charset=utf-8")
                                                : QByteArray("application/json; charset=utf-8")}};
        if (!existed) {
            headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
        } else if (!expected.etag.isEmpty() && !isWeak(expected.etag)) {
            headers.append(qMakePair(QByteArray("If-Match"), QByteArray(expected.etag)));
        } else if (!expected.lastModified.isEmpty() && expected.etag.isEmpty()) {
            headers.append(
                qMakePair(QByteArray("If-Unmodified-Since"), QByteArray(expected.lastModified)));
        } else {
            // No tag to hold the server to (none, or a weak one that If-Match never matches):
            // compare the content itself, under the lock where the server has one.
            const Fetched now = fetch({});
            if (now.fault != NoFault) {
                result.fault = now.fault;
                result.status = now.status;
                return finish(result);
            }
            if (sha256(now.bytes) != startedHash) {
                result.outcome = Published::Conflict;
                result.current = now;
                return finish(result);
            }
            if (!now.version.etag.isEmpty() && !isWeak(now.version.etag))
                headers.append(qMakePair(QByteArray("If-Match"), QByteArray(now.version.etag)));
        }
        if (!token.isEmpty())
            headers.append(qMakePair(QByteArray("If"), QByteArray("(<" + token + ">)")));

        const QzResponse reply = d->request("PUT", d->path, headers, &body, LibraryRequestSeconds);
        result.status = reply.status;
        if (reply.status >= 200 && reply.status < 300) {
            result.outcome = Published::Done;
            result.fault = NoFault;
            const Version written = versionOf(reply);
            // Only a strong tag names exactly these bytes.
            if (!written.etag.isEmpty() && !isWeak(written.etag))
                result.version = written;
            return finish(result);
        }
        if (reply.status != 412) {
            result.fault = d->cancelled() ? Cancelled : faultOf(reply.status);
            if (result.fault == NoFault)
                result.fault = ServerFailed;
            return finish(result);
        }
        // The precondition failed: see what is there now.
        const Fetched now = fetch({});
        if (now.fault == NotFound && existed) {
            // Deleted by a colleague: theirs is "no library"; ours is offered as new.
            result.outcome = Published::Conflict;
            result.current = now;
            result.current.fault = NoFault;
            result.current.bytes.clear();
            return finish(result);
        }
        if (now.fault != NoFault) {
            result.fault = now.fault;
            result.status = now.status;
            return finish(result);
        }
        const bool sameContent = existed && sha256(now.bytes) == startedHash;
        if (!sameContent || attempt + 1 >= SameContentRetries) {
            result.outcome = Published::Conflict;
            result.current = now;
            return finish(result);
        }
        // Same content under a new tag (a weak tag of a file changed within the second, a
        // server that re-tags): write over it, held to the tag just seen.
        expected = now.version;
        if (isWeak(expected.etag) && !d->sleepUnlessCancelled(1100)) {
            result.fault = Cancelled;
            return finish(result);
        }
    }
}

TeamServerClient::Fault TeamServerClient::faultOf(int status)
{
    if ((status >= 200 && status < 300) || status == 304)
        return NoFault;
    switch (status) {
    case 401:
    case CURLE_LOGIN_DENIED:
        return Unauthorized;
    case 403:
        return Forbidden;
    case 404:
    case 410:
        return NotFound;
    case 423:
        return Busy;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return Offline;
    case CURLE_OPERATION_TIMEDOUT:
        return TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return Tls;
    case CURLE_FILESIZE_EXCEEDED:
        return TooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
        return Cancelled;
    case CURLE_URL_MALFORMAT:
        return BadAddress;
    // The scheme was checked before; this is an answer that is not HTTP (HTTP/0.9 garbage).
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
        return Garbled;
    default:
        break;
    }
    if (status >= 300 && status < 400)
        return Moved;
    return ServerFailed;
}

bool TeamServerClient::isPassing(Fault fault)
{
    switch (fault) {
    case Offline:
    case TimedOut:
    case Garbled:
    case ServerFailed:
    case Busy:
        return true;
    default:
        return false;
    }
}

QString TeamServerClient::faultText(Fault fault, int status)
{
    switch (fault) {
    case NoFault:
        return QString();
    case Offline:
        return QStringLiteral("连不上团队话术服务器（没有网络，或服务器没有开）");
    case TimedOut:
        return QStringLiteral("团队话术服务器没有及时回应");
    case Tls:
        return QStringLiteral("服务器的证书无法验证（TLS），连接已拒绝");
    case Unauthorized:
        return QStringLiteral("用户名或密码不对（401）");
    case Forbidden:
        return QStringLiteral("服务器不允许这个账号访问团队话术（403）");
    case NotFound:
        return QStringLiteral("服务器上没有这个团队话术文件（404）");
    case Moved:
        return QStringLiteral("团队话术文件已移到别处（%1），请填写新地址").arg(status);
    case TooLarge:
        return QStringLiteral("团队话术文件太大，已拒收");
    case Broken:
        return QStringLiteral("团队话术文件已损坏，无法读取");
    case Garbled:
        return QStringLiteral("服务器的回答无法识别");
    case ServerFailed:
        return QStringLiteral("团队话术服务器出错（%1）").arg(status);
    case Busy:
        return QStringLiteral("另一位同事正在发布团队话术，请稍后再试");
    case BadAddress:
        return QStringLiteral("团队话术地址无效");
    case Cancelled:
        return QStringLiteral("已取消");
    }
    return QString();
}
