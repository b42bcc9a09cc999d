// The WeChat code: fetching it from a local vendor service, and polling its scan state on a
// local page server as the messenger's QR-connect service would answer.
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QUrlQuery>
#include <QtTest>

#include <json/json.h>

#include <bg/bridge.h>

#include "guiwatchdog.h"
#include "localhttpserver.h"
#include "localvendorservice.h"
#include "login/checkmgr.h"
#include "login/getwechatqrcode.h"
#include "login/wechatqrlogincheck.h"
#include "servicetestsupport.h"
#include "testcert.h"
#include "testenv.h"

#include <memory>
#include <tuple>

Q_DECLARE_METATYPE(LocalHttpServer::Reply)

namespace {

QByteArray page(int wxErrcode, const QByteArray& code = QByteArray())
{
    return "window.wx_errcode=" + QByteArray::number(wxErrcode) + ";window.wx_code='" + code + "';";
}

QByteArray queryItem(const LocalHttpServer::Request& request, const QString& name)
{
    return QUrlQuery(QString::fromLatin1(request.query())).queryItemValue(name).toLatin1();
}

QByteArray logText()
{
    QFile file(QString::fromStdString(bg::dataDirectory()) + QStringLiteral("/polyvane.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestQRLoginCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void pollStates_data();
    void pollStates();
    void timedOutRequestIsRepeatedAtOnce();
    void hostilePage_data();
    void hostilePage();
    void stopReturnsAtOnceAndDropsTheLateAnswer();
    void newCodeDoesNotWaitForAPeerThatNeverAnswers();
    void untrustedCertificateEndsThePoll();
    void newStartStopsAndLaterDeletesOldChecks();
    void fetchCode_data();
    void fetchCode();

private:
    // The poll server answers with the queued replies in turn and repeats the last one.
    void setReplies(const QList<LocalHttpServer::Reply>& replies);
    QString pollUrl(const QString& path = QStringLiteral("/poll?uuid=u1")) const
    {
        return m_pages.baseUrl() + path;
    }

    LocalHttpServer m_pages;
    QList<LocalHttpServer::Reply> m_replies;
    std::unique_ptr<LocalVendorService> m_service;
};

void TestQRLoginCheck::setReplies(const QList<LocalHttpServer::Reply>& replies)
{
    m_replies = replies;
}

void TestQRLoginCheck::initTestCase()
{
    bg::CD->log->setLevel(bg::LevelDebug);
    m_pages.setHandler([this](const LocalHttpServer::Request& request) {
        if (request.path() == "/img/qr.jpg")
            return LocalHttpServer::Reply::make(200, "qr-image-bytes", "image/jpeg");
        if (request.path() == "/img/missing.jpg")
            return LocalHttpServer::Reply::make(404, "gone");
        // Three codes for the manager: two that stay unscanned, one that gets confirmed.
        if (request.path() == "/a" || request.path() == "/b")
            return LocalHttpServer::Reply::make(200, page(408));
        if (request.path() == "/c")
            return LocalHttpServer::Reply::make(200, page(405, "from-c"));
        if (m_replies.isEmpty())
            return LocalHttpServer::Reply::make(500, "no reply queued");
        return m_replies.size() > 1 ? m_replies.takeFirst() : m_replies.first();
    });
    QVERIFY(m_pages.start());

    m_service = std::make_unique<LocalVendorService>(vendortest::Salt, vendortest::TestKey);
    QVERIFY(m_service->start(TestEnv::instance()->home()));
    TestEnv::instance()->writeConfig(vendortest::config(*m_service));
    bg::CD->values->set("host", bg::Value(m_service->baseUrl().toStdString()));
    bg::CD->app->setVersion("1.0.0");
}

void TestQRLoginCheck::cleanupTestCase()
{
    CheckMgr::instance()->stopAll();
}

void TestQRLoginCheck::init()
{
    m_pages.clearRequests();
    m_replies.clear();
}

void TestQRLoginCheck::pollStates_data()
{
    QTest::addColumn<QList<QByteArray>>("bodies");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("stops");

    QTest::newRow("408 then 404 keep polling")
        << QList<QByteArray>{page(408), page(404)} << 200 << QList<int>{3, 0} << QString() << false;
    QTest::newRow("405 confirms with the code")
        << QList<QByteArray>{page(405, "c0de-Xq7")} << 200 << QList<int>{2}
        << QStringLiteral("c0de-Xq7") << true;
    QTest::newRow("403 cancelled")
        << QList<QByteArray>{page(403)} << 200 << QList<int>{1} << QString() << true;
    QTest::newRow("402 expired") << QList<QByteArray>{page(402)} << 200 << QList<int>{4}
                                 << QString() << true;
    QTest::newRow("500 expired") << QList<QByteArray>{page(500)} << 200 << QList<int>{4}
                                 << QString() << true;
    QTest::newRow("401 is an error")
        << QList<QByteArray>{page(401)} << 200 << QList<int>{5} << QString() << true;
    QTest::newRow("600 is an error")
        << QList<QByteArray>{page(600)} << 200 << QList<int>{5} << QString() << true;
    QTest::newRow("page without a state") << QList<QByteArray>{"<html>window.wx_errcode=0;</html>"}
                                          << 200 << QList<int>{5} << QString() << true;
    QTest::newRow("HTTP 404") << QList<QByteArray>{page(408)} << 404 << QList<int>{5} << QString()
                              << true;
}

void TestQRLoginCheck::pollStates()
{
    QFETCH(QList<QByteArray>, bodies);
    QFETCH(int, status);
    QFETCH(QList<int>, states);
    QFETCH(QString, code);
    QFETCH(bool, stops);

    QList<LocalHttpServer::Reply> replies;
    for (const QByteArray& body : bodies)
        replies << LocalHttpServer::Reply::make(status, body, "text/javascript");
    setReplies(replies);

    WechatQRLoginCheck check;
    QList<int> seen;
    QStringList codes;
    connect(&check, &WechatQRLoginCheck::sigQRCodeStateChanged, this, [&](int st, QString c) {
        seen << st;
        codes << c;
    });
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // The address as the service hands it, with a trailing slash that must go.
    QVERIFY(check.start(pollUrl(QStringLiteral("/poll?uuid=u1/"))));

    if (stops) {
        QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 10000);
        QTRY_COMPARE(seen, states);
        QCOMPARE(m_pages.requestCount(), 1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= states.size(), 10000);
        check.stop();
        QTRY_VERIFY(check.isFinished());
        QCOMPARE(seen.mid(0, states.size()), states);
        const QList<LocalHttpServer::Request> requests = m_pages.requests();
        QVERIFY(requests.size() >= 2);
        QCOMPARE(queryItem(requests.at(1), QStringLiteral("last")), QByteArray("408"));
    }

    const LocalHttpServer::Request first = m_pages.requests().first();
    QVERIFY2(first.target.startsWith("/poll?uuid=u1&last=0&_="), first.target.constData());
    const QByteArray stamp = queryItem(first, QStringLiteral("_"));
    QVERIFY(stamp.endsWith("123"));
    QVERIFY(stamp.toLongLong() >= before * 1000 + 123);
    QVERIFY(stamp.toLongLong() <= QDateTime::currentSecsSinceEpoch() * 1000 + 123);

    for (int i = 0; i < seen.size(); ++i)
        QCOMPARE(codes.at(i), seen.at(i) == WechatQRLoginCheck::Confirmed ? code : QString());
    QCOMPARE(check.lastCode(), code);
    // The one-time code is a login: it never reaches the log.
    if (!code.isEmpty())
        QVERIFY(!logText().contains(code.toLatin1()));
}

void TestQRLoginCheck::timedOutRequestIsRepeatedAtOnce()
{
    LocalHttpServer::Reply silent;
    silent.noAnswer = true;
    setReplies({silent, LocalHttpServer::Reply::make(200, page(405, "late"))});

    // A pause far longer than the test: only a repeat without it can answer in time.
    WechatQRLoginCheck check(1, 600000);
    QList<int> seen;
    connect(&check, &WechatQRLoginCheck::sigQRCodeStateChanged, this,
            [&](int st, QString) { seen << st; });
    QVERIFY(check.start(pollUrl()));
    QTRY_COMPARE_WITH_TIMEOUT(seen, QList<int>{2}, 15000);
    QCOMPARE(m_pages.requestCount(), 2);
    // The time-out did not count as an answer.
    QCOMPARE(queryItem(m_pages.requests().at(1), QStringLiteral("last")), QByteArray("0"));
}

void TestQRLoginCheck::hostilePage_data()
{
    QTest::addColumn<LocalHttpServer::Reply>("hostile");
    QTest::addColumn<QList<int>>("states");

    // A page that starts and never ends is a request that timed out: it is asked again, and
    // the next, proper answer is taken.
    LocalHttpServer::Reply endless = LocalHttpServer::Reply::make(200, QByteArray(4096, ' '));
    endless.stallAfterBytes = 32;
    QTest::newRow("page that never ends") << endless << QList<int>{2};
    // A page far beyond any poll answer is refused before it is read: the poll fails.
    LocalHttpServer::Reply huge =
        LocalHttpServer::Reply::make(200, QByteArray(9 * 1024 * 1024, 'w'));
    QTest::newRow("9 MB page") << huge << QList<int>{5};
}

void TestQRLoginCheck::hostilePage()
{
    QFETCH(LocalHttpServer::Reply, hostile);
    QFETCH(QList<int>, states);
    setReplies({hostile, LocalHttpServer::Reply::make(200, page(405, "after"))});

    GuiWatchdog watchdog;
    watchdog.start();
    WechatQRLoginCheck check(1, 100);
    QList<int> seen;
    connect(&check, &WechatQRLoginCheck::sigQRCodeStateChanged, this,
            [&](int st, QString) { seen << st; });
    QVERIFY(check.start(pollUrl()));
    QTRY_COMPARE_WITH_TIMEOUT(seen, states, 15000);
    QTRY_VERIFY(check.isFinished());
    const double heldMs = watchdog.stop();
    QVERIFY2(heldMs <= 100, qPrintable(QStringLiteral("GUI thread held %1 ms").arg(heldMs)));
}

void TestQRLoginCheck::stopReturnsAtOnceAndDropsTheLateAnswer()
{
    LocalHttpServer::Reply slow = LocalHttpServer::Reply::make(200, page(405, "stale"));
    slow.delayMs = 500;
    setReplies({slow});

    WechatQRLoginCheck check;
    QList<int> seen;
    connect(&check, &WechatQRLoginCheck::sigQRCodeStateChanged, this,
            [&](int st, QString) { seen << st; });
    QVERIFY(check.start(pollUrl()));
    QTRY_COMPARE(m_pages.requestCount(), 1);

    // The server answers on this thread only later: a stop that waited for the answer
    // would still be in the request here.
    check.stop();
    QVERIFY(check.isStopped());
    QVERIFY(!check.isFinished());
    QVERIFY(!check.start(pollUrl()));
    // The late answer ends the poll on its own, and is not reported.
    QTRY_VERIFY(check.isFinished());
    QCoreApplication::processEvents();
    QVERIFY(seen.isEmpty());
    QCOMPARE(m_pages.requestCount(), 1);
}

void TestQRLoginCheck::newCodeDoesNotWaitForAPeerThatNeverAnswers()
{
    LocalHttpServer::Reply silent;
    silent.noAnswer = true;
    setReplies({silent});
    CheckMgr* manager = CheckMgr::instance();
    manager->setTiming(WechatQRLoginCheck::DefaultTimeoutSeconds, 100);
    QList<QPair<int, QString>> seen;
    QMetaObject::Connection connection =
        connect(manager, &CheckMgr::sigQRCodeStateChanged, this,
                [&](int st, QString code) { seen << qMakePair(st, code); });

    manager->start(pollUrl(QStringLiteral("/silent?uuid=1")));
    QPointer<WechatQRLoginCheck> stuck = manager->checks().last();
    QTRY_COMPARE(m_pages.requestCount(), 1);

    // The new code is polled at once; the old poll is still inside its request, which
    // only its time-out ends.
    manager->start(pollUrl(QStringLiteral("/c?uuid=1")));
    QVERIFY(stuck);
    QVERIFY(stuck->isStopped());
    QVERIFY(!stuck->isFinished());
    QTRY_VERIFY(seen.contains(qMakePair(2, QStringLiteral("from-c"))));

    // Left alone, the old poll ends with its time-out and reports nothing.
    QTRY_VERIFY_WITH_TIMEOUT(stuck->isFinished(), 15000);
    QCoreApplication::processEvents();
    QCOMPARE(seen, (QList<QPair<int, QString>>{qMakePair(2, QStringLiteral("from-c"))}));
    // The next start deletes it.
    manager->start(pollUrl(QStringLiteral("/c?uuid=2")));
    QVERIFY(!stuck);

    disconnect(connection);
    manager->setTiming(WechatQRLoginCheck::DefaultTimeoutSeconds,
                       WechatQRLoginCheck::DefaultPauseMs);
    for (WechatQRLoginCheck* check : manager->checks()) {
        check->stop();
        QTRY_VERIFY(check->isFinished());
    }
}

void TestQRLoginCheck::untrustedCertificateEndsThePoll()
{
    // An authority nobody told the client to trust.
    const TestCert::Files files =
        TestCert::create(TestEnv::instance()->home(), QStringLiteral("stranger"));
    QVERIFY(files.isValid());
    LocalHttpServer stranger;
    stranger.setHandler([](const LocalHttpServer::Request&) {
        return LocalHttpServer::Reply::make(200, page(405, "x"));
    });
    QVERIFY(stranger.startTls(files.certificate, files.privateKey));

    WechatQRLoginCheck check;
    QList<int> seen;
    connect(&check, &WechatQRLoginCheck::sigQRCodeStateChanged, this,
            [&](int st, QString) { seen << st; });
    QVERIFY(check.start(stranger.baseUrl() + QStringLiteral("/poll?uuid=u1")));
    QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 10000);
    QTRY_COMPARE(seen, QList<int>{WechatQRLoginCheck::Failed});
    QCOMPARE(stranger.requestCount(), 0);
}

void TestQRLoginCheck::newStartStopsAndLaterDeletesOldChecks()
{
    CheckMgr* manager = CheckMgr::instance();
    for (WechatQRLoginCheck* old : manager->checks())
        old->stop();
    QList<QPair<int, QString>> seen;
    QMetaObject::Connection connection =
        connect(manager, &CheckMgr::sigQRCodeStateChanged, this,
                [&](int st, QString code) { seen << qMakePair(st, code); });

    manager->start(pollUrl(QStringLiteral("/a?uuid=1")));
    QPointer<WechatQRLoginCheck> first = manager->checks().last();
    QTRY_VERIFY(seen.contains(qMakePair(3, QString())));

    manager->start(pollUrl(QStringLiteral("/b?uuid=1")));
    // The old poll was told to stop (it ends on its own) and is kept until a start after
    // it has finished.
    QVERIFY(first);
    QVERIFY(first->isStopped());
    QVERIFY(manager->checks().contains(first.data()));
    QTRY_VERIFY(first->isFinished());
    QPointer<WechatQRLoginCheck> second = manager->checks().last();
    QVERIFY(second != first);
    int toA = 0;
    for (const LocalHttpServer::Request& request : m_pages.requests())
        toA += request.path() == "/a" ? 1 : 0;

    manager->start(pollUrl(QStringLiteral("/c?uuid=1")));
    QVERIFY(!first);
    QVERIFY(second && second->isStopped());
    QCOMPARE(manager->checks().size(), 2);
    QTRY_VERIFY(seen.contains(qMakePair(2, QStringLiteral("from-c"))));
    int toAAfter = 0;
    for (const LocalHttpServer::Request& request : m_pages.requests())
        toAAfter += request.path() == "/a" ? 1 : 0;
    QCOMPARE(toAAfter, toA);

    disconnect(connection);
    for (WechatQRLoginCheck* check : manager->checks())
        check->stop();
}

void TestQRLoginCheck::fetchCode_data()
{
    QTest::addColumn<LocalVendorService::Answer>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("imageAsked");

    const QByteArray full = R"({"wechat_qrcode": "%PAGES%/img/qr.jpg", "uuid": "u1",
                                "wechat_net": "%PAGES%/poll?uuid=u1"})";
    QTest::newRow("complete answer") << LocalVendorService::Answer::success(full) << 0 << true;
    QTest::newRow("enciphered answer") << LocalVendorService::Answer::enciphered(full) << 0 << true;
    QTest::newRow("no wechat_net")
        << LocalVendorService::Answer::success(
               R"({"wechat_qrcode": "%PAGES%/img/qr.jpg", "uuid": "u1"})")
        << int(GetWechatQRCode::IncompleteAnswer) << false;
    QTest::newRow("no uuid")
        << LocalVendorService::Answer::success(
               R"({"wechat_qrcode": "%PAGES%/img/qr.jpg", "wechat_net": "%PAGES%/p"})")
        << int(GetWechatQRCode::IncompleteAnswer) << false;
    QTest::newRow("image not found")
        << LocalVendorService::Answer::success(
               R"({"wechat_qrcode": "%PAGES%/img/missing.jpg", "uuid": "u1",
                   "wechat_net": "%PAGES%/p"})")
        << int(GetWechatQRCode::ImageNotLoaded) << true;
    QTest::newRow("service refuses")
        << LocalVendorService::Answer::failure(4001, "产品类型错误") << 4001 << false;
}

void TestQRLoginCheck::fetchCode()
{
    QFETCH(LocalVendorService::Answer, answer);
    QFETCH(int, code);
    QFETCH(bool, imageAsked);

    answer.result.replace("%PAGES%", m_pages.baseUrl().toLatin1());
    m_service->setAnswer(GetWechatQRCode::Path, answer);
    m_service->clearCalls();
    QFile::remove(GetWechatQRCode::imagePath());

    auto fetched = runOffThread([] {
        GetWechatQRCode request;
        std::string result;
        const bool ok = request.fetch(7, &result);
        return std::make_tuple(ok, request.code(), request.message(), result);
    });
    QVERIFY(waitFor(fetched));
    const auto [ok, outcome, message, result] = fetched.get();

    QCOMPARE(outcome, code);
    QCOMPARE(ok, code == 0);
    QCOMPARE(m_pages.requestCount(), imageAsked ? 1 : 0);
    const LocalVendorService::Call call = m_service->lastCall();
    QCOMPARE(m_service->callCount(), 1);
    QVERIFY(call.enveloped && call.signatureValid);
    QVERIFY(call.authorization.isEmpty());
    QCOMPARE(call.params["product_type"].asInt(), 7);

    QFile image(GetWechatQRCode::imagePath());
    if (!ok) {
        QVERIFY(!message.empty());
        QVERIFY(result.empty());
        QVERIFY(!image.exists());
        return;
    }
    Json::Value object;
    QVERIFY(Json::Reader().parse(result, object));
    QCOMPARE(QString::fromStdString(object["img_path"].asString()), GetWechatQRCode::imagePath());
    QCOMPARE(QString::fromStdString(object["uuid"].asString()), QStringLiteral("u1"));
    QVERIFY(image.open(QIODevice::ReadOnly));
    QCOMPARE(image.readAll(), QByteArray("qr-image-bytes"));
}

POLYVANE_TEST_MAIN(TestQRLoginCheck)
#include "tst_qrlogincheck.moc"
