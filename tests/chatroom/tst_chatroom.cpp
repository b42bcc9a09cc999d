#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <json/reader.h>
#include <json/writer.h>

#include <bg/bridge.h>
#include <bg/services.h>

#include "guiwatchdog.h"
#include "localhttpserver.h"
#include "login/chatroom.h"
#include "login/uicallback.h"
#include "login/websockclient.h"
#include "testcert.h"
#include "testenv.h"

#include <memory>

namespace {

// JSON texts are recorded in compact form, so the calls compare independently of layout.
QString compact(const std::string& json)
{
    Json::Value value;
    if (!Json::Reader().parse(json, value, false))
        return QStringLiteral("<not json: %1>").arg(QString::fromStdString(json));
    std::string text = Json::FastWriter().write(value);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return QString::fromStdString(text);
}

QString s(const std::string& text)
{
    return QString::fromStdString(text);
}

// Records every notice of the room as one line.
class RecordingCallback : public cr::UICallback
{
public:
    QStringList calls;

    void onConnected() override { calls << "onConnected"; }
    void onDisconnected() override { calls << "onDisconnected"; }
    void onClosed() override { calls << "onClosed"; }
    void onConnectionLost(bool lost) override
    {
        calls << QStringLiteral("onConnectionLost(%1)").arg(lost);
    }
    void onSelfID(const std::string& id, const std::string& handle) override
    {
        calls << QStringLiteral("onSelfID(%1,%2)").arg(s(id), s(handle));
    }
    void onPeers(const std::string& peers, bool shutupAll) override
    {
        calls << QStringLiteral("onPeers(%1,%2)").arg(compact(peers)).arg(shutupAll);
    }
    void onPeerOnline(const std::string& peer, const std::string& handle, std::int64_t time,
                      const std::string& change) override
    {
        calls << QStringLiteral("onPeerOnline(%1,%2,%3,%4)")
                     .arg(s(peer), s(handle))
                     .arg(time)
                     .arg(compact(change));
    }
    void onPeerOffline(const std::string& peer, const std::string& handle, std::int64_t time,
                       const std::string& change) override
    {
        calls << QStringLiteral("onPeerOffline(%1,%2,%3,%4)")
                     .arg(s(peer), s(handle))
                     .arg(time)
                     .arg(compact(change));
    }
    void onMessage(const std::string& peer, const std::string& handle, const std::string& text,
                   std::int64_t time, bool flag) override
    {
        calls << QStringLiteral("onMessage(%1,%2,%3,%4,%5)")
                     .arg(s(peer), s(handle), s(text))
                     .arg(time)
                     .arg(flag);
    }
    void onMessageAlt(const std::string& peer, const std::string& handle, const std::string& text,
                      std::int64_t time) override
    {
        calls << QStringLiteral("onMessageAlt(%1,%2,%3,%4)")
                     .arg(s(peer), s(handle), s(text))
                     .arg(time);
    }
    void onAfterMessage1() override { calls << "after1"; }
    void onAfterMessage2() override { calls << "after2"; }
    void onAfterMessage3() override { calls << "after3"; }
};

// A chat room's web-socket side on 127.0.0.1: keeps the accepted sockets, the handshake
// requests and the text messages they sent.
class RoomServer : public QObject
{
public:
    QWebSocketServer server{QStringLiteral("room"), QWebSocketServer::NonSecureMode};
    QList<QWebSocket*> sockets;
    QList<QNetworkRequest> requests;
    QStringList received;

    RoomServer()
    {
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* socket = server.nextPendingConnection()) {
                socket->setParent(this);
                sockets << socket;
                requests << socket->request();
                connect(socket, &QWebSocket::textMessageReceived, this,
                        [this](const QString& text) { received << text; });
            }
        });
        server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return server.serverUrl().toString(QUrl::StripTrailingSlash); }
};

// A peer that completes the web-socket handshake itself and then reads frames without ever
// answering them, unlike QWebSocket, which answers every ping on its own.
class SilentPeer : public QTcpServer
{
public:
    QByteArray handshake;
    int pings = 0;
    bool closed = false;
    QElapsedTimer sinceUpgrade;
    qint64 firstPingAfterMs = -1;

    QPointer<QTcpSocket> peer;

    // Writes bytes as they stand: server frames, well-formed or not.
    void sendRaw(const QByteArray& bytes)
    {
        if (peer)
            peer->write(bytes);
    }
    // One unmasked server text frame.
    static QByteArray textFrame(const QByteArray& text)
    {
        return frameHeader(0x81, quint64(text.size())) + text;
    }
    static QByteArray frameHeader(quint8 first, quint64 length)
    {
        QByteArray header(1, char(first));
        if (length < 126) {
            header += char(length);
        } else if (length < 65536) {
            header += char(126);
            header += char(length >> 8);
            header += char(length & 0xFF);
        } else {
            header += char(127);
            for (int shift = 56; shift >= 0; shift -= 8)
                header += char((length >> shift) & 0xFF);
        }
        return header;
    }

    SilentPeer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            socket->setParent(this);
            peer = socket;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(serverPort()); }

private:
    QByteArray m_buffer;
    bool m_upgraded = false;

    void read(QTcpSocket* socket)
    {
        m_buffer += socket->readAll();
        if (!m_upgraded) {
            const int end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            handshake = m_buffer.left(end);
            m_buffer.remove(0, end + 4);
            QByteArray key;
            for (const QByteArray& line : handshake.split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(18).trimmed();
            }
            const QByteArray accept =
                QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                         QCryptographicHash::Sha1)
                    .toBase64();
            socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                          "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                          accept + "\r\n\r\n");
            m_upgraded = true;
            sinceUpgrade.start();
        }
        // Client frames are masked; only their opcodes matter here.
        while (m_buffer.size() >= 2) {
            const int opcode = quint8(m_buffer[0]) & 0x0F;
            qint64 length = quint8(m_buffer[1]) & 0x7F;
            int header = 2;
            if (length == 126) {
                if (m_buffer.size() < 4)
                    return;
                length = (quint8(m_buffer[2]) << 8) | quint8(m_buffer[3]);
                header = 4;
            } else if (length == 127) {
                return; // nothing this client sends is that long
            }
            if (quint8(m_buffer[1]) & 0x80)
                header += 4;
            if (m_buffer.size() < header + length)
                return;
            m_buffer.remove(0, int(header + length));
            if (opcode == 0x9) {
                if (pings++ == 0)
                    firstPingAfterMs = sinceUpgrade.elapsed();
            }
        }
    }
};

QByteArray readLog()
{
    QFile file(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("polyvane.log")));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

const QString Sentinel = QStringLiteral("onSelfID(end,end)");

} // namespace

class TestChatRoom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void joinRoom_data();
    void joinRoom();
    void joinRoomRefusedConnection();
    void joinRoomChecksCertificate_data();
    void joinRoomChecksCertificate();
    void secureSocketChecksCertificate_data();
    void secureSocketChecksCertificate();
    void cookieName_data();
    void cookieName();
    void connectGreetsWithCookieAndToken();
    void messages_data();
    void messages();
    void secretsStayOutOfTheLog_data();
    void secretsStayOutOfTheLog();
    void closing_data();
    void closing();
    void hostileRoom_data();
    void hostileRoom();
    void keepAlive();
    void startPingBounds_data();
    void startPingBounds();
    void sendWithoutSocket();
    void deletingTheRoomIsSilent();

private:
    QTemporaryDir m_certDir;
    TestCert::Files m_cert;      // for 127.0.0.1
    TestCert::Files m_otherHost; // same kind of authority, for another host only

    // Connects a room to `server` and waits until the greeting arrived there.
    bool connectTo(cr::ChatRoom& room, RoomServer& server, RecordingCallback& callback);
};

void TestChatRoom::initTestCase()
{
    QVERIFY(bg::CD && bg::CD->log && bg::CD->values && bg::CD->store);
    bg::CD->log->setLevel(bg::LevelDebug);
    m_cert = TestCert::create(m_certDir.path(), QStringLiteral("room"));
    m_otherHost =
        TestCert::create(m_certDir.path(), QStringLiteral("other"), {QStringLiteral("other.test")});
    QVERIFY(m_cert.isValid() && m_otherHost.isValid());
}

void TestChatRoom::init()
{
    bg::CD->store->remove("SessionCookie");
    TestEnv::instance()->writeConfig(QStringLiteral("[vendor]\nsite=www.site.test\n"));
}

bool TestChatRoom::connectTo(cr::ChatRoom& room, RoomServer& server, RecordingCallback& callback)
{
    bg::CD->values->set("chatHostWSS", bg::Value(server.url().toStdString()));
    room.connect("r1", "tok1", 100, "vipClient", false);
    return QTest::qWaitFor([&] { return server.received.size() == 1; }, 10000) &&
           callback.calls == QStringList({"onConnected", "onConnectionLost(0)"});
}

void TestChatRoom::joinRoom_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("error");

    QTest::newRow("joined") << 200 << QByteArray(R"({"error":"","data":{"token":"sekrit\/77"}})")
                            << true << "sekrit/77"
                            << "";
    QTest::newRow("no error member")
        << 200 << QByteArray(R"({"data":{"token":"t2"}})") << true << "t2"
        << "";
    QTest::newRow("service error keeps token")
        << 200 << QByteArray(R"({"error":"密码错误","data":{"token":"t3"}})") << false
        << "untouched"
        << "密码错误";
    QTest::newRow("not json") << 200 << QByteArray("<html>oops</html>") << false << "untouched"
                              << "json parser error";
    QTest::newRow("json but no object") << 200 << QByteArray("[1,2]") << false << "untouched"
                                        << "---- unknow error";
    QTest::newRow("error of the wrong kind")
        << 200 << QByteArray(R"({"error":{"x":1}})") << false << "untouched"
        << "---- unknow error";
    QTest::newRow("room not found")
        << 404 << QByteArray("<!DOCTYPE html><html><body>Room not found</body></html>") << false
        << "untouched"
        << "Room not exist";
    const QByteArray page("<!DOCTYPE html><html><body>Gone fishing</body></html>");
    QTest::newRow("other html page") << 404 << page << false << "untouched"
                                     << "errCode=404,  err=" + QString::fromUtf8(page);
    QTest::newRow("not found text without html")
        << 404 << QByteArray("Room not found") << false << "untouched"
        << "errCode=404,  err=Room not found";
    QTest::newRow("server error") << 500 << QByteArray("boom") << false << "untouched"
                                  << "errCode=500,  err=boom";
}

void TestChatRoom::joinRoom()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, token);
    QFETCH(QString, error);

    LocalHttpServer http;
    QVERIFY(http.start());
    http.setHandler([&](const LocalHttpServer::Request&) {
        return LocalHttpServer::Reply::make(status, body, "text/html; charset=utf-8");
    });
    bg::CD->values->set("chatHost", bg::Value(http.baseUrl().toStdString()));

    RecordingCallback callback;
    cr::ChatRoom room(&callback);
    std::string gotToken = "untouched";
    std::string gotError;
    auto result =
        runOffThread([&] { return room.joinRoom("room 7/x", 100, "pw\"1", gotToken, gotError); });
    QVERIFY(waitFor(result));
    QCOMPARE(result.get(), ok);
    QCOMPARE(s(gotToken), token);
    QCOMPARE(s(gotError), error);

    QCOMPARE(http.requestCount(), 1);
    const LocalHttpServer::Request request = http.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    // The room id stays one path segment.
    QCOMPARE(request.path(), QByteArray("/r/room%207%2Fx/login"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    Json::Value sent;
    QVERIFY(Json::Reader().parse(request.body.toStdString(), sent, false));
    QCOMPARE(sent.size(), 2u);
    QCOMPARE(s(sent["password"].asString()), QStringLiteral("pw\"1"));
    QVERIFY(sent["user_id"].isInt());
    QCOMPARE(sent["user_id"].asInt(), 100);

    if (ok) {
        const QByteArray log = readLog();
        QVERIFY(log.contains("[joinRoom]--- resp = "));
        QVERIFY(!log.contains(token.toUtf8()));
        QVERIFY(!log.contains("sekrit"));
    }
    QVERIFY(!readLog().contains("pw\\\"1"));
}

void TestChatRoom::joinRoomRefusedConnection()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    bg::CD->values->set("chatHost",
                        bg::Value(QStringLiteral("http://127.0.0.1:%1").arg(port).toStdString()));

    RecordingCallback callback;
    cr::ChatRoom room(&callback);
    std::string token = "untouched";
    std::string error;
    QVERIFY(!room.joinRoom("r", 100, "p", token, error));
    QCOMPARE(token, std::string("untouched"));
    QVERIFY2(s(error).startsWith("errCode="), error.c_str());
    QVERIFY(!s(error).startsWith("errCode=200"));
}

void TestChatRoom::joinRoomChecksCertificate_data()
{
    QTest::addColumn<bool>("trustAuthority");
    QTest::addColumn<bool>("rightHost");
    QTest::addColumn<bool>("ok");

    QTest::newRow("trusted") << true << true << true;
    QTest::newRow("unknown authority") << false << true << false;
    QTest::newRow("other host") << true << false << false;
}

void TestChatRoom::joinRoomChecksCertificate()
{
    QFETCH(bool, trustAuthority);
    QFETCH(bool, rightHost);
    QFETCH(bool, ok);

    const TestCert::Files& cert = rightHost ? m_cert : m_otherHost;
    if (trustAuthority)
        TestEnv::instance()->writeConfig(
            QStringLiteral("[net]\nca_file=%1\n").arg(cert.caCertificate));
    LocalHttpServer https;
    QVERIFY(https.startTls(cert.certificate, cert.privateKey));
    https.setHandler([](const LocalHttpServer::Request&) {
        return LocalHttpServer::Reply::make(200, R"({"data":{"token":"t"}})", "application/json");
    });
    bg::CD->values->set("chatHost", bg::Value(https.baseUrl().toStdString()));

    RecordingCallback callback;
    cr::ChatRoom room(&callback);
    std::string token;
    std::string error;
    auto result = runOffThread([&] { return room.joinRoom("r", 100, "pw", token, error); });
    QVERIFY(waitFor(result));
    QCOMPARE(result.get(), ok);
    // The room password never reaches a server that failed the check.
    QCOMPARE(https.requestCount(), ok ? 1 : 0);
    if (!ok)
        QVERIFY2(s(error).startsWith("errCode="), error.c_str());
}

void TestChatRoom::secureSocketChecksCertificate_data()
{
    QTest::addColumn<bool>("trustAuthority");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("trusted") << true << QStringList{"onConnected", "onConnectionLost(0)"};
    QTest::newRow("unknown authority")
        << false << QStringList{"onDisconnected", "onConnectionLost(1)"};
}

void TestChatRoom::secureSocketChecksCertificate()
{
    QFETCH(bool, trustAuthority);
    QFETCH(QStringList, calls);

    QWebSocketServer server(QStringLiteral("room"), QWebSocketServer::SecureMode);
    QSslConfiguration serverTls = QSslConfiguration::defaultConfiguration();
    QFile certFile(m_cert.certificate);
    QFile keyFile(m_cert.privateKey);
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    serverTls.setLocalCertificate(QSslCertificate(certFile.readAll()));
    serverTls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    serverTls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(serverTls);
    QStringList received;
    connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        QWebSocket* socket = server.nextPendingConnection();
        socket->setParent(&server);
        connect(socket, &QWebSocket::textMessageReceived,
                [&](const QString& text) { received << text; });
    });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    // The client takes the process's default TLS settings; trusting the test authority there
    // is what a deployment with its own authority would do.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    if (trustAuthority) {
        QSslConfiguration trusting = saved;
        trusting.addCaCertificates(m_cert.caCertificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    bg::CD->values->set(
        "chatHostWSS",
        bg::Value(QStringLiteral("wss://127.0.0.1:%1").arg(server.serverPort()).toStdString()));
    RecordingCallback callback;
    cr::ChatRoom room(&callback);
    room.connect("r", "t", 100, "vipClient", false);
    QTRY_COMPARE_WITH_TIMEOUT(callback.calls.size(), 2, 10000);
    QSslConfiguration::setDefaultConfiguration(saved);
    QCOMPARE(callback.calls, calls);
    if (trustAuthority)
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
    else
        QCOMPARE(received.size(), 0);
}

void TestChatRoom::cookieName_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("name");

    QTest::newRow("from the web site") << QString() << "[vendor]\nsite=www.site.test\n"
                                       << "www.site.test.liveroom.niltoken";
    QTest::newRow("chat setting first")
        << QString() << "[vendor]\nsite=www.site.test\n[chat]\ncookie_host=chat.site.test\n"
        << "chat.site.test.liveroom.niltoken";
    QTest::newRow("stored name wins") << "my_session"
                                      << "[vendor]\nsite=www.site.test\n"
                                      << "my_session";
}

void TestChatRoom::cookieName()
{
    QFETCH(QString, stored);
    QFETCH(QString, config);
    QFETCH(QString, name);

    TestEnv::instance()->writeConfig(config);
    if (!stored.isNull())
        QVERIFY(bg::CD->store->write("SessionCookie", stored.toStdString()));
    bg::CD->values->set("SessionCookie", bg::Value("stale"));

    RecordingCallback callback;
    cr::WebSockClient client(&callback);
    QCOMPARE(s(bg::CD->values->get("SessionCookie").toStdString()), name);
}

void TestChatRoom::connectGreetsWithCookieAndToken()
{
    RoomServer server;
    QVERIFY(server.server.isListening());
    bg::CD->values->set("chatHostWSS", bg::Value(server.url().toStdString()));

    RecordingCallback callback;
    cr::ChatRoom room(&callback);
    room.connect("room 1", "tok+1/2", 100, "vipClient", true);
    QCOMPARE(room.client()->pingInterval(), 5);
    QCOMPARE(room.client()->pongTimeout(), 20);
    QVERIFY(room.client()->isPinging());

    QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), 1, 10000);
    QCOMPARE(callback.calls, QStringList({"onConnected", "onConnectionLost(0)"}));

    // The greeting is the object {"a": 2} and nothing else.
    Json::Value greeting;
    QVERIFY(Json::Reader().parse(server.received.first().toStdString(), greeting, false));
    QVERIFY(greeting.isObject());
    QCOMPARE(greeting.size(), 1u);
    QVERIFY(greeting["a"].isInt());
    QCOMPARE(greeting["a"].asInt(), 2);

    const QNetworkRequest request = server.requests.first();
    QCOMPARE(request.url().path(QUrl::FullyEncoded), QStringLiteral("/w/room%201"));
    const QUrlQuery query(request.url());
    QCOMPARE(query.queryItemValue("token", QUrl::FullyDecoded), QStringLiteral("tok+1/2"));
    QCOMPARE(query.queryItemValue("user_id"), QStringLiteral("100"));
    QCOMPARE(query.queryItemValue("handle"), QStringLiteral("vipClient"));
    const QByteArray cookie = request.rawHeader("Cookie");
    QVERIFY2(cookie.contains("www.site.test.liveroom.niltoken="), cookie.constData());
    QVERIFY2(cookie.contains("tok+1/2"), cookie.constData());

    // The address is logged, its token is not.
    const QByteArray log = readLog();
    QVERIFY(log.contains("[wsConnect]---- url: " + server.url().toUtf8() +
                         "/w/room%201?token=&user_id=100&handle=vipClient"));
    QVERIFY(!log.contains("tok+1"));
    QVERIFY(!log.contains("tok%2B1"));
}

void TestChatRoom::messages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("calls");

    const QStringList after{"after1", "after2", "after3"};
    QTest::newRow("1 message") << R"({"a":1,"p":"p1","h":"h1","m":"你好","t":1700000000123})"
                               << QStringList{"onMessage(p1,h1,你好,1700000000123,0)"} + after;
    QTest::newRow("3 flagged message") << R"({"a":3,"p":"p1","h":"h1","m":"x","t":5})"
                                       << QStringList{"onMessage(p1,h1,x,5,1)"} + after;
    QTest::newRow("5 alternative message")
        << R"({"a":5,"p":"p2","h":"h2","m":"y","t":6})" << QStringList{"onMessageAlt(p2,h2,y,6)"};
    QTest::newRow("4 self id") << R"({"a":4,"id":"me","handle":"vipClient"})"
                               << QStringList{"onSelfID(me,vipClient)"};
    QTest::newRow("2 change null")
        << R"({"a":2,"peers":[{"id":"a"},{"id":"b"}],"change":null,"shutup_all":true})"
        << QStringList{R"(onPeers([{"id":"a"},{"id":"b"}],1))"};
    QTest::newRow("2 without change")
        << R"({"a":2,"peers":{"n":1},"shutup_all":false})" << QStringList{R"(onPeers({"n":1},0))"};
    const QString online = R"({"handle":"h","peer":"p9","status":true,"time":42})";
    QTest::newRow("2 peer online")
        << R"({"a":2,"peers":[],"shutup_all":false,"change":)" + online + "}"
        << QStringList{"onPeers([],0)", "onPeerOnline(p9,h,42," + online + ")"};
    const QString offline = R"({"handle":"h","peer":"p9","status":false,"time":43})";
    QTest::newRow("2 peer offline")
        << R"({"a":2,"peers":null,"shutup_all":false,"change":)" + offline + "}"
        << QStringList{"onPeers(null,0)", "onPeerOffline(p9,h,43," + offline + ")"};
    QTest::newRow("unknown action") << R"({"a":9,"p":"p","m":"m"})" << QStringList();
    QTest::newRow("action as text") << R"({"a":"1","p":"p","m":"m"})" << QStringList();
    QTest::newRow("not json") << "hello {" << QStringList();
    QTest::newRow("json without object") << "[1,2]" << QStringList();
    QTest::newRow("members of the wrong kind")
        << R"({"a":1,"p":{"x":1},"h":5,"m":null,"t":"later"})"
        << QStringList{"onMessage(,5,,0,0)"} + after;
}

void TestChatRoom::messages()
{
    QFETCH(QString, message);
    QFETCH(QStringList, calls);

    RoomServer server;
    RecordingCallback callback;
    cr::ChatRoom room(&callback);
    QVERIFY(connectTo(room, server, callback));
    callback.calls.clear();

    // A known message after the one under test shows when everything before it was handled.
    server.sockets.first()->sendTextMessage(message);
    server.sockets.first()->sendTextMessage(R"({"a":4,"id":"end","handle":"end"})");
    QTRY_VERIFY_WITH_TIMEOUT(callback.calls.contains(Sentinel), 10000);
    callback.calls.removeAll(Sentinel);
    QCOMPARE(callback.calls, calls);

    if (calls.isEmpty() && !message.startsWith("{"))
        QVERIFY(readLog().contains("---- json parse error: msg=" + message.toUtf8()));
}

void TestChatRoom::secretsStayOutOfTheLog_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QString>("kept");

    // The phone's answer travels as JSON text inside the room's message.
    QTest::newRow("union id in the text")
        << R"({"a":1,"p":"phone","h":"app","m":"{\"unionid\":\"oUnion-77xq\",\"nick\":\"amy\"}","t":1})"
        << QStringList{"oUnion-77xq"} << "amy";
    QTest::newRow("alternative message")
        << R"({"a":5,"p":"phone","h":"app-alt","m":"{\"openid\":\"oOpen-5\",\"code\":\"c0de-9\"}","t":2})"
        << QStringList{"oOpen-5", "c0de-9"} << "app-alt";
    QTest::newRow("token beside the text")
        << R"({"a":3,"p":"phone","h":"app","m":"hi-there","t":3,"access_token":"tk-Secret-1"})"
        << QStringList{"tk-Secret-1"} << "hi-there";
    QTest::newRow("not json") << R"({"a":1,"m":"{\"unionid\":\"oBroken-3\"}", "password": "pw-9)"
                              << QStringList{"oBroken-3", "pw-9"} << "json parse error";
}

void TestChatRoom::secretsStayOutOfTheLog()
{
    QFETCH(QString, message);
    QFETCH(QStringList, secrets);
    QFETCH(QString, kept);

    RoomServer server;
    RecordingCallback callback;
    cr::ChatRoom room(&callback);
    QVERIFY(connectTo(room, server, callback));
    callback.calls.clear();

    server.sockets.first()->sendTextMessage(message);
    server.sockets.first()->sendTextMessage(R"({"a":4,"id":"end","handle":"end"})");
    QTRY_VERIFY_WITH_TIMEOUT(callback.calls.contains(Sentinel), 10000);

    const QByteArray log = readLog();
    // The message was logged, masked; the owner still gets it whole.
    QVERIFY(log.contains(kept.toUtf8()));
    QVERIFY(log.contains("***"));
    for (const QString& secret : secrets) {
        QVERIFY2(!log.contains(secret.toUtf8()), qPrintable(secret));
        if (message.startsWith(QLatin1String(R"({"a":1,"p")")))
            QVERIFY(callback.calls.join(QLatin1Char(' ')).contains(secret));
    }
}

void TestChatRoom::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("normal close") << "1000" << QStringList{"onClosed"};
    QTest::newRow("going away") << "1001" << QStringList{"onDisconnected", "onConnectionLost(1)"};
    QTest::newRow("connection dropped")
        << "abort" << QStringList{"onDisconnected", "onConnectionLost(1)"};
}

void TestChatRoom::closing()
{
    QFETCH(QString, how);
    QFETCH(QStringList, calls);

    RoomServer server;
    RecordingCallback callback;
    cr::ChatRoom room(&callback);
    QVERIFY(connectTo(room, server, callback));
    room.client()->startPing(3, 6);
    callback.calls.clear();
    QPointer<QWebSocket> socket = room.client()->socket();
    QVERIFY(socket);

    QWebSocket* peer = server.sockets.first();
    if (how == "abort")
        peer->abort();
    else
        peer->close(QWebSocketProtocol::CloseCode(how.toInt()), QStringLiteral("bye"));

    QTRY_VERIFY_WITH_TIMEOUT(!callback.calls.isEmpty(), 10000);
    // Once the socket is gone nothing more can come from it.
    QTRY_VERIFY_WITH_TIMEOUT(socket.isNull(), 10000);
    QCOMPARE(callback.calls, calls);
    QVERIFY(!room.client()->socket());
    QVERIFY(!room.client()->isPinging());

    // The room can be entered again with a new socket.
    callback.calls.clear();
    server.received.clear();
    QVERIFY(connectTo(room, server, callback));
    QVERIFY(room.client()->socket());
}

void TestChatRoom::hostileRoom_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QStringList>("ending");

    // Only the announcement and a little of the 16 MB come: the client must stop at the header.
    QTest::newRow("16 MB frame") << SilentPeer::frameHeader(0x81, 16 * 1024 * 1024) +
                                        QByteArray(64 * 1024, 'x')
                                 << 0 << QStringList{"onDisconnected", "onConnectionLost(1)"};
    QByteArray burst;
    for (int i = 0; i < 10000; ++i)
        burst += SilentPeer::textFrame(
            QStringLiteral(R"({"a":1,"p":"p%1","h":"h","m":"第%1条","t":%1})").arg(i).toUtf8());
    QTest::newRow("10,000 messages in a burst") << burst << 10000 << QStringList();
    // An orderly close that gives no reason is still an orderly close.
    QTest::newRow("close without a code")
        << QByteArray("\x88\x00", 2) << 0 << QStringList{"onClosed"};
}

void TestChatRoom::hostileRoom()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, messages);
    QFETCH(QStringList, ending);

    SilentPeer peer;
    QVERIFY(peer.isListening());
    RecordingCallback callback;
    cr::ChatRoom room(&callback);
    bg::CD->values->set("chatHostWSS", bg::Value(peer.url().toStdString()));
    room.connect("r", "t", 100, "vipClient", false);
    QTRY_VERIFY_WITH_TIMEOUT(callback.calls.contains("onConnected"), 10000);
    callback.calls.clear();

    GuiWatchdog watchdog;
    watchdog.start();
    peer.sendRaw(bytes);
    if (ending.isEmpty()) {
        // A known message after the burst shows when everything before it was handled.
        peer.sendRaw(SilentPeer::textFrame(R"({"a":4,"id":"end","handle":"end"})"));
        QTRY_VERIFY_WITH_TIMEOUT(callback.calls.contains(Sentinel), 60000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!room.client()->socket(), 10000);
    }
    const double heldMs = watchdog.stop();
    qInfo("the GUI thread was held at most %.1f ms", heldMs);

    QCOMPARE(int(callback.calls.filter(QStringLiteral("onMessage(")).size()), messages);
    if (!ending.isEmpty()) {
        QCOMPARE(callback.calls, ending);
        QTRY_VERIFY_WITH_TIMEOUT(peer.closed, 10000);
    }
    QVERIFY2(heldMs <= 100, qPrintable(QStringLiteral("GUI thread held %1 ms").arg(heldMs)));
}

void TestChatRoom::keepAlive()
{
    // Both links run side by side: one whose peer never answers, one that answers every ping.
    SilentPeer silent;
    QVERIFY(silent.isListening());
    RecordingCallback silentCallback;
    cr::ChatRoom silentRoom(&silentCallback);
    bg::CD->values->set("chatHostWSS", bg::Value(silent.url().toStdString()));
    silentRoom.connect("r", "t", 100, "vipClient", false);
    silentRoom.client()->startPing(3, 6);

    RoomServer server;
    RecordingCallback liveCallback;
    cr::ChatRoom liveRoom(&liveCallback);
    QVERIFY(connectTo(liveRoom, server, liveCallback));
    liveRoom.client()->startPing(3, 4);
    QSignalSpy pongs(liveRoom.client()->socket(), &QWebSocket::pong);

    QTRY_COMPARE_WITH_TIMEOUT(silentCallback.calls,
                              QStringList({"onConnected", "onConnectionLost(0)"}), 10000);

    // First tick: a ping goes out, 3 of 6 seconds are counted, the link stays.
    QTRY_COMPARE_WITH_TIMEOUT(silent.pings, 1, 10000);
    QVERIFY2(silent.firstPingAfterMs >= 2500, QByteArray::number(silent.firstPingAfterMs));
    QCOMPARE(silentRoom.client()->secondsSincePong(), 3);
    QVERIFY(silentRoom.client()->socket());

    // Second tick reaches the timeout: the link is closed as lost.
    QTRY_VERIFY_WITH_TIMEOUT(!silentRoom.client()->socket(), 10000);
    QCOMPARE(silent.pings, 2);
    QCOMPARE(silentCallback.calls, QStringList({"onConnected", "onConnectionLost(0)",
                                                "onDisconnected", "onConnectionLost(1)"}));
    QTRY_VERIFY_WITH_TIMEOUT(silent.closed, 10000);
    const QByteArray log = readLog();
    QVERIFY(log.contains("ping累计6秒，没有收到pong"));
    QVERIFY(log.contains("pong超时了，自动关闭连接"));

    // The answered link has had its second tick too (3 + 3 would have reached 4 without the
    // pongs resetting the count) and is still open.
    QTRY_VERIFY_WITH_TIMEOUT(pongs.count() >= 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(liveRoom.client()->secondsSincePong(), 0, 5000);
    QVERIFY(liveRoom.client()->socket());
    QCOMPARE(liveCallback.calls, QStringList({"onConnected", "onConnectionLost(0)"}));
}

void TestChatRoom::startPingBounds_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("usedInterval");
    QTest::addColumn<int>("usedTimeout");

    QTest::newRow("below the minimum") << 1 << 2 << 3 << 4;
    QTest::newRow("timeout below interval") << 10 << 5 << 10 << 11;
    QTest::newRow("timeout equal to interval") << 3 << 3 << 3 << 3;
    QTest::newRow("login values") << 5 << 20 << 5 << 20;
}

void TestChatRoom::startPingBounds()
{
    QFETCH(int, interval);
    QFETCH(int, timeout);
    QFETCH(int, usedInterval);
    QFETCH(int, usedTimeout);

    RecordingCallback callback;
    cr::WebSockClient client(&callback);
    client.startPing(interval, timeout);
    QCOMPARE(client.pingInterval(), usedInterval);
    QCOMPARE(client.pongTimeout(), usedTimeout);
    QVERIFY(client.isPinging());
    client.stopPing();
    QVERIFY(!client.isPinging());
}

void TestChatRoom::sendWithoutSocket()
{
    RecordingCallback callback;
    cr::WebSockClient client(&callback);
    QVERIFY(!client.websockSend("{}"));
    QVERIFY(!client.send("{}"));
    QCOMPARE(callback.calls, QStringList({"onDisconnected", "onConnectionLost(1)", "onDisconnected",
                                          "onConnectionLost(1)"}));
    QVERIFY(readLog().contains("[sendText] websock err: ws is NULL"));
}

void TestChatRoom::deletingTheRoomIsSilent()
{
    RoomServer server;
    RecordingCallback callback;
    auto room = std::make_unique<cr::ChatRoom>(&callback);
    QVERIFY(connectTo(*room, server, callback));
    room->client()->startPing(3, 4);
    callback.calls.clear();

    QSignalSpy gone(server.sockets.first(), &QWebSocket::disconnected);
    room.reset();
    QVERIFY(gone.wait(10000));
    QCOMPARE(callback.calls, QStringList());
}

POLYVANE_TEST_MAIN_CORE(TestChatRoom)
#include "tst_chatroom.moc"
