#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <curl/curl.h>

#include <net/qznet.h>

#include "localhttpserver.h"
#include "testcert.h"
#include "testenv.h"

using Qz_Client::QzNet;
using Reply = LocalHttpServer::Reply;
using Request = LocalHttpServer::Request;

namespace {

// Runs a blocking client call on a thread of its own while this thread serves the peer.
template <typename Function> auto served(Function function)
{
    auto future = runOffThread(std::move(function));
    waitFor(future, 60000);
    return future.get();
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void trustCa(const QString& caFile)
{
    TestEnv::instance()->writeConfig(
        caFile.isEmpty() ? QString() : QStringLiteral("[net]\nca_file=%1\n").arg(caFile));
}

enum class CaSetting { None, ServerCa, OtherCa, MissingFile, NotPem };
// The system's CA bundle as the client finds it (SSL_CERT_FILE names it): the machine's own,
// none at all (a system without the package ca-certificates), or one that holds the
// server's authority.
enum class SystemBundle { Installed, Missing, HoldsServerCa };

} // namespace

Q_DECLARE_METATYPE(CaSetting)
Q_DECLARE_METATYPE(SystemBundle)
Q_DECLARE_METATYPE(LocalHttpServer::Reply)

class TestQzNet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void requestRoundTrip_data();
    void requestRoundTrip();
    void unsafeHeadersAreRefused();
    void answersOtherThanSuccess_data();
    void answersOtherThanSuccess();
    void timeoutGives28_data();
    void timeoutGives28();
    void refusedConnectionGivesCurlCode();
    void certificateTrust_data();
    void certificateTrust();
    void failureLogKeepsSecretsOut();
    void anyMethodWithBodyAndReplyHeaders_data();
    void anyMethodWithBodyAndReplyHeaders();
    void loginOnlyOverTlsOrToThisMachine();
    void cancelAndReplyLimit();
    void loopbackUrls_data();
    void loopbackUrls();

    void download_data();
    void download();
    void downloadRefusesWhatItCannotStore();
    void downloadProgress_data();
    void downloadProgress();

    void md5_data();
    void md5();

private:
    QTemporaryDir m_certDir;
    TestCert::Files m_serverCert;    // for localhost and 127.0.0.1
    TestCert::Files m_otherCert;     // another authority altogether
    TestCert::Files m_otherHostCert; // right kind of authority, wrong host name
    QByteArray m_certFileVariable;   // SSL_CERT_FILE as the test found it
    int m_missingBundles = 0;
};

void TestQzNet::initTestCase()
{
    QVERIFY(m_certDir.isValid());
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
    m_serverCert = TestCert::create(m_certDir.path(), QStringLiteral("server"));
    m_otherCert = TestCert::create(m_certDir.path(), QStringLiteral("other"));
    m_otherHostCert = TestCert::create(m_certDir.path(), QStringLiteral("otherhost"),
                                       {QStringLiteral("example.invalid")});
    QVERIFY(m_serverCert.isValid());
    QVERIFY(m_otherCert.isValid());
    QVERIFY(m_otherHostCert.isValid());
    m_certFileVariable = qgetenv("SSL_CERT_FILE");
}

void TestQzNet::init()
{
    trustCa(QString());
    if (m_certFileVariable.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", m_certFileVariable);
}

void TestQzNet::requestRoundTrip_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("post");
    QTest::newRow("http get") << false << false;
    QTest::newRow("http post") << false << true;
    QTest::newRow("https get") << true << false;
    QTest::newRow("https post") << true << true;
}

// Status, body, method, path, headers and the posted body all make the trip, and a second
// request on the same object is as complete as the first.
void TestQzNet::requestRoundTrip()
{
    QFETCH(bool, tls);
    QFETCH(bool, post);

    LocalHttpServer server;
    if (tls) {
        QVERIFY(server.startTls(m_serverCert.certificate, m_serverCert.privateKey));
        trustCa(m_serverCert.caCertificate);
    } else {
        QVERIFY(server.start());
    }
    server.setHandler([](const Request& request) {
        return Reply::make(200, "{\"seen\":\"" + request.method + " " + request.target + "\"}",
                           "application/json");
    });

    QzNet net(server.baseUrl().toStdString());
    net.appendHeader("Content-Type", "application/json");
    net.appendHeader("Authorization", "Bearer token-123");
    net.appendHeader("X-Empty", "");
    const std::string body = "{\"text\":\"\xe4\xb8\xad\xe6\x96\x87\",\"n\":1}";

    for (const QByteArray& target : {QByteArray("/product/check?x=1"), QByteArray("/second")}) {
        const QzResponse response = served([&] {
            return post ? net.post(target.toStdString(), body) : net.get(target.toStdString());
        });
        const QByteArray method = post ? "POST" : "GET";
        QCOMPARE(response.status, 200);
        QCOMPARE(QByteArray::fromStdString(response.body),
                 "{\"seen\":\"" + method + " " + target + "\"}");

        const Request request = server.lastRequest();
        QCOMPARE(request.method, method);
        QCOMPARE(request.target, target);
        QCOMPARE(request.tls, tls);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer token-123"));
        QVERIFY(request.hasHeader("X-Empty"));
        QCOMPARE(request.header("X-Empty"), QByteArray());
        QCOMPARE(request.body, post ? QByteArray::fromStdString(body) : QByteArray());
    }
    QCOMPARE(server.requestCount(), 2);
}

void TestQzNet::unsafeHeadersAreRefused()
{
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([](const Request&) { return Reply::make(200, "ok"); });

    QzNet net(server.baseUrl().toStdString());
    net.appendHeader("X-Split", "a\r\nX-Injected: 1");
    net.appendHeader("X-Bad\nName", "b");
    net.appendHeader("X-Good", "c");
    const QzResponse response = served([&] { return net.get("/"); });

    QCOMPARE(response.status, 200);
    const Request request = server.lastRequest();
    QVERIFY(!request.hasHeader("X-Split"));
    QVERIFY(!request.hasHeader("X-Injected"));
    QVERIFY(!request.hasHeader("X-Bad"));
    QCOMPARE(request.header("X-Good"), QByteArray("c"));
}

void TestQzNet::answersOtherThanSuccess_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("404") << 404 << QByteArray("no such path");
    QTest::newRow("500 with json") << 500 << QByteArray("{\"code\":-1,\"msg\":\"boom\"}");
    QTest::newRow("201") << 201 << QByteArray("created");
    QTest::newRow("204 empty") << 204 << QByteArray();
    QTest::newRow("302 not followed") << 302 << QByteArray("moved");
}

void TestQzNet::answersOtherThanSuccess()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([&](const Request& request) {
        Reply reply = Reply::make(status, body);
        if (request.path() == "/elsewhere")
            return Reply::make(200, "followed");
        if (status == 302)
            reply.addHeader("Location", "/elsewhere");
        return reply;
    });

    QzNet net(server.baseUrl().toStdString());
    const QzResponse response = served([&] { return net.post("/api", "{}"); });
    QCOMPARE(response.status, status);
    QCOMPARE(QByteArray::fromStdString(response.body), body);
    QCOMPARE(server.requestCount(), 1);
}

void TestQzNet::timeoutGives28_data()
{
    QTest::addColumn<Reply>("reply");
    Reply silent;
    silent.noAnswer = true;
    QTest::newRow("no answer") << silent;
    Reply late = Reply::make(200, "too late");
    late.delayMs = 5000;
    QTest::newRow("answer after the time-out") << late;
    // A status line alone is no answer: the body never completes.
    Reply stalled = Reply::make(200, QByteArray(1000, 'x'));
    stalled.stallAfterBytes = 10;
    QTest::newRow("body stalls") << stalled;
}

void TestQzNet::timeoutGives28()
{
    QFETCH(Reply, reply);

    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([&](const Request&) { return reply; });

    QzNet net(server.baseUrl().toStdString());
    net.setTimeout(1);
    const QzResponse response = served([&] { return net.get("/poll"); });
    QCOMPARE(response.status, static_cast<int>(CURLE_OPERATION_TIMEDOUT));
    QCOMPARE(response.status, 28);
    QVERIFY(response.body.empty());
    QCOMPARE(server.requestCount(), 1);
}

void TestQzNet::refusedConnectionGivesCurlCode()
{
    // A port that was free a moment ago and has nobody listening now.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QzNet net("http://127.0.0.1:" + std::to_string(port));
    const QzResponse response = net.get("/");
    QCOMPARE(response.status, static_cast<int>(CURLE_COULDNT_CONNECT));
    QVERIFY(response.body.empty());
}

void TestQzNet::certificateTrust_data()
{
    QTest::addColumn<CaSetting>("ca");
    QTest::addColumn<bool>("wrongHost");
    QTest::addColumn<bool>("askToSwitchOff");
    QTest::addColumn<SystemBundle>("bundle");
    QTest::addColumn<int>("status");

    const int untrusted = CURLE_PEER_FAILED_VERIFICATION;
    const int noBundle = CURLE_SSL_CACERT_BADFILE;
    const SystemBundle installed = SystemBundle::Installed;
    const SystemBundle missing = SystemBundle::Missing;
    QTest::newRow("no CA configured")
        << CaSetting::None << false << false << installed << untrusted;
    QTest::newRow("another CA configured")
        << CaSetting::OtherCa << false << false << installed << untrusted;
    QTest::newRow("CA file missing")
        << CaSetting::MissingFile << false << false << installed << untrusted;
    QTest::newRow("CA file not PEM")
        << CaSetting::NotPem << false << false << installed << untrusted;
    QTest::newRow("switching checks off is refused")
        << CaSetting::None << false << true << installed << untrusted;
    QTest::newRow("certificate for another host")
        << CaSetting::ServerCa << true << false << installed << untrusted;
    QTest::newRow("host check cannot be switched off")
        << CaSetting::ServerCa << true << true << installed << untrusted;
    QTest::newRow("server's CA configured")
        << CaSetting::ServerCa << false << false << installed << 200;
    QTest::newRow("server's CA, checks asked off")
        << CaSetting::ServerCa << false << true << installed << 200;
    // A system without a CA bundle: the configured authority is all there is to trust.
    QTest::newRow("server's CA, no system bundle")
        << CaSetting::ServerCa << false << false << missing << 200;
    QTest::newRow("another CA, no system bundle")
        << CaSetting::OtherCa << false << false << missing << untrusted;
    QTest::newRow("server's CA for another host, no system bundle")
        << CaSetting::ServerCa << true << false << missing << untrusted;
    QTest::newRow("no CA, no system bundle")
        << CaSetting::None << false << false << missing << noBundle;
    QTest::newRow("CA file not PEM, no system bundle")
        << CaSetting::NotPem << false << false << missing << noBundle;
    QTest::newRow("system bundle holds the server's CA")
        << CaSetting::None << false << false << SystemBundle::HoldsServerCa << 200;
}

void TestQzNet::certificateTrust()
{
    QFETCH(CaSetting, ca);
    QFETCH(bool, wrongHost);
    QFETCH(bool, askToSwitchOff);
    QFETCH(SystemBundle, bundle);
    QFETCH(int, status);

    const TestCert::Files& cert = wrongHost ? m_otherHostCert : m_serverCert;
    LocalHttpServer server;
    QVERIFY(server.startTls(cert.certificate, cert.privateKey));
    server.setHandler([](const Request&) { return Reply::make(200, "secret answer"); });

    const QString notPem = QDir(m_certDir.path()).filePath(QStringLiteral("not-a-cert.pem"));
    writeFile(notPem, "just some text\n");
    switch (ca) {
    case CaSetting::None:
        trustCa(QString());
        break;
    case CaSetting::ServerCa:
        trustCa(cert.caCertificate);
        break;
    case CaSetting::OtherCa:
        trustCa(m_otherCert.caCertificate);
        break;
    case CaSetting::MissingFile:
        trustCa(m_certDir.filePath(QStringLiteral("absent.pem")));
        break;
    case CaSetting::NotPem:
        trustCa(notPem);
        break;
    }
    // A path of its own for each missing bundle: the client says once per path what a
    // missing bundle means.
    const QString missingBundle =
        m_certDir.filePath(QStringLiteral("no-bundle-%1.pem").arg(++m_missingBundles));
    switch (bundle) {
    case SystemBundle::Installed:
        break;
    case SystemBundle::Missing:
        qputenv("SSL_CERT_FILE", QFile::encodeName(missingBundle));
        break;
    case SystemBundle::HoldsServerCa:
        qputenv("SSL_CERT_FILE", QFile::encodeName(cert.caCertificate));
        break;
    }

    QzNet net(server.baseUrl().toStdString());
    if (askToSwitchOff) {
        net.setVerifyPeer(false);
        net.setVerifyHost(false);
    }
    const QzResponse response = served([&] { return net.get("/user/info"); });
    QCOMPARE(response.status, status);
    if (status == 200) {
        QCOMPARE(QByteArray::fromStdString(response.body), QByteArray("secret answer"));
        QCOMPARE(server.requestCount(), 1);
    } else {
        // Nothing was sent over a connection that failed its checks.
        QVERIFY(response.body.empty());
        QCOMPARE(server.requestCount(), 0);
    }
    if (bundle == SystemBundle::Missing) {
        // The log tells why: the bundle named, and what is trusted without it.
        const QByteArray log = readFile(QDir(TestEnv::instance()->home()).filePath("polyvane.log"));
        const QByteArray named = QFile::encodeName(missingBundle) + " is missing";
        QVERIFY2(log.contains(named), log.constData());
        QVERIFY(log.contains(ca == CaSetting::ServerCa || ca == CaSetting::OtherCa
                                 ? "checked against the CA file of net/ca_file only"
                                 : "no HTTPS peer can be verified"));
    }
}

// The log names what failed but carries neither the token nor a ticket in the query.
void TestQzNet::failureLogKeepsSecretsOut()
{
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([](const Request&) { return Reply::make(403, "denied token-xyz"); });

    QzNet net(server.baseUrl().toStdString());
    net.appendHeader("Authorization", "Bearer token-xyz");
    const QzResponse response =
        served([&] { return net.post("/product/addFeedBack?ticket=ticket-abc", "token-xyz"); });
    QCOMPARE(response.status, 403);

    const QByteArray log = readFile(QDir(TestEnv::instance()->home()).filePath("polyvane.log"));
    QVERIFY2(log.contains("/product/addFeedBack"), log.constData());
    QVERIFY(log.contains("403"));
    QVERIFY(!log.contains("token-xyz"));
    QVERIFY(!log.contains("ticket-abc"));
}

void TestQzNet::anyMethodWithBodyAndReplyHeaders_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("{\"a\":1}") << false;
    QTest::newRow("PUT from a file") << QByteArray("PUT") << randomBytes(300000) << true;
    QTest::newRow("PROPFIND") << QByteArray("PROPFIND") << QByteArray("<d:propfind/>") << false;
    QTest::newRow("LOCK from a file") << QByteArray("LOCK") << QByteArray("<lockinfo/>") << true;
    QTest::newRow("OPTIONS") << QByteArray("OPTIONS") << QByteArray() << false;
    QTest::newRow("HEAD") << QByteArray("HEAD") << QByteArray() << false;
    QTest::newRow("GET") << QByteArray("GET") << QByteArray() << false;
}

// The method, the body and the headers arrive as given; the reply's headers come back, and a
// 3xx is the caller's to see, not followed.
void TestQzNet::anyMethodWithBodyAndReplyHeaders()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(bool, fromFile);

    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([&](const Request& request) {
        if (request.path() == "/moved") {
            Reply reply = Reply::make(301, "moved");
            reply.addHeader("Location", "/elsewhere");
            return reply;
        }
        Reply reply = Reply::make(207, method == "HEAD" ? QByteArray() : QByteArray("answer"));
        reply.addHeader("ETag", "\"v-1\"");
        reply.addHeader("DAV", "1");
        reply.addHeader("dav", "2");
        return reply;
    });
    const QString file = m_certDir.filePath(QStringLiteral("body.bin"));
    writeFile(file, body);

    QzNet net(server.baseUrl().toStdString());
    net.appendHeader("Depth", "0");
    const std::string text = body.toStdString();
    const QzResponse response = served([&] {
        if (fromFile)
            return net.sendFile(method.toStdString(), "/lib.json", file.toStdString());
        return net.send(method.toStdString(), "/lib.json", body.isEmpty() ? nullptr : &text);
    });
    QCOMPARE(response.status, 207);
    QCOMPARE(response.header("etag"), std::string("\"v-1\""));
    QCOMPARE(response.header("DAV"), std::string("1"));
    QCOMPARE(response.header("X-None"), std::string());
    QCOMPARE(QByteArray::fromStdString(response.body),
             method == "HEAD" ? QByteArray() : QByteArray("answer"));
    const Request request = server.lastRequest();
    QCOMPARE(request.method, method);
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("Depth"), QByteArray("0"));

    // Headers can be dropped between requests; a redirect is shown, not taken.
    net.clearHeaders();
    const QzResponse moved = served([&] { return net.send("GET", "/moved"); });
    QCOMPARE(moved.status, 301);
    QCOMPARE(moved.header("Location"), std::string("/elsewhere"));
    QVERIFY(!server.lastRequest().hasHeader("Depth"));
    QCOMPARE(server.requestCount(), 2);

    // A file that cannot be read sends nothing.
    const QzResponse unread =
        net.sendFile("PUT", "/lib.json", m_certDir.filePath(QStringLiteral("none")).toStdString());
    QCOMPARE(unread.status, static_cast<int>(CURLE_READ_ERROR));
    QCOMPARE(server.requestCount(), 2);
}

// A login crosses the network only inside TLS (or stays on this machine); a Basic server gets
// it up front once it has asked for it.
void TestQzNet::loginOnlyOverTlsOrToThisMachine()
{
    QzNet away("http://example.invalid");
    away.setLogin("alice", "pw-123");
    QCOMPARE(away.get("/t.json").status, static_cast<int>(CURLE_LOGIN_DENIED));

    for (const bool tls : {false, true}) {
        LocalHttpServer server;
        if (tls) {
            QVERIFY(server.startTls(m_serverCert.certificate, m_serverCert.privateKey));
            trustCa(m_serverCert.caCertificate);
        } else {
            QVERIFY(server.start());
        }
        const QByteArray expected = "Basic " + QByteArray("alice:pw-123").toBase64();
        server.setHandler([&](const Request& request) {
            if (request.header("Authorization") != expected) {
                Reply reply = Reply::make(401, "login");
                reply.addHeader("WWW-Authenticate", "Basic realm=\"team\"");
                return reply;
            }
            return Reply::make(200, "in");
        });
        QzNet net(server.baseUrl().toStdString());
        net.setLogin("alice", "pw-123");
        QCOMPARE(served([&] { return net.get("/t.json"); }).status, 200);
        QCOMPARE(server.requestCount(), 2); // asked, then answered
        QCOMPARE(served([&] { return net.get("/t.json"); }).status, 200);
        QCOMPARE(server.requestCount(), 3); // sent up front
    }
    const QByteArray log = readFile(QDir(TestEnv::instance()->home()).filePath("polyvane.log"));
    QVERIFY(!log.contains("pw-123"));
}

void TestQzNet::cancelAndReplyLimit()
{
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([](const Request& request) {
        if (request.path() == "/big")
            return Reply::make(200, QByteArray(5000, 'x'));
        Reply silent;
        silent.noAnswer = true;
        return silent;
    });
    QzNet net(server.baseUrl().toStdString());
    net.setMaxReplyBytes(4096);
    QCOMPARE(served([&] { return net.get("/big"); }).status,
             static_cast<int>(CURLE_FILESIZE_EXCEEDED));
    net.setMaxReplyBytes(5000);
    QCOMPARE(served([&] { return net.get("/big"); }).status, 200);

    // The flag ends a request the server never answers, long before its time-out.
    std::atomic<bool> cancel{false};
    net.setCancelFlag(&cancel);
    QElapsedTimer timer;
    timer.start();
    auto future = runOffThread([&] { return net.get("/silent"); });
    QTRY_COMPARE(server.requestCount(), 3);
    cancel = true;
    QVERIFY(waitFor(future, 10000));
    QCOMPARE(future.get().status, static_cast<int>(CURLE_ABORTED_BY_CALLBACK));
    QVERIFY(timer.elapsed() < 10000);
    // Still set: the next request is not even sent.
    QCOMPARE(net.get("/silent").status, static_cast<int>(CURLE_ABORTED_BY_CALLBACK));
    QCOMPARE(server.requestCount(), 3);
}

void TestQzNet::loopbackUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << "http://127.0.0.1:8080/x" << true;
    QTest::newRow("127.1.2.3") << "http://127.1.2.3/x" << true;
    QTest::newRow("localhost") << "http://LocalHost/x" << true;
    QTest::newRow("::1") << "http://[::1]:99/x" << true;
    QTest::newRow("a name starting with 127.") << "http://127.0.0.1.example.com/x" << false;
    QTest::newRow("a name with 127. and letters") << "http://127.a.b.c/x" << false;
    QTest::newRow("a private address") << "http://10.0.0.1/x" << false;
    QTest::newRow("localhost as a subdomain") << "http://localhost.example.com/x" << false;
    QTest::newRow("not a url") << "nothing" << false;
}

void TestQzNet::loopbackUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, loopback);
    QCOMPARE(QzNet::isLoopbackUrl(url.toStdString()), loopback);
}

void TestQzNet::download_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("closeAfter");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("ok");

    const QByteArray file = "/avatar/big.jpg";
    const QByteArray moved = "/avatar/moved";
    const auto row = [](const char* name, bool tls, const QByteArray& path, bool follow, int status,
                        qint64 closeAfter, qint64 limit, bool existing, bool ok) {
        QTest::newRow(name) << tls << path << follow << status << closeAfter << limit << existing
                            << ok;
    };
    // clang-format off
    //  name                     tls    path   follow status close limit existing ok
    row("complete",              false, file,  true,  200,   -1,   0,    false,   true);
    row("complete over https",   true,  file,  true,  200,   -1,   0,    false,   true);
    row("replaces old file",     false, file,  true,  200,   -1,   0,    true,    true);
    row("redirect followed",     false, moved, true,  200,   -1,   0,    false,   true);
    row("within the limit",      false, file,  true,  200,   -1,   1,    false,   true);
    row("404",                   false, file,  true,  404,   -1,   0,    false,   false);
    row("404 keeps old file",    false, file,  true,  404,   -1,   0,    true,    false);
    row("closed mid-body",       false, file,  true,  200,   5000, 0,    false,   false);
    row("closed mid-body, tls",  true,  file,  true,  200,   5000, 0,    false,   false);
    row("closed, keeps old",     false, file,  true,  200,   5000, 0,    true,    false);
    row("redirect not followed", false, moved, false, 200,   -1,   0,    false,   false);
    row("larger than the limit", false, file,  true,  200,   -1,   -1,   false,   false);
    // clang-format on
}

// The destination holds either the complete new file or what it held before; no partial
// file and no temporary file is ever left in the folder.
void TestQzNet::download()
{
    QFETCH(bool, tls);
    QFETCH(QByteArray, path);
    QFETCH(bool, follow);
    QFETCH(int, status);
    QFETCH(qint64, closeAfter);
    QFETCH(qint64, limit);
    QFETCH(bool, existing);
    QFETCH(bool, ok);

    const QByteArray content = randomBytes(300 * 1024);
    LocalHttpServer server;
    if (tls) {
        QVERIFY(server.startTls(m_serverCert.certificate, m_serverCert.privateKey));
        trustCa(m_serverCert.caCertificate);
    } else {
        QVERIFY(server.start());
    }
    server.setHandler([&](const Request& request) {
        if (request.path() == "/avatar/moved") {
            Reply reply = Reply::make(302, "see elsewhere");
            reply.addHeader("Location", "/avatar/big.jpg");
            return reply;
        }
        Reply reply =
            Reply::make(status, status == 200 ? content : QByteArray("not found"), "image/jpeg");
        reply.closeAfterBytes = closeAfter;
        return reply;
    });
    // Limits in the table: 1 for "just the size", -1 for "one byte short".
    const qint64 sizeLimit = limit == 0 ? 0 : content.size() + (limit > 0 ? 0 : -1);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString destination = folder.filePath(QStringLiteral("avatar.jpg"));
    if (existing)
        writeFile(destination, "old picture");

    const std::string url = (server.baseUrl() + QString::fromLatin1(path)).toStdString();
    const bool result = served([&] {
        return QzNet::downLoad(url, destination.toStdString(), follow, sizeLimit, nullptr, nullptr);
    });
    QCOMPARE(result, ok);

    const QStringList left =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (ok || existing) {
        QCOMPARE(left, QStringList{QStringLiteral("avatar.jpg")});
        QCOMPARE(readFile(destination), ok ? content : QByteArray("old picture"));
    } else {
        QCOMPARE(left, QStringList());
    }
}

void TestQzNet::downloadRefusesWhatItCannotStore()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("local.txt"));
    writeFile(source, "a local file");
    const QString destination = folder.filePath(QStringLiteral("copy.txt"));

    // Only http and https: a URL from outside must not read local files.
    const std::string fileUrl = QUrl::fromLocalFile(source).toString().toStdString();
    QVERIFY(!QzNet::downLoad(fileUrl, destination.toStdString(), true, 0, nullptr, nullptr));
    QVERIFY(!QFile::exists(destination));

    QVERIFY(!QzNet::downLoad("", destination.toStdString(), true, 0, nullptr, nullptr));
    QVERIFY(!QzNet::downLoad("http://127.0.0.1:1/x", "", true, 0, nullptr, nullptr));

    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([](const Request&) { return Reply::make(200, "data"); });
    const std::string url = (server.baseUrl() + QStringLiteral("/f")).toStdString();
    const std::string inMissingFolder =
        folder.filePath(QStringLiteral("no/such/dir/f")).toStdString();
    QVERIFY(
        !served([&] { return QzNet::downLoad(url, inMissingFolder, true, 0, nullptr, nullptr); }));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("local.txt")});
}

void TestQzNet::downloadProgress_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("runs to the end") << false;
    QTest::newRow("cancelled by the caller") << true;
}

void TestQzNet::downloadProgress()
{
    QFETCH(bool, cancel);

    const QByteArray content = randomBytes(256 * 1024);
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([&](const Request&) { return Reply::make(200, content); });

    struct Seen
    {
        bool cancel = false;
        int calls = 0;
        std::int64_t total = 0;
        std::int64_t done = 0;
    } seen;
    seen.cancel = cancel;
    const Qz_Client::ProgressFunction progress = [](void* context, std::int64_t total,
                                                    std::int64_t done) {
        auto* s = static_cast<Seen*>(context);
        ++s->calls;
        s->total = std::max(s->total, total);
        s->done = std::max(s->done, done);
        return s->cancel && done > 0 ? 1 : 0;
    };

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString destination = folder.filePath(QStringLiteral("file.bin"));
    const std::string url = (server.baseUrl() + QStringLiteral("/file.bin")).toStdString();
    const bool result = served(
        [&] { return QzNet::downLoad(url, destination.toStdString(), true, 0, progress, &seen); });

    QCOMPARE(result, !cancel);
    QVERIFY(seen.calls > 0);
    if (cancel) {
        QVERIFY(seen.done > 0);
        QVERIFY(
            QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    } else {
        QCOMPARE(seen.total, std::int64_t(content.size()));
        QCOMPARE(seen.done, std::int64_t(content.size()));
        QCOMPARE(readFile(destination), content);
    }
}

void TestQzNet::md5_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("empty") << QByteArray() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("message digest")
        << QByteArray("message digest") << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
    const QByteArray binary("a\0b\xff\x80 \xe4\xb8\xad", 9);
    QTest::newRow("binary and NUL")
        << binary << QCryptographicHash::hash(binary, QCryptographicHash::Md5).toHex();
}

void TestQzNet::md5()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, digest);
    QCOMPARE(QByteArray::fromStdString(qz_crypt::MD5::md5Data(text.toStdString())), digest);
}

POLYVANE_TEST_MAIN_CORE(TestQzNet)
#include "tst_qznet.moc"
