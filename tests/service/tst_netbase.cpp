// Signed requests to the vendor service, against a local service over HTTPS.
#include <QCryptographicHash>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QThread>
#include <QtTest>

#include <json/json.h>

#include <bg/bridge.h>
#include <platform/sim/simdesktop.h>

#include "accountsession.h"
#include "guiwatchdog.h"
#include "deviceidentity.h"
#include "localvendorservice.h"
#include "modulekeelson.h"
#include "netbase.h"
#include "netmgr.h"
#include "servicesettings.h"
#include "servicetestsupport.h"
#include "testenv.h"
#include "vipnet.h"

#include <memory>

namespace {

Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

Json::Value parse(const QString& text)
{
    return parse(text.toStdString());
}

QByteArray md5(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

struct Exchange
{
    bool ok = false;
    int code = 0;
    std::string message;
    std::string out;
};

// A receiver of answers by slot name.
class Receiver : public QObject
{
    Q_OBJECT
public:
    static int alive;
    Receiver() { ++alive; }
    ~Receiver() override { --alive; }
    QStringList replies;
    QList<QPair<QString, QString>> results;
    QList<QThread*> threads;

public slots:
    void onReply(QString reply)
    {
        replies << reply;
        threads << QThread::currentThread();
    }
    void onResult(QString result, QString errMsg)
    {
        results << qMakePair(result, errMsg);
        threads << QThread::currentThread();
    }
};
int Receiver::alive = 0;

} // namespace

class TestNetBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void signingExample();
    void signOverwritesCommonMembers();
    void signingValues_data();
    void signingValues();
    void signingOrderIsByteOrder();
    void signRefusesNonObjects();
    void outcomes_data();
    void outcomes();
    void hostileService_data();
    void hostileService();
    void headersAndPlainBody();
    void untrustedCertificateFails();
    void missingSecretsSendNothing_data();
    void missingSecretsSendNothing();
    void keyChoice();
    void genericPostRefusesNonJson_data();
    void genericPostRefusesNonJson();
    void genericPostSignsWithTheAccount();
    void genericPostReplyEnvelope_data();
    void genericPostReplyEnvelope();
    void netMgrHandsBackOnTheGuiThread();
    void netMgrSkipsReceiversThatAreGone();
    void netMgrReportsFailures();
    void requestTwoHundredReachesTheHost();
    void deviceIdentity();

private:
    // Runs a request on a thread of its own while this thread serves the local service.
    Exchange exchange(const std::string& path, const std::string& body, bool encrypt = true,
                      const std::string& token = std::string(),
                      const std::string& base = std::string());
    std::string host() const { return m_service->baseUrl().toStdString(); }

    std::unique_ptr<LocalVendorService> m_service;
};

void TestNetBase::initTestCase()
{
    m_service = std::make_unique<LocalVendorService>(vendortest::Salt, vendortest::TestKey);
    QVERIFY(m_service->start(TestEnv::instance()->home()));
    bg::CD->app->setVersion("1.0.0");
}

void TestNetBase::init()
{
    TestEnv::instance()->writeConfig(vendortest::config(*m_service));
    bg::CD->values->set("host", bg::Value(host()));
    bg::CD->values->set("channelId", bg::Value());
    m_service->clearCalls();
    m_service->setDefaultAnswer(LocalVendorService::Answer::success());
    AccountSession::signOut();
}

Exchange TestNetBase::exchange(const std::string& path, const std::string& body, bool encrypt,
                               const std::string& token, const std::string& base)
{
    const std::string url = base.empty() ? host() : base;
    auto future = runOffThread([=] {
        NetBase net;
        Exchange result;
        result.out = "untouched";
        result.ok = net.request(path, net.sign(body), result.out, url, encrypt, token);
        result.code = net.code();
        result.message = net.message();
        return result;
    });
    // Longer than the client's own 30 s limit, so that its time-out is what ends a stall.
    if (!waitFor(future, 45000))
        return Exchange{false, 12345, "no answer", ""};
    return future.get();
}

void TestNetBase::signingExample()
{
    NetBase net;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Json::Value object = parse(net.sign(R"({"b": "x", "a": 2})"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY(object.isObject());
    const qint64 time = object["req_time"].asInt64();
    QVERIFY(time >= before && time <= after);

    const QByteArray expected = "a=2&app_version=1.0.0&b=x&channel_id=0&platform=1&platform_type=1"
                                "&req_time=" +
                                QByteArray::number(time) + "&&" + vendortest::Salt;
    QCOMPARE(QByteArray::fromStdString(NetBase::signingText(object, vendortest::Salt)), expected);
    QCOMPARE(QByteArray::fromStdString(object["sign"].asString()), md5(expected));
    QCOMPARE(object["app_version"].asString(), std::string("1.0.0"));
    QVERIFY(object["app_version"].isString());
}

void TestNetBase::signOverwritesCommonMembers()
{
    bg::CD->values->set("channelId", bg::Value(7));
    NetBase net;
    const Json::Value object = parse(net.sign(
        R"({"req_time": 5, "platform": "x", "platform_type": 9, "app_version": 2,
            "channel_id": 1, "sign": "forged", "keep": true})"));
    QVERIFY(object["req_time"].asInt64() > 1600000000);
    QCOMPARE(object["platform"].asInt(), 1);
    QCOMPARE(object["platform_type"].asInt(), 1);
    QCOMPARE(object["app_version"].asString(), std::string("1.0.0"));
    QCOMPARE(object["channel_id"].asInt(), 7);
    QVERIFY(object["keep"].asBool());
    // The caller's "sign" is neither signed nor kept.
    QVERIFY(!NetBase::signingText(object, "").empty());
    QVERIFY(NetBase::signingText(object, "").find("sign=") == std::string::npos);
    QCOMPARE(QByteArray::fromStdString(object["sign"].asString()),
             LocalVendorService::signatureOf(object, vendortest::Salt));
}

void TestNetBase::signingValues_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("text as is") << R"("a&b=c é")"
                                << "a&b=c é";
    QTest::newRow("negative") << "-42"
                              << "-42";
    QTest::newRow("beyond 32 bits") << "18446744073709551615"
                                    << "18446744073709551615";
    QTest::newRow("half") << "0.5"
                          << "0.5";
    QTest::newRow("million") << "1000000.0"
                             << "1e+06";
    QTest::newRow("six digits") << "3.14159265"
                                << "3.14159";
    QTest::newRow("whole double") << "2.0"
                                  << "2";
    QTest::newRow("small") << "0.0001234"
                           << "0.0001234";
    QTest::newRow("true") << "true"
                          << "1";
    QTest::newRow("false") << "false"
                           << "0";
    QTest::newRow("null") << "null"
                          << "";
    QTest::newRow("object") << R"({"a": 1})"
                            << "";
    QTest::newRow("array") << R"(["a", 1, 0.25, 1e7])"
                           << "a,1,0.25,1e+07";
    QTest::newRow("array keeps places of others") << R"([1, true, null, {"a": 1}, [2], 3])"
                                                  << "1,,,,,3";
    QTest::newRow("empty array") << "[]"
                                 << "";
}

void TestNetBase::signingValues()
{
    QFETCH(QString, json);
    QFETCH(QString, text);
    const Json::Value value = parse(QStringLiteral("[%1]").arg(json))[0];
    QCOMPARE(QString::fromStdString(NetBase::signingValue(value)), text);
    // The local service reads it the same way.
    Json::Value object(Json::objectValue);
    object["v"] = value;
    QCOMPARE(QString::fromStdString(NetBase::signingText(object, "s")),
             QString::fromUtf8(LocalVendorService::signingText(object, "s")));
}

void TestNetBase::signingOrderIsByteOrder()
{
    Json::Value object(Json::objectValue);
    object["b"] = 1;
    object["_"] = 2;
    object["B"] = 3;
    object["é"] = 4;
    object["z"] = 5;
    object["a1"] = 6;
    object["a"] = 7;
    QCOMPARE(QString::fromStdString(NetBase::signingText(object, "salt")),
             QStringLiteral("B=3&_=2&a=7&a1=6&b=1&z=5&é=4&&salt"));
}

void TestNetBase::signRefusesNonObjects()
{
    NetBase net;
    QVERIFY(net.sign("not json").empty());
    QVERIFY(net.sign("[1, 2]").empty());
    QVERIFY(net.sign("").empty());
}

void TestNetBase::outcomes_data()
{
    using Answer = LocalVendorService::Answer;
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("out");

    QTest::newRow("errcode 0 without result") << Answer::success() << 0 << ""
                                              << "";
    QTest::newRow("plain result") << Answer::success(R"({"n": 1})") << 0 << ""
                                  << QString::fromStdString(Json::StyledWriter().write(
                                         parse(std::string(R"({"n": 1})"))));
    QTest::newRow("enciphered result") << Answer::enciphered(R"({"v": "好"})") << 0 << ""
                                       << R"({"v": "好"})";
    Answer noErrcode = Answer::success("7");
    noErrcode.withErrcode = false;
    QTest::newRow("no errcode is success") << noErrcode << 0 << ""
                                           << "7\n";
    QTest::newRow("404") << Answer::raw(404, "no such page") << -404 << "no such page"
                         << "untouched";
    QTest::newRow("500 empty") << Answer::raw(500, "") << -500 << ""
                               << "untouched";
    QTest::newRow("not JSON") << Answer::raw(200, "<html>") << -10 << "json解析错误"
                              << "untouched";
    QTest::newRow("errcode without errmsg")
        << Answer::failureWithoutMessage(5) << 5 << "unknow error !"
        << "untouched";
    QTest::newRow("errcode with errmsg") << Answer::failure(6, "账号已停用") << 6 << "账号已停用"
                                         << "untouched";
    Answer errmsgNumber = Answer::failure(6, "x");
    errmsgNumber.withErrmsg = false;
    QTest::newRow("refusal keeps no result") << errmsgNumber << 6 << "unknow error !"
                                             << "untouched";
    QTest::newRow("another envelope version")
        << Answer::enciphered(R"({"v": 1})", 101) << int(NetBase::UnknownCipherVersion)
        << "不支持的加密版本"
        << "untouched";
    Answer wrongKey = Answer::enciphered(R"({"v": 1})");
    wrongKey.cipherKey = vendortest::ProductionKey;
    QTest::newRow("does not decipher")
        << wrongKey << int(NetBase::ReplyNotDeciphered) << "返回数据解密失败"
        << "untouched";
}

void TestNetBase::outcomes()
{
    QFETCH(LocalVendorService::Answer, answer);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, out);
    m_service->setAnswer("/t/outcome", answer);

    const Exchange result = exchange("/t/outcome", R"({"q": 1})");
    QCOMPARE(result.code, code);
    QCOMPARE(result.ok, code == 0);
    QCOMPARE(QString::fromStdString(result.message), message);
    QCOMPARE(QString::fromStdString(result.out), out);

    // The service read what was sent: the envelope, the parameters and the signature.
    QCOMPARE(m_service->callCount(), 1);
    const LocalVendorService::Call call = m_service->lastCall();
    QVERIFY(call.enveloped);
    QCOMPARE(call.version, 100);
    QVERIFY(call.deciphered);
    QVERIFY(call.signatureValid);
    QCOMPARE(call.params["q"].asInt(), 1);
    const Json::Value envelope = parse(call.body.toStdString());
    QCOMPARE(envelope.getMemberNames(), (std::vector<std::string>{"params", "version"}));
}

void TestNetBase::hostileService_data()
{
    using Answer = LocalVendorService::Answer;
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // Refused as soon as the length is announced, long before 64 MB could pile up.
    Answer huge = Answer::raw(200, QByteArray(64 * 1024, '{'));
    huge.headers.append(
        qMakePair(QByteArray("Content-Length"), QByteArray::number(64 * 1024 * 1024)));
    QTest::newRow("64 MB body") << huge << -63 /* CURLE_FILESIZE_EXCEEDED */ << "";
    // No length to refuse early: the reply is cut off once it passes 8 MB.
    Answer unannounced = Answer::raw(200, QByteArray(9 * 1024 * 1024, ' '));
    unannounced.untilClose = true;
    QTest::newRow("9 MB body without a length") << unannounced << -63 << "";
    Answer endless = Answer::raw(200, QByteArray(4096, ' '));
    endless.stallAfterBytes = 16;
    QTest::newRow("body that never ends") << endless << -28 /* CURLE_OPERATION_TIMEDOUT */ << "";
    Answer redirect = Answer::raw(302, "moved");
    redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("file:///etc/passwd")));
    QTest::newRow("redirect to a file") << redirect << -302 << "moved";
    QTest::newRow("reply of another version")
        << Answer::raw(200, R"({"errcode":0,"encrypt":1,"version":7,"result":"abc"})")
        << int(NetBase::UnknownCipherVersion) << "不支持的加密版本";
}

void TestNetBase::hostileService()
{
    QFETCH(LocalVendorService::Answer, answer);
    QFETCH(int, code);
    QFETCH(QString, message);
    m_service->setAnswer("/t/hostile", answer);

    // The exchange runs on a pool thread; the GUI thread must keep turning meanwhile.
    GuiWatchdog watchdog;
    watchdog.start();
    const Exchange result = exchange("/t/hostile", R"({"q": 1})", false);
    const double longestGapMs = watchdog.stop();
    QCOMPARE(result.code, code);
    QVERIFY(!result.ok);
    QCOMPARE(QString::fromStdString(result.message), message);
    QCOMPARE(QString::fromStdString(result.out), QStringLiteral("untouched"));
    // An exchange on the GUI thread would hold it for the whole exchange (seconds); a busy
    // machine alone delays a timer by tens of milliseconds, sometimes more.
    QVERIFY2(longestGapMs <= 500,
             qPrintable(QStringLiteral("GUI thread held %1 ms").arg(longestGapMs)));
    // Nothing was followed to another scheme: the service saw the one request.
    QCOMPARE(m_service->callCount(), 1);
}

void TestNetBase::headersAndPlainBody()
{
    Exchange result = exchange("/t/plain", R"({"q": "plain"})", false, "tok-123");
    QVERIFY(result.ok);
    LocalVendorService::Call call = m_service->lastCall();
    QVERIFY(!call.enveloped);
    QVERIFY(call.signatureValid);
    QCOMPARE(call.params["q"].asString(), std::string("plain"));
    QCOMPARE(call.contentType, QByteArray("application/json"));
    QCOMPARE(call.authorization, QByteArray("Bearer tok-123"));

    result = exchange("/t/plain", R"({"q": "plain"})", true);
    QVERIFY(result.ok);
    QVERIFY(m_service->lastCall().authorization.isEmpty());
    QVERIFY(!m_service->lastCall().body.contains("plain"));
}

void TestNetBase::untrustedCertificateFails()
{
    // A second service whose authority the client was never told about.
    QTemporaryDir folder;
    LocalVendorService stranger(vendortest::Salt, vendortest::TestKey);
    QVERIFY(stranger.start(folder.path()));
    const Exchange result =
        exchange("/t/x", R"({"q": 1})", true, std::string(), stranger.baseUrl().toStdString());
    QVERIFY(!result.ok);
    QVERIFY(result.code < 0);
    QVERIFY(result.code != -200);
    QCOMPARE(QString::fromStdString(result.out), QStringLiteral("untouched"));
    QCOMPARE(stranger.callCount(), 0);
}

void TestNetBase::missingSecretsSendNothing_data()
{
    QTest::addColumn<bool>("salt");
    QTest::addColumn<bool>("keys");
    QTest::newRow("no salt") << false << true;
    QTest::newRow("no keys") << true << false;
}

void TestNetBase::missingSecretsSendNothing()
{
    QFETCH(bool, salt);
    QFETCH(bool, keys);
    TestEnv::instance()->writeConfig(vendortest::config(*m_service, salt, keys));

    auto future = runOffThread([path = std::string("/product/addFeedBack")] {
        VipNet net;
        return net.post(path, R"({"content": "x"})");
    });
    QVERIFY(waitFor(future));
    const Json::Value reply = parse(future.get());
    QCOMPARE(reply["errcode"].asInt(), int(NetBase::ServiceConfigMissing));
    QCOMPARE(reply["errmsg"].asString(), std::string("服务配置缺失"));
    QVERIFY(reply["result"].isNull());

    // Unenciphered requests need the salt all the same.
    const Exchange plain = exchange("/t/plain", R"({"q": 1})", false);
    QCOMPARE(plain.ok, salt);
    QCOMPARE(m_service->callCount(), salt ? 1 : 0);
}

void TestNetBase::keyChoice()
{
    QCOMPARE(ServiceSettings::cipherKey(100, "https://vendor.example.invalid/vip"),
             std::string(vendortest::ProductionKey));
    QCOMPARE(ServiceSettings::cipherKey(100, host()), std::string(vendortest::TestKey));
    QVERIFY(ServiceSettings::cipherKey(101, "https://vendor.example.invalid/vip").empty());
    QVERIFY(ServiceSettings::cipherKey(0, host()).empty());

    // Naming the local service as production makes the client use the production key,
    // which the local service cannot read.
    TestEnv::instance()->writeConfig(
        vendortest::config(*m_service, true, true, QStringLiteral("127.0.0.1")));
    const Exchange result = exchange("/t/key", R"({"q": 1})");
    QCOMPARE(result.code, int(LocalVendorService::RefusedCipher));
    QVERIFY(!m_service->lastCall().deciphered);
}

void TestNetBase::genericPostRefusesNonJson_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("text") << "content=x";
    QTest::newRow("array") << "[1, 2]";
    QTest::newRow("string") << R"("x")";
}

void TestNetBase::genericPostRefusesNonJson()
{
    QFETCH(QString, body);
    auto future = runOffThread([body = body.toStdString()] {
        VipNet net;
        return net.post("/product/addFeedBack", body);
    });
    QVERIFY(waitFor(future));
    const Json::Value reply = parse(future.get());
    QCOMPARE(reply.getMemberNames(),
             (std::vector<std::string>{"errcode", "errmsg", "interface", "result"}));
    QCOMPARE(reply["interface"].asString(), std::string("/product/addFeedBack"));
    QCOMPARE(reply["errcode"].asInt(), -1000);
    QCOMPARE(reply["errmsg"].asString(), std::string("传入参数非正常Json格式"));
    QVERIFY(reply["result"].isNull());
    QCOMPARE(m_service->callCount(), 0);
}

void TestNetBase::genericPostSignsWithTheAccount()
{
    const auto post = [this] {
        auto future = runOffThread([] {
            VipNet net;
            return net.post("/product/addFeedBack", R"({"content": "好", "account_id": 99})");
        });
        return waitFor(future) ? parse(future.get()) : Json::Value();
    };

    QCOMPARE(post()["errcode"].asInt(), 0);
    LocalVendorService::Call call = m_service->lastCall();
    QVERIFY(call.signatureValid);
    QCOMPARE(call.params["account_id"].asInt64(), Json::Int64(0));
    QCOMPARE(call.params["content"].asString(), std::string("好"));
    QVERIFY(call.authorization.isEmpty());

    AccountSession::signIn(4242, "secret-token");
    QCOMPARE(post()["errcode"].asInt(), 0);
    call = m_service->lastCall();
    QVERIFY(call.signatureValid);
    QCOMPARE(call.params["account_id"].asInt64(), Json::Int64(4242));
    QCOMPARE(call.authorization, QByteArray("Bearer secret-token"));
}

void TestNetBase::genericPostReplyEnvelope_data()
{
    using Answer = LocalVendorService::Answer;
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("errcode");
    QTest::addColumn<QString>("errmsg");
    QTest::addColumn<QString>("result"); // compact JSON of "result"
    QTest::newRow("success") << Answer::success() << 0 << ""
                             << "null";
    QTest::newRow("object") << Answer::enciphered(R"({"id": 3})") << 0 << ""
                            << R"({"id":3})";
    QTest::newRow("result not JSON") << Answer::enciphered("plain words") << 0 << ""
                                     << "null";
    QTest::newRow("refused") << Answer::failure(3, "x") << 3 << "x"
                             << "null";
    QTest::newRow("404") << Answer::raw(404, "gone") << -404 << "gone"
                         << "null";
}

void TestNetBase::genericPostReplyEnvelope()
{
    QFETCH(LocalVendorService::Answer, answer);
    QFETCH(int, errcode);
    QFETCH(QString, errmsg);
    QFETCH(QString, result);
    m_service->setAnswer("/product/addFeedBack", answer);
    auto future = runOffThread([] {
        VipNet net;
        return net.post("/product/addFeedBack", R"({"content": "x"})");
    });
    QVERIFY(waitFor(future));
    const Json::Value reply = parse(future.get());
    QCOMPARE(reply["interface"].asString(), std::string("/product/addFeedBack"));
    QCOMPARE(reply["errcode"].asInt(), errcode);
    QCOMPARE(QString::fromStdString(reply["errmsg"].asString()), errmsg);
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    QCOMPARE(QString::fromStdString(Json::writeString(compact, reply["result"])), result);
}

void TestNetBase::netMgrHandsBackOnTheGuiThread()
{
    m_service->setAnswer("/a", LocalVendorService::Answer::failure(8, "eight"));
    Receiver receiver;
    NetMgr* manager = NetMgr::instance();
    QCOMPARE(NetMgr::instance(), manager);
    const int first = manager->startNetPost(&receiver, "onReply", "/a", R"({"n": 1})");
    const int second = manager->startNetPost(&receiver, "onReply", "/b", R"({"n": 2})");
    QVERIFY(first > 0);
    QCOMPARE(second, first + 1);
    QTRY_COMPARE(receiver.replies.size(), 2);
    for (QThread* thread : qAsConst(receiver.threads))
        QCOMPARE(thread, QThread::currentThread());
    QStringList interfaces;
    for (const QString& reply : qAsConst(receiver.replies))
        interfaces << QString::fromStdString(parse(reply)["interface"].asString());
    interfaces.sort();
    QCOMPARE(interfaces, (QStringList{"/a", "/b"}));

    // A request kind that answers (result, error).
    const int third = manager->startRequest(&receiver, "onResult", [] {
        return NetMgr::Outcome{true, "结果", ""};
    });
    QCOMPARE(third, second + 1);
    QTRY_COMPARE(receiver.results.size(), 1);
    QCOMPARE(receiver.results[0], qMakePair(QStringLiteral("结果"), QString()));

    // Starting off the GUI thread is refused rather than racing on the map.
    auto offThread =
        runOffThread([&] { return manager->startNetPost(&receiver, "onReply", "/c", "{}"); });
    QVERIFY(waitFor(offThread));
    QCOMPARE(offThread.get(), -1);
}

void TestNetBase::netMgrSkipsReceiversThatAreGone()
{
    m_service->server().clearRequests();
    auto* gone = new Receiver;
    Receiver stays;
    NetMgr::instance()->startNetPost(gone, "onReply", "/gone", R"({"n": 1})");
    delete gone;
    NetMgr::instance()->startNetPost(&stays, "onReply", "/stays", R"({"n": 2})");
    NetMgr::instance()->startRequest(&stays, "noSuchSlot", [] { return NetMgr::Outcome{}; });
    QTRY_COMPARE(stays.replies.size(), 1);
    QTRY_COMPARE(m_service->callCount(), 2);
    QCOMPARE(parse(stays.replies[0])["interface"].asString(), std::string("/stays"));
    QCOMPARE(Receiver::alive, 1);
}

void TestNetBase::netMgrReportsFailures()
{
    Receiver receiver;
    // A failure always arrives with an error text, even when the work gave none.
    NetMgr::instance()->startRequest(&receiver, "onResult", [] {
        return NetMgr::Outcome{false, "partial", ""};
    });
    NetMgr::instance()->startRequest(&receiver, "onResult", [] {
        return NetMgr::Outcome{false, "", "kaputt"};
    });
    QTRY_COMPARE(receiver.results.size(), 2);
    QStringList errors{receiver.results[0].second, receiver.results[1].second};
    errors.sort();
    QCOMPARE(errors, (QStringList{"kaputt", "请求失败"}));
}

void TestNetBase::requestTwoHundredReachesTheHost()
{
    m_service->setAnswer("/product/addFeedBack", LocalVendorService::Answer::failure(3, "满了"));
    std::unique_ptr<ModuleKeelson> module(
        static_cast<ModuleKeelson*>(keelson::createComponent(bg::CD)));
    module->takeServices(*bg::CD);
    BridgeSpy spy({"NetResultSignal"});

    char path[] = "/product/addFeedBack";
    module->process("host", 200, "this is net post", path, R"({"content": "c", "contact": "d"})");
    module->process("host", 200, "this is net post", path, "content=c");
    QTRY_COMPARE(spy.texts("NetResultSignal").size(), 2);
    QCOMPARE(m_service->callCount(), 1);
    QCOMPARE(m_service->lastCall().params["contact"].asString(), std::string("d"));

    QList<int> codes;
    for (const QString& text : spy.texts("NetResultSignal")) {
        const Json::Value reply = parse(text);
        QCOMPARE(reply["interface"].asString(), std::string(path));
        codes << reply["errcode"].asInt();
        if (codes.last() == 3)
            QCOMPARE(reply["errmsg"].asString(), std::string("满了"));
    }
    std::sort(codes.begin(), codes.end());
    QCOMPARE(codes, (QList<int>{-1000, 3}));
}

void TestNetBase::deviceIdentity()
{
    platform::SimDesktop& desktop = TestEnv::instance()->desktop();
    desktop.setVolumeSerial(0x1A2B3C4D);
    desktop.setCpuid(0x000906EA, 0xBFEBFBFF);
    QCOMPARE(DeviceIdentity::machineCodeSource(), std::string("1A2B3C4D@_@BFEBFBFF000906EA"));
    QCOMPARE(DeviceIdentity::machineCode(), bg::CD->crypto->digest("1A2B3C4D@_@BFEBFBFF000906EA"));
    desktop.setVolumeSerial(0x0000ABCD);
    desktop.setCpuid(0x1, 0x2);
    QCOMPARE(DeviceIdentity::machineCodeSource(), std::string("0000ABCD@_@0000000200000001"));
    desktop.setVolumeSerial(0, false);
    QCOMPARE(DeviceIdentity::machineCodeSource(), std::string("@_@0000000200000001"));

    QCOMPARE(QString::fromStdString(DeviceIdentity::deviceName()), QHostInfo::localHostName());
    const std::string mac = DeviceIdentity::macAddress();
    QVERIFY(!mac.empty());
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (iface.isValid()) {
            const QString expected = iface.hardwareAddress();
            QCOMPARE(QString::fromStdString(mac),
                     expected.isEmpty() ? QStringLiteral("unknown") : expected);
            break;
        }
    }
}

POLYVANE_TEST_MAIN(TestNetBase)

#include "tst_netbase.moc"
