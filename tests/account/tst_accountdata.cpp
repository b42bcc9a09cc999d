#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include <json/json.h>

#include <bg/bridge.h>

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

#include "accountsession.h"
#include "chrome/framelesstitlewidget.h"
#include "localhttpserver.h"
#include "modulekeelson.h"
#include "login/accountdata.h"
#include "login/adform.h"
#include "login/userheaderform.h"
#include "login/userinfodialog.h"
#include "platform/desktop.h"
#include "platform/sim/simdesktop.h"
#include "testenv.h"

namespace {

const char* const kCipherKey = "0123456789abcdef";

std::string stored(const char* key)
{
    std::string value;
    if (!bg::CD->store->read(key, &value))
        return "<absent>";
    return value;
}

void storeText(const char* key, const std::string& value)
{
    QVERIFY(bg::CD->store->write(key, value));
    QVERIFY(bg::CD->store->commit());
}

std::string protectedText(const std::string& plain)
{
    std::string blob;
    if (!platform::desktop().protectSecret(plain, &blob))
        return std::string();
    return QByteArray::fromStdString(blob).toBase64().toStdString();
}

std::string unprotectedText(const std::string& storedText)
{
    std::string plain;
    const QByteArray blob = QByteArray::fromBase64(QByteArray::fromStdString(storedText));
    if (!platform::desktop().unprotectSecret(blob.toStdString(), &plain))
        return "<unreadable>";
    return plain;
}

QString named(const char* key)
{
    return QString::fromStdString(bg::CD->values->get(key).toStdString());
}

bg::Value::Tag namedType(const char* key)
{
    return static_cast<bg::Value::Tag>(bg::CD->values->get(key).type());
}

Json::Value parseJson(const char* text)
{
    Json::Value value;
    Json::Reader().parse(text, value, false);
    return value;
}

// Everything `function` writes to the process's standard output.
QByteArray captureStdout(const std::function<void()>& function)
{
    QTemporaryFile file;
    if (!file.open())
        return "<no capture file>";
    std::fflush(stdout);
    const int saved = dup(1);
    dup2(file.handle(), 1);
    function();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    QFile reader(file.fileName());
    reader.open(QIODevice::ReadOnly);
    return reader.readAll();
}

QByteArray imageBytes(const QColor& color, const char* format, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool near(QColor a, QColor b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QString configWithAd(const QString& adMembers)
{
    return QStringLiteral("{\"ad\": {%1}}").arg(adMembers);
}

const char* const kFullAd =
    "\"name\": \"广告\", \"describle\": \"说明\", \"url\": \"https://ad.example.test/x\", "
    "\"logo_base64\": \"%1\", \"back_color\": \"#336699\"";

} // namespace

class TestAccountData : public QObject
{
    Q_OBJECT

public slots:
    void captureUrl(const QUrl& url) { m_opened.append(url); }

private slots:
    void initTestCase();
    void remembersTheLoginProtected();
    void turningAutoLoginOffForgetsTheLogin();
    void storeFileHoldsNoPlainDigest();
    void automaticLoginNeedsAReadableRememberedLogin_data();
    void automaticLoginNeedsAReadableRememberedLogin();
    void storesAndPublishesTheRecord();
    void takesMissingOrMistypedMembersAsEmpty_data();
    void takesMissingOrMistypedMembersAsEmpty();
    void concurrentLoginsNeverMixTwoAccounts();
    void signOutEmptiesEveryPublishedValue();
    void userPageOpensTheEncipheredMessage_data();
    void userPageOpensTheEncipheredMessage();
    void userPageNeedsHostAndKey();
    void advertisementChecks_data();
    void advertisementChecks();
    void advertisementErrorGoesToStandardOutput();
    void advertisementLogo_data();
    void advertisementLogo();
    void avatarDownloadsFromTheWeb();
    void avatarFailureKeepsTheDefaultHead();
    void avatarOfAnOvertakenDownloadIsDropped();
    void accountWindowShowsTheAccount();
    void accountWindowIsFramed();
    void accountWindowClosesWithTheMouse();
    void accountWindowCommands();
    void accountWindowAdvertisementArea();

private:
    void resetState();

    QList<QUrl> m_opened;
};

void TestAccountData::initTestCase()
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "captureUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "captureUrl");

    // The automatic login fires once, two seconds after the account data is created, from
    // what is remembered in the store by then.
    QElapsedTimer clock;
    clock.start();
    AccountData* data = AccountData::instance();
    QSignalSpy spy(data, &AccountData::sig_autoLogin);
    data->setLogin(QStringLiteral("alice"), QStringLiteral("d1g3st-alice"), true);
    QVERIFY(spy.wait(6000));
    QVERIFY(clock.elapsed() >= 1900);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("alice"));
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("d1g3st-alice"));
}

void TestAccountData::resetState()
{
    AccountData::instance()->reset();
    m_opened.clear();
    TestEnv::instance()->writeConfig(QString());
    bg::CD->values->set("host", bg::Value(std::string()));
}

void TestAccountData::remembersTheLoginProtected()
{
    resetState();
    AccountData* data = AccountData::instance();
    data->setLogin(QStringLiteral("bob"), QStringLiteral("digest-of-bob"), true);

    QCOMPARE(stored("keyauto"), std::string("1"));
    QCOMPARE(stored("account"), std::string("bob"));
    const std::string password = stored("password");
    QVERIFY(!password.empty());
    QVERIFY(password.find("digest-of-bob") == std::string::npos);
    QCOMPARE(unprotectedText(password), std::string("digest-of-bob"));
    QVERIFY(data->autoLogin());
    QCOMPARE(data->account(), QStringLiteral("bob"));

    // Without automatic login nothing of the login is kept.
    data->setLogin(QStringLiteral("bob"), QStringLiteral("digest-of-bob"), false);
    QCOMPARE(stored("keyauto"), std::string("0"));
    QCOMPARE(stored("account"), std::string());
    QCOMPARE(stored("password"), std::string());
    QVERIFY(!data->autoLogin());
    QVERIFY(data->account().isEmpty());
}

void TestAccountData::turningAutoLoginOffForgetsTheLogin()
{
    resetState();
    AccountData* data = AccountData::instance();
    data->setLogin(QStringLiteral("carl"), QStringLiteral("digest-of-carl"), true);
    data->slot_setAutoLogin(false);
    QCOMPARE(stored("keyauto"), std::string("0"));
    QCOMPARE(stored("account"), std::string());
    QCOMPARE(stored("password"), std::string());

    // Read back from the store, the login stays forgotten.
    data->slot_read();
    QVERIFY(!data->autoLogin());
    QVERIFY(data->account().isEmpty());
    QSignalSpy spy(data, &AccountData::sig_autoLogin);
    data->slot_delayRead();
    QCOMPARE(spy.count(), 0);
}

void TestAccountData::storeFileHoldsNoPlainDigest()
{
    resetState();
    const QByteArray account = "account-7f3a9c";
    const QByteArray digest = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
    AccountData::instance()->setLogin(QString::fromLatin1(account), QString::fromLatin1(digest),
                                      true);

    // What the store committed, as it lies on disk (the database and its write-ahead log).
    QByteArray bytes;
    const QString base = QDir(TestEnv::instance()->home()).filePath(QStringLiteral("store.sqlite"));
    for (const QString& path : {base, base + QStringLiteral("-wal")}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    QVERIFY2(bytes.contains(account), "the store file was not found or holds no account");
    QVERIFY(!bytes.contains(digest));
    QVERIFY(!bytes.contains(digest.toBase64()));
}

void TestAccountData::automaticLoginNeedsAReadableRememberedLogin_data()
{
    QTest::addColumn<QString>("keyauto"); // "<absent>" leaves the key out
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password"); // "protected:<digest>" stores it protected
    QTest::addColumn<bool>("logsIn");

    QTest::newRow("remembered") << "1"
                                << "dora"
                                << "protected:dg-dora" << true;
    QTest::newRow("flag off") << "0"
                              << "dora"
                              << "protected:dg-dora" << false;
    QTest::newRow("flag absent") << "<absent>"
                                 << "dora"
                                 << "protected:dg-dora" << false;
    QTest::newRow("empty digest") << "1"
                                  << "dora"
                                  << "" << false;
    QTest::newRow("empty account") << "1"
                                   << ""
                                   << "protected:dg-dora" << false;
    QTest::newRow("digest in clear") << "1"
                                     << "dora"
                                     << "dg-dora" << false;
    QTest::newRow("not base64") << "1"
                                << "dora"
                                << "!!!*" << false;
    QTest::newRow("empty protected digest") << "1"
                                            << "dora"
                                            << "protected:" << false;
}

void TestAccountData::automaticLoginNeedsAReadableRememberedLogin()
{
    QFETCH(QString, keyauto);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, logsIn);

    resetState();
    if (keyauto == QLatin1String("<absent>"))
        QVERIFY(bg::CD->store->remove("keyauto"));
    else
        storeText("keyauto", keyauto.toStdString());
    storeText("account", account.toStdString());
    std::string passwordText = password.toStdString();
    if (password.startsWith(QLatin1String("protected:"))) {
        passwordText = protectedText(password.mid(10).toStdString());
        QVERIFY(!passwordText.empty());
    }
    storeText("password", passwordText);

    AccountData* data = AccountData::instance();
    QSignalSpy spy(data, &AccountData::sig_autoLogin);
    data->slot_delayRead();
    QCOMPARE(spy.count(), logsIn ? 1 : 0);
    if (logsIn) {
        QCOMPARE(spy.at(0).at(0).toString(), account);
        QCOMPARE(spy.at(0).at(1).toString(), password.mid(10));
    }
    // A missing flag is created as off.
    if (keyauto == QLatin1String("<absent>"))
        QCOMPARE(stored("keyauto"), std::string("0"));
}

void TestAccountData::storesAndPublishesTheRecord()
{
    resetState();
    AccountData* data = AccountData::instance();
    data->setUserData(parseJson(R"({"avatar": "http://img.example.test/a.jpg",
        "email": "e@example.test", "telphone": "13800000000", "token": "tok-123",
        "user_name": "张三", "user_id": 4711, "device_id": 99})"));

    QVERIFY(data->isLoggedIn());
    QCOMPARE(data->userName(), QStringLiteral("张三"));
    QCOMPARE(data->displayName(), QStringLiteral("张三"));
    QCOMPARE(data->userId(), qint64(4711));
    QCOMPARE(data->deviceId(), qint64(99));
    QCOMPARE(data->token(), QStringLiteral("tok-123"));
    QCOMPARE(data->avatar(), QStringLiteral("http://img.example.test/a.jpg"));
    QCOMPARE(data->email(), QStringLiteral("e@example.test"));
    QCOMPARE(data->telphone(), QStringLiteral("13800000000"));

    QCOMPARE(named("user.userName"), QStringLiteral("张三"));
    QCOMPARE(namedType("user.id"), bg::Value::TagInt);
    QCOMPARE(bg::CD->values->get("user.id").toInt(), 4711LL);
    QCOMPARE(namedType("user.deviceId"), bg::Value::TagInt);
    QCOMPARE(bg::CD->values->get("user.deviceId").toInt(), 99LL);
    QCOMPARE(named("user.token"), QStringLiteral("tok-123"));
    QCOMPARE(named("user.userAvatar"), QStringLiteral("http://img.example.test/a.jpg"));
    QCOMPARE(named("user_email"), QStringLiteral("e@example.test"));
    QCOMPARE(named("user_telphone"), QStringLiteral("13800000000"));

    const AccountSession::Snapshot session = AccountSession::current();
    QCOMPARE(session.accountId, std::int64_t(4711));
    QCOMPARE(session.token, std::string("tok-123"));
}

void TestAccountData::takesMissingOrMistypedMembersAsEmpty_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<QString>("token");

    QTest::newRow("empty name shows the id")
        << R"({"user_name": "", "user_id": 4242, "token": "t"})"
        << "4242" << qint64(4242) << "t";
    QTest::newRow("no name") << R"({"user_id": 17})"
                             << "17" << qint64(17) << "";
    QTest::newRow("id as text") << R"({"user_name": "x", "user_id": "17", "token": 5})"
                                << "x" << qint64(0) << "";
    QTest::newRow("empty object") << "{}"
                                  << "0" << qint64(0) << "";
    QTest::newRow("not an object") << "[1, 2]"
                                   << "0" << qint64(0) << "";
    QTest::newRow("null") << "null"
                          << "0" << qint64(0) << "";
}

void TestAccountData::takesMissingOrMistypedMembersAsEmpty()
{
    QFETCH(QString, result);
    QFETCH(QString, displayName);
    QFETCH(qint64, userId);
    QFETCH(QString, token);

    resetState();
    AccountData* data = AccountData::instance();
    // A full record first, so that stale fields would show.
    data->setUserData(parseJson(R"({"avatar": "a", "email": "e", "telphone": "t",
        "token": "old", "user_name": "old", "user_id": 1, "device_id": 2})"));
    data->setUserData(parseJson(result.toUtf8().constData()));

    QCOMPARE(data->displayName(), displayName);
    QCOMPARE(data->userId(), userId);
    QCOMPARE(data->isLoggedIn(), userId != 0);
    QCOMPARE(data->token(), token);
    QCOMPARE(data->deviceId(), qint64(0));
    QVERIFY(data->avatar().isEmpty());
    QVERIFY(data->email().isEmpty());
    QVERIFY(data->telphone().isEmpty());
    QCOMPARE(bg::CD->values->get("user.id").toInt(), static_cast<long long>(userId));
    QCOMPARE(named("user.token"), token);
}

void TestAccountData::concurrentLoginsNeverMixTwoAccounts()
{
    resetState();
    AccountData* data = AccountData::instance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([data, t] {
            for (int i = 0; i < 200; ++i) {
                const int id = t * 1000 + i + 1;
                Json::Value result(Json::objectValue);
                result["user_id"] = id;
                result["token"] = "tok-" + std::to_string(id);
                result["user_name"] = "name-" + std::to_string(id);
                data->setUserData(result);
                // Readers on other threads see one account at a time.
                const AccountSession::Snapshot s = AccountSession::current();
                if (s.token != "tok-" + std::to_string(s.accountId))
                    std::abort();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const qint64 id = data->userId();
    QCOMPARE(data->token(), QStringLiteral("tok-%1").arg(id));
    QCOMPARE(data->userName(), QStringLiteral("name-%1").arg(id));
    QCOMPARE(bg::CD->values->get("user.id").toInt(), static_cast<long long>(id));
    QCOMPARE(named("user.token"), QStringLiteral("tok-%1").arg(id));
    QCOMPARE(named("user.userName"), QStringLiteral("name-%1").arg(id));
    QCOMPARE(AccountSession::current().accountId, std::int64_t(id));
}

void TestAccountData::signOutEmptiesEveryPublishedValue()
{
    resetState();
    AccountData* data = AccountData::instance();
    data->setUserData(parseJson(R"({"avatar": "a", "email": "e", "telphone": "t",
        "token": "tok", "user_name": "n", "user_id": 5, "device_id": 6})"));
    bg::CD->values->set("user_nickname", bg::Value(std::string("昵称")));
    data->setLogin(QStringLiteral("eve"), QStringLiteral("dg-eve"), true);

    data->reset();

    for (const char* name : {"user.userName", "user.id", "user.deviceId", "user.token",
                             "user.userAvatar", "user_email", "user_telphone", "user_nickname"})
        QVERIFY2(named(name).isEmpty(), name);
    QVERIFY(!data->isLoggedIn());
    QVERIFY(data->token().isEmpty());
    QVERIFY(!AccountSession::current().signedIn());
    QCOMPARE(stored("keyauto"), std::string("0"));
    QCOMPARE(stored("account"), std::string());
    QCOMPARE(stored("password"), std::string());
}

void TestAccountData::userPageOpensTheEncipheredMessage_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("page");

    QTest::newRow("cut at /vip") << "http://127.0.0.1:9/vip/api"
                                 << "http://127.0.0.1:9";
    QTest::newRow("no /vip") << "https://user.example.test/center"
                             << "https://user.example.test/center";
}

void TestAccountData::userPageOpensTheEncipheredMessage()
{
    QFETCH(QString, host);
    QFETCH(QString, page);

    resetState();
    TestEnv::instance()->writeConfig(
        QStringLiteral("[vendor]\ncipher_key_test=%1\n").arg(QLatin1String(kCipherKey)));
    bg::CD->values->set("host", bg::Value(host.toStdString()));
    bg::CD->values->set("FKey_ProductType", bg::Value(1001));
    AccountData* data = AccountData::instance();
    data->setUserData(parseJson(R"({"token": "tok-page", "user_id": 321})"));

    QVERIFY(data->openUserPage(AccountData::UserPage::UserCenter));
    QCOMPARE(m_opened.size(), 1);
    const QUrl url = m_opened.first();
    QCOMPARE(url.adjusted(QUrl::RemoveQuery).toString(), page);

    // The cipher text is percent-encoded: its base64 signs never stand as they are.
    const QString encoded = url.query(QUrl::FullyEncoded);
    QVERIFY(encoded.startsWith(QLatin1String("clientMsg=")));
    QVERIFY(!encoded.mid(10).contains(QRegularExpression(QStringLiteral("[+/=&]"))));

    const QString cipher =
        QUrlQuery(url).queryItemValue(QStringLiteral("clientMsg"), QUrl::FullyDecoded);
    const std::string plain = bg::CD->crypto->decrypt(cipher.toStdString(), kCipherKey, 0);
    const Json::Value message = parseJson(plain.c_str());
    QCOMPARE(message["user_id"].asInt64(), Json::Int64(321));
    QCOMPARE(message["product_type"].asInt(), 1001);
    QCOMPARE(message["token"].asString(), std::string("tok-page"));
    QCOMPARE(message["jump_target"].asString(), std::string("user-center"));
}

void TestAccountData::userPageNeedsHostAndKey()
{
    resetState();
    AccountData* data = AccountData::instance();
    data->setUserData(parseJson(R"({"token": "tok", "user_id": 3})"));

    // No host: nothing is opened.
    TestEnv::instance()->writeConfig(
        QStringLiteral("[vendor]\ncipher_key_test=%1\n").arg(QLatin1String(kCipherKey)));
    QVERIFY(!data->openUserPage(AccountData::UserPage::UserCenter));
    // A host but no key: the message would go out unreadable, so nothing is opened.
    TestEnv::instance()->writeConfig(QString());
    bg::CD->values->set("host", bg::Value(std::string("http://127.0.0.1:9/vip")));
    QVERIFY(!data->openUserPage(AccountData::UserPage::UserCenter));
    QVERIFY(m_opened.isEmpty());
}

void TestAccountData::advertisementChecks_data()
{
    QTest::addColumn<QString>("configs");
    QTest::addColumn<QString>("error"); // empty: a valid entry

    const QString full = QString::fromUtf8(kFullAd).arg(QStringLiteral("data:x,AAAA"));
    QTest::newRow("valid") << configWithAd(full) << "";
    QTest::newRow("empty") << ""
                           << "app_configs is empty !";
    QTest::newRow("not json") << "{\"ad\": "
                              << "app_configs json format is error !";
    QTest::newRow("null") << "null"
                          << "app_configs json has no content!";
    QTest::newRow("empty object") << "{}"
                                  << "app_configs json has no content!";
    QTest::newRow("no ad") << "{\"other\": 1}"
                           << "app_configs has no ad field !";
    QTest::newRow("array") << "[1]"
                           << "app_configs has no ad field !";
    QTest::newRow("ad no object") << "{\"ad\": 5}"
                                  << "app_configs ad value has no name filed !";
    QTest::newRow("no name") << configWithAd(QStringLiteral("\"describle\": \"d\""))
                             << "app_configs ad value has no name filed !";
    QTest::newRow("no describle") << configWithAd(QStringLiteral("\"name\": \"n\""))
                                  << "app_configs ad value has no describle filed !";
    QTest::newRow("no url") << configWithAd(QStringLiteral(
                                   "\"name\": \"n\", \"describle\": \"d\", "
                                   "\"logo_base64\": \"l\", \"back_color\": \"red\""))
                            << "app_configs ad value has no url filed !";
    QTest::newRow("no logo") << configWithAd(QStringLiteral(
                                    "\"name\": \"n\", \"describle\": \"d\", \"url\": \"u\""))
                             << "app_configs ad value has no logo_base64 filed !";
    QTest::newRow("no back_color")
        << configWithAd(QStringLiteral("\"name\": \"n\", \"describle\": \"d\", \"url\": \"u\", "
                                       "\"logo_base64\": \"l\""))
        << "app_configs ad value has no back_color filed !";
}

void TestAccountData::advertisementChecks()
{
    QFETCH(QString, configs);
    QFETCH(QString, error);

    bg::CD->values->set("AppConfigsSignal", bg::Value(configs.toStdString()));
    AdForm form;
    bool loaded = false;
    captureStdout([&] { loaded = form.load(); });
    QCOMPARE(loaded, error.isEmpty());
    QCOMPARE(form.hasAd(), error.isEmpty());
    QCOMPARE(form.lastError(), error);
    if (loaded) {
        QCOMPARE(form.entry().name, QStringLiteral("广告"));
        QCOMPARE(form.entry().describle, QStringLiteral("说明"));
        QCOMPARE(form.entry().url, QStringLiteral("https://ad.example.test/x"));
        QCOMPARE(form.entry().backColor, QColor(0x33, 0x66, 0x99));
    }
}

void TestAccountData::advertisementErrorGoesToStandardOutput()
{
    bg::CD->values->set(
        "AppConfigsSignal",
        bg::Value(configWithAd(QStringLiteral("\"name\": \"n\", \"describle\": \"d\", "
                                              "\"logo_base64\": \"l\", \"back_color\": \"red\""))
                      .toStdString()));
    UserInfoDialog dialog;
    const QByteArray out = captureStdout([&] { dialog.refreshAd(); });
    QCOMPARE(out, QByteArray(" --------- app_configs ad value has no url filed ! \n"));
    auto* ad = dialog.findChild<AdForm*>(QStringLiteral("widget_ad"));
    QVERIFY(ad);
    QVERIFY(!ad->isVisibleTo(&dialog));
    QCOMPARE(dialog.size(), QSize(488, 296));
}

void TestAccountData::advertisementLogo_data()
{
    QTest::addColumn<QString>("logo");
    QTest::addColumn<bool>("hasPicture");

    const QString png = QString::fromLatin1(imageBytes(Qt::green, "PNG", QSize(64, 32)).toBase64());
    QTest::newRow("data url") << QStringLiteral("data:image/png;base64,") + png << true;
    QTest::newRow("without comma") << png << false;
    QTest::newRow("not an image") << QStringLiteral("data:image/png;base64,AAAA") << false;
}

void TestAccountData::advertisementLogo()
{
    QFETCH(QString, logo);
    QFETCH(bool, hasPicture);

    QCOMPARE(!AdEntry::logo(logo).isNull(), hasPicture);

    bg::CD->values->set(
        "AppConfigsSignal",
        bg::Value(configWithAd(QString::fromUtf8(kFullAd).arg(logo)).toStdString()));
    AdForm form;
    QVERIFY(form.load());
    form.showAd();
    auto* label = form.findChild<QLabel*>(QStringLiteral("label_logo"));
    QVERIFY(label);
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    QCOMPARE(!shown.isNull(), hasPicture);
    if (hasPicture)
        QCOMPARE(shown.size(), QSize(32, 16)); // fitted into 32 x 32, aspect kept
}

void TestAccountData::avatarDownloadsFromTheWeb()
{
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([](const LocalHttpServer::Request& request) {
        if (request.path() == "/red.jpg")
            return LocalHttpServer::Reply::make(200, imageBytes(Qt::red, "JPG", QSize(30, 30)),
                                                "image/jpeg");
        return LocalHttpServer::Reply::make(404, "not found");
    });

    UserHeaderForm form;
    form.resize(124, 94);
    QSignalSpy spy(&form, &UserHeaderForm::sig_imageUpdated);
    form.setUrl(server.baseUrl() + QStringLiteral("/red.jpg"));
    QVERIFY(spy.wait(10000));
    QVERIFY(!form.image().isNull());
    QVERIFY(near(form.image().pixelColor(5, 5), Qt::red));

    const QFileInfo file(UserHeaderForm::downloadPath());
    QCOMPARE(file.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY(file.fileName().startsWith(QLatin1String("img_")));
    QVERIFY(file.fileName().endsWith(QLatin1String(".jpg")));
    QVERIFY(file.exists());

    // Fitted with its aspect (30 x 30 into 124 x 94: 94 x 94 from x = 15) and centred.
    const QImage shown = form.grab().toImage();
    QVERIFY(near(shown.pixelColor(62, 47), Qt::red));
    QVERIFY(near(shown.pixelColor(20, 47), Qt::red));
    QVERIFY(!near(shown.pixelColor(10, 47), Qt::red));
    QVERIFY(!near(shown.pixelColor(114, 47), Qt::red));
}

void TestAccountData::avatarFailureKeepsTheDefaultHead()
{
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([](const LocalHttpServer::Request& request) {
        if (request.path() == "/png")
            return LocalHttpServer::Reply::make(200, imageBytes(Qt::red, "PNG"), "image/png");
        return LocalHttpServer::Reply::make(404, "not found");
    });

    UserHeaderForm form;
    form.resize(124, 94);
    const QImage defaultHead = form.grab().toImage();

    for (const char* path : {"/missing.jpg", "/png"}) {
        QSignalSpy spy(&form, &UserHeaderForm::sig_imageUpdated);
        form.setUrl(server.baseUrl() + QLatin1String(path));
        QVERIFY2(spy.wait(10000), path);
        QVERIFY2(form.image().isNull(), path);
        QCOMPARE(form.grab().toImage(), defaultHead);
    }

    // A local file that is no image: the default head too, at once.
    form.setUrl(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("nothing.jpg")));
    QVERIFY(form.image().isNull());
    QCOMPARE(form.grab().toImage(), defaultHead);
}

void TestAccountData::avatarOfAnOvertakenDownloadIsDropped()
{
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([](const LocalHttpServer::Request& request) {
        LocalHttpServer::Reply reply = LocalHttpServer::Reply::make(
            200, imageBytes(request.path() == "/old.jpg" ? Qt::blue : Qt::red, "JPG"),
            "image/jpeg");
        if (request.path() == "/old.jpg")
            reply.delayMs = 300;
        return reply;
    });

    UserHeaderForm form;
    QSignalSpy spy(&form, &UserHeaderForm::sig_imageUpdated);
    form.setUrl(server.baseUrl() + QStringLiteral("/old.jpg"));
    QTRY_COMPARE(server.requestCount(), 1);
    form.setUrl(server.baseUrl() + QStringLiteral("/new.jpg"));
    QVERIFY(spy.wait(10000));
    QCOMPARE(spy.count(), 1);
    QVERIFY(near(form.image().pixelColor(5, 5), Qt::red));
    QCOMPARE(server.requestCount(), 2);
}

void TestAccountData::accountWindowShowsTheAccount()
{
    resetState();
    UserInfoDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("账号信息"));
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog.size(), QSize(488, 296));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    auto* ad = dialog.findChild<AdForm*>(QStringLiteral("widget_ad"));
    QVERIFY(ad && !ad->isVisibleTo(&dialog));

    const QString avatar = QDir(TestEnv::instance()->home()).filePath(QStringLiteral("head.png"));
    QImage(20, 20, QImage::Format_RGB32).save(avatar);
    AccountData::instance()->setUserData(
        parseJson(QStringLiteral(R"({"user_name": "", "user_id": 4242, "avatar": "%1"})")
                      .arg(avatar)
                      .toUtf8()
                      .constData()));
    dialog.refreshUserInfo();
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_username"))->text(),
             QStringLiteral("4242"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_userid"))->text(),
             QStringLiteral("4242"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_userid_caption"))->text(),
             QStringLiteral("用户ID:"));
    auto* header = dialog.findChild<UserHeaderForm*>(QStringLiteral("widget_header"));
    QVERIFY(header);
    QCOMPARE(header->url(), avatar);
    QVERIFY(!header->image().isNull());
}

void TestAccountData::accountWindowIsFramed()
{
    // The module object that answers the framing request, as the bridge would make it.
    std::unique_ptr<bg::Interface> module(keelson::createComponent(bg::CD));
    module->takeServices(*bg::CD);
    {
        UserInfoDialog dialog;
        auto* title = dialog.findChild<FrameLessTitleWidget*>();
        QVERIFY(title);
        QCOMPARE(title->titleText(), QStringLiteral("账号信息"));
        QCOMPARE(title->height(), 32);
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.size(), QSize(488, 296));
    }
    module.reset();
    QVERIFY(!keelson::CD);
}

void TestAccountData::accountWindowClosesWithTheMouse()
{
    std::unique_ptr<bg::Interface> module(keelson::createComponent(bg::CD));
    module->takeServices(*bg::CD);
    {
        UserInfoDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* close = dialog.findChild<QToolButton*>(QStringLiteral("toolButton_close"));
        QVERIFY(close);
        QVERIFY(close->isVisible());
        // Closing is what Escape does: the dialog is rejected and hidden.
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!dialog.isVisible());
        // The title bar keeps its other elements hidden.
        QVERIFY(!dialog.findChild<QToolButton*>(QStringLiteral("toolButton_min"))->isVisible());
    }
    module.reset();
}

void TestAccountData::accountWindowCommands()
{
    resetState();
    bg::CD->values->set("changePasswordUrl",
                        bg::Value(std::string("https://user.example.test/changepwd")));
    UserInfoDialog dialog;
    dialog.show();

    QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("toolButton_changepwd")),
                      Qt::LeftButton);
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.first(), QUrl(QStringLiteral("https://user.example.test/changepwd")));

    // Only web pages go to the browser.
    bg::CD->values->set("changePasswordUrl", bg::Value(std::string("file:///etc/passwd")));
    QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("toolButton_changepwd")),
                      Qt::LeftButton);
    QCOMPARE(m_opened.size(), 1);

    AccountData::instance()->setUserData(parseJson(R"({"token": "t", "user_id": 8})"));
    AccountData::instance()->setLogin(QStringLiteral("fay"), QStringLiteral("dg"), true);
    QSignalSpy spy(&dialog, &UserInfoDialog::sig_login);
    QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("toolButton_loginout")),
                      Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QVERIFY(!AccountData::instance()->isLoggedIn());
    QVERIFY(named("user.token").isEmpty());
    QCOMPARE(stored("keyauto"), std::string("0"));
    QVERIFY(!dialog.isVisible());
}

void TestAccountData::accountWindowAdvertisementArea()
{
    const QString png = QString::fromLatin1(imageBytes(Qt::green, "PNG", QSize(32, 32)).toBase64());
    bg::CD->values->set(
        "AppConfigsSignal",
        bg::Value(configWithAd(QString::fromUtf8(kFullAd).arg(QStringLiteral("data:,") + png))
                      .toStdString()));
    m_opened.clear();
    UserInfoDialog dialog;
    dialog.refreshAd();
    auto* ad = dialog.findChild<AdForm*>(QStringLiteral("widget_ad"));
    QVERIFY(ad->isVisibleTo(&dialog));
    QCOMPARE(dialog.size(), QSize(488, 350));
    QCOMPARE(ad->findChild<QLabel*>(QStringLiteral("label_name"))->text(), QStringLiteral("广告"));
    QCOMPARE(ad->findChild<QLabel*>(QStringLiteral("label_describle"))->text(),
             QStringLiteral("说明"));
    // The entry's colour fills the area.
    ad->resize(200, 54);
    QCOMPARE(ad->grab().toImage().pixelColor(100, 2), QColor(0x33, 0x66, 0x99));

    // The link opens the entry's address, whatever it carries itself.
    emit ad->findChild<QLabel*>(QStringLiteral("label_url"))->linkActivated(QStringLiteral("#"));
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://ad.example.test/x"))});

    // The entry goes away: the area is hidden again.
    bg::CD->values->set("AppConfigsSignal", bg::Value(std::string()));
    captureStdout([&] { dialog.refreshAd(); });
    QVERIFY(!ad->isVisibleTo(&dialog));
    QCOMPARE(dialog.size(), QSize(488, 296));
}

POLYVANE_TEST_MAIN(TestAccountData)
#include "tst_accountdata.moc"
