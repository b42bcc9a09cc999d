// The login dialog as the module shows it, against a local vendor service, a local page
// server for the WeChat code and its poll, and a local chat service for the phone scan.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include <json/json.h>

#include <bg/bridge.h>

#include "chrome/framelesstitlewidget.h"
#include "chrome/framelesswidgethelper.h"
#include "localhttpserver.h"
#include "localvendorservice.h"
#include "login/accountdata.h"
#include "login/checkmgr.h"
#include "login/getwechatqrcode.h"
#include "login/logindialog.h"
#include "login/qrwidget.h"
#include "login/userlogin.h"
#include "login/wechatloginbycode.h"
#include "login/wechatqrlogincheck.h"
#include "loginui.h"
#include "modulekeelson.h"
#include "servicetestsupport.h"
#include "testenv.h"

#include <memory>

namespace {

const char kUnionPath[] = "/login/clientWxUnionidLogin";
const char kSecretToken[] = "tok-Secret-9z";
const int kProductType = 16000;

const QByteArray kAccountRecord =
    R"({"user_id": 42, "user_name": "alice", "token": "tok-Secret-9z", "device_id": 7,
        "avatar": "", "email": "a@example.invalid", "telphone": "123"})";

QByteArray page(int wxErrcode, const QByteArray& code = QByteArray())
{
    return "window.wx_errcode=" + QByteArray::number(wxErrcode) + ";window.wx_code='" + code + "';";
}

QString named(const char* key)
{
    return QString::fromStdString(bg::CD->values->get(key).toStdString());
}

std::string digestOf(const char* password)
{
    return bg::CD->crypto->digest(password);
}

QByteArray logText()
{
    QFile file(QString::fromStdString(bg::dataDirectory()) + QStringLiteral("/polyvane.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string stored(const char* key)
{
    std::string value;
    bg::CD->store->read(key, &value);
    return value;
}

void emitBridge(const char* signal, const bg::Value& value)
{
    bg::CD->values->emitSignal(signal, value);
}

// A chat service on a thread of its own: the room join blocks the dialog's thread.
class ChatService
{
public:
    ChatService()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_server = new LocalHttpServer;
                m_server->setHandler([](const LocalHttpServer::Request& request) {
                    if (request.path() == "/r/open/login")
                        return LocalHttpServer::Reply::make(
                            200, R"({"error": "", "data": {"token": "room-token"}})",
                            "application/json");
                    return LocalHttpServer::Reply::make(
                        404, "<!DOCTYPE html><html><body>Room not found</body></html>",
                        "text/html");
                });
                m_server->start();
                m_url = m_server->baseUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ChatService()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString url() const { return m_url; }
    QList<LocalHttpServer::Request> requests() const { return m_server->requests(); }

private:
    QThread m_thread;
    QObject m_context;
    LocalHttpServer* m_server = nullptr;
    QString m_url;
};

} // namespace

class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void rememberedLoginSignsInAtStart();
    void formAndFrame();
    void emptyFieldsSendNothing_data();
    void emptyFieldsSendNothing();
    void passwordLoginSucceeds();
    void wrongPasswordForgetsTheLogin();
    void refreshBurstSendsOneCodeRequest();
    void expiredCodeOffersRefresh();
    void confirmedScanLogsIn();
    void phoneScanJoinsTheRoom();
    void unionIdMessageLogsIn();
    void closeButtonClosesLikeEscape();
    void autoLoginBoxFollowsTheStore();
    void unansweredLoginKeepsTheRememberedLogin_data();
    void unansweredLoginKeepsTheRememberedLogin();

private:
    template <typename T> T* child(const char* name) const
    {
        T* widget = m_dialog->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    QWidget* currentPage() const { return child<QStackedWidget>("stackedWidget")->currentWidget(); }
    QLabel* errorLabel() const { return child<QLabel>("label_error_msg"); }
    QList<LocalVendorService::Call> callsTo(const char* path) const;
    void fillAndLogin(const QString& account, const QString& password);

    std::unique_ptr<LocalVendorService> m_service;
    std::unique_ptr<ModuleKeelson> m_module;
    std::unique_ptr<BridgeSpy> m_bridge;
    LocalHttpServer m_pages;
    QByteArray m_pollPage;
    QByteArray m_image;
    LoginDialog* m_dialog = nullptr;
    std::unique_ptr<QSignalSpy> m_logins;
};

QList<LocalVendorService::Call> TestLoginDialog::callsTo(const char* path) const
{
    QList<LocalVendorService::Call> out;
    for (const LocalVendorService::Call& call : m_service->calls()) {
        if (call.path == path)
            out << call;
    }
    return out;
}

void TestLoginDialog::fillAndLogin(const QString& account, const QString& password)
{
    child<QToolButton>("toolButton_userlogin")->click();
    QCOMPARE(currentPage(), child<QWidget>("page_userlogin"));
    child<QLineEdit>("lineEdit_account")->setText(account);
    child<QLineEdit>("lineEdit_password")->setText(password);
    QTest::mouseClick(child<QPushButton>("pushButton_userlogin"), Qt::LeftButton);
}

void TestLoginDialog::initTestCase()
{
    bg::CD->log->setLevel(bg::LevelDebug);
    m_service = std::make_unique<LocalVendorService>(vendortest::Salt, vendortest::TestKey);
    QVERIFY(m_service->start(TestEnv::instance()->home()));
    TestEnv::instance()->writeConfig(vendortest::config(*m_service));
    bg::CD->values->set("host", bg::Value(m_service->baseUrl().toStdString()));
    bg::CD->values->set("FKey_ProductType", bg::Value(kProductType));
    bg::CD->app->setVersion("1.0.0");
    bg::CD->app->setSite("www.example.invalid");

    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer buffer(&m_image);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "PNG"));
    m_pollPage = page(408);
    m_pages.setHandler([this](const LocalHttpServer::Request& request) {
        if (request.path() == "/img/qr.png")
            return LocalHttpServer::Reply::make(200, m_image, "image/png");
        if (request.path() == "/poll")
            return LocalHttpServer::Reply::make(200, m_pollPage, "text/javascript");
        return LocalHttpServer::Reply::make(404, "not here");
    });
    QVERIFY(m_pages.start());
    const QByteArray code = R"({"wechat_qrcode": "%1/img/qr.png", "uuid": "u1",
                                "wechat_net": "%1/poll?uuid=u1"})";
    m_service->setAnswer(GetWechatQRCode::Path,
                         LocalVendorService::Answer::success(
                             QString::fromLatin1(code).arg(m_pages.baseUrl()).toLatin1()));
    m_service->setAnswer(UserLogin::Path, LocalVendorService::Answer::success(kAccountRecord));
    m_service->setAnswer(WechatLoginByCode::Path,
                         LocalVendorService::Answer::success(kAccountRecord));
    m_service->setAnswer(kUnionPath, LocalVendorService::Answer::enciphered(kAccountRecord));
    // Answers come quicker than from the messenger; the time-out stays as it is.
    CheckMgr::instance()->setTiming(WechatQRLoginCheck::DefaultTimeoutSeconds, 200);

    // The module object installs the login part; the host's first "hide" creates the dialog.
    m_module.reset(static_cast<ModuleKeelson*>(keelson::createComponent(bg::CD)));
    m_module->takeServices(*bg::CD);
    m_bridge = std::make_unique<BridgeSpy>(std::vector<const char*>{"UserloginSignal"});
    // A login remembered from an earlier run; the account data reads it at start.
    AccountData::instance()->setLogin(QStringLiteral("starter"),
                                      QString::fromStdString(digestOf("starter-pw")), true);
    emitBridge("NeedLoginSignal", bg::Value(0));
    QVERIFY(LoginUi::instance());
    m_dialog = qobject_cast<LoginDialog*>(LoginUi::instance()->loginDialog());
    QVERIFY(m_dialog);
    QVERIFY(!m_dialog->isVisible());
    m_logins = std::make_unique<QSignalSpy>(m_dialog, &LoginDialog::sig_login);
}

void TestLoginDialog::cleanupTestCase()
{
    m_dialog->hide();
    CheckMgr::instance()->stopAll();
    m_bridge.reset();
    m_module.reset();
}

void TestLoginDialog::init()
{
    m_logins->clear();
}

void TestLoginDialog::cleanup()
{
    m_dialog->hide();
    m_service->clearCalls();
    AccountData::instance()->reset();
}

void TestLoginDialog::rememberedLoginSignsInAtStart()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_logins->count(), 1, 8000);
    QCOMPARE(m_logins->at(0).at(0).toBool(), true);
    const QList<LocalVendorService::Call> calls = callsTo(UserLogin::Path);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].params["account"].asString(), std::string("starter"));
    QCOMPARE(calls[0].params["password"].asString(), digestOf("starter-pw"));
    QVERIFY(AccountData::instance()->isLoggedIn());
    QCOMPARE(LoginUi::instance()->userName(), QStringLiteral("alice"));
    QTRY_COMPARE(m_bridge->texts("UserloginSignal"), QStringList{QStringLiteral("1")});
}

void TestLoginDialog::formAndFrame()
{
    emitBridge("NeedLoginSignal", bg::Value(1));
    // Signed out (cleanup), so the host's request shows the login dialog.
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("登录"));
    QCOMPARE(m_dialog->size(), QSize(340, 350));
    QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
    QCOMPARE(m_dialog->windowModality(), Qt::ApplicationModal);
    auto* frame = m_dialog->findChild<FramelessWidgetHelper*>();
    QVERIFY(frame && frame->isFramed());
    QCOMPARE(frame->titleBar()->titleText(), QStringLiteral("登录"));

    QCOMPARE(currentPage(), child<QWidget>("page_qrcodelogin"));
    QCOMPARE(child<QLabel>("label_qrcodetitle")->text(), QStringLiteral("微信扫码登录"));
    QCOMPARE(child<QToolButton>("toolButton_userlogin")->text(), QStringLiteral("账号登录"));
    QVERIFY(!errorLabel()->isVisible());
    QCOMPARE(child<QLineEdit>("lineEdit_account")->placeholderText(),
             QStringLiteral("手机号/邮箱/用户名"));
    QCOMPARE(child<QLineEdit>("lineEdit_password")->placeholderText(), QStringLiteral("密码"));
    QCOMPARE(child<QLineEdit>("lineEdit_password")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QCheckBox>("checkBox_autologin")->text(), QStringLiteral("自动登录"));
    QCOMPARE(child<QPushButton>("pushButton_userlogin")->text(), QStringLiteral("登录"));
    QCOMPARE(child<QLabel>("label_wechattitle")->text(), QStringLiteral("微信扫码登录"));
    QCOMPARE(child<QLabel>("label_account")->text(), QStringLiteral("账号登录"));
    QCOMPARE(child<QWidget>("page_userlogin")->layout()->spacing(), 25);
    QCOMPARE(child<QRWidget>("widget_wechat")->size(), QSize(180, 180));
    QVERIFY(child<QLabel>("lb_register")
                ->text()
                .contains(QLatin1String("https://www.example.invalid/newRegister")));
    QVERIFY(child<QLabel>("lb_findpwd")
                ->text()
                .contains(QLatin1String("https://www.example.invalid/forgetName")));
    QVERIFY(child<QLabel>("lb_register")->text().contains(QStringLiteral(">注册帐号<")));

    QVERIFY(!child<QLabel>("lb_register")->isHidden());

    // The product without public registration offers neither link.
    bg::CD->values->set("FKey_ProductType", bg::Value(1001));
    {
        LoginDialog other;
        QVERIFY(other.findChild<QLabel*>(QStringLiteral("lb_register"))->isHidden());
        QVERIFY(other.findChild<QLabel*>(QStringLiteral("lb_findpwd"))->isHidden());
    }
    bg::CD->values->set("FKey_ProductType", bg::Value(kProductType));

    // The corner switch shows its hover image while the mouse is on it.
    child<QToolButton>("toolButton_userlogin")->click();
    auto* corner = child<QToolButton>("toolButton_qrcodelogin");
    const qint64 normal = corner->icon().cacheKey();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(corner, &enter);
    QVERIFY(corner->icon().cacheKey() != normal);
    QCOMPARE(corner->icon().pixmap(48).toImage(),
             QIcon(QStringLiteral(":/imgs/qr_login_hover.png")).pixmap(48).toImage());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(corner, &leave);
    QCOMPARE(corner->icon().pixmap(48).toImage(),
             QIcon(QStringLiteral(":/imgs/qr_login.png")).pixmap(48).toImage());
}

void TestLoginDialog::emptyFieldsSendNothing_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty password") << QStringLiteral("alice") << QString();
    QTest::newRow("empty account") << QString() << QStringLiteral("pw");
    QTest::newRow("both empty") << QString() << QString();
}

void TestLoginDialog::emptyFieldsSendNothing()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    AccountData::instance()->setLogin(QStringLiteral("kept"), QStringLiteral("d1"), true);
    m_dialog->show();
    fillAndLogin(account, password);
    QCOMPARE(errorLabel()->text(), QStringLiteral("用户名/密码不能为空"));
    QVERIFY(errorLabel()->isVisible());
    // The remembered login was not touched: the click ended before the login began.
    QCOMPARE(AccountData::instance()->account(), QStringLiteral("kept"));
    QTest::qWait(200);
    QCOMPARE(m_service->callCount(), 0);
    QCOMPARE(m_logins->count(), 0);
}

void TestLoginDialog::passwordLoginSucceeds()
{
    const std::string digest = digestOf("pw-Plain-123");
    const QStringList signalsBefore = m_bridge->texts("UserloginSignal");
    m_dialog->show();
    child<QToolButton>("toolButton_userlogin")->click();
    child<QCheckBox>("checkBox_autologin")->setChecked(true);
    fillAndLogin(QStringLiteral("alice@example.invalid"), QStringLiteral("pw-Plain-123"));

    QTRY_COMPARE(m_logins->count(), 1);
    QCOMPARE(m_logins->at(0).at(0).toBool(), true);
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(!errorLabel()->isVisible());
    QVERIFY(!child<QRWidget>("widget_wechat")->isValid());

    // Stored and published.
    AccountData* account = AccountData::instance();
    QVERIFY(account->isLoggedIn());
    QCOMPARE(account->userName(), QStringLiteral("alice"));
    QCOMPARE(account->userId(), qint64(42));
    QCOMPARE(named("user.userName"), QStringLiteral("alice"));
    QCOMPARE(account->account(), QStringLiteral("alice@example.invalid"));
    QCOMPARE(stored("keyauto"), std::string("1"));
    QTRY_COMPARE(m_bridge->texts("UserloginSignal"), signalsBefore + QStringList{"1"});

    // Only the digest went out, over the signed and enciphered form, without a token.
    QCOMPARE(m_service->callCount(), 1);
    const LocalVendorService::Call call = m_service->lastCall();
    QCOMPARE(call.path, QByteArray(UserLogin::Path));
    QVERIFY(call.enveloped && call.signatureValid);
    QVERIFY(call.authorization.isEmpty());
    QCOMPARE(call.params["account"].asString(), std::string("alice@example.invalid"));
    QCOMPARE(call.params["password"].asString(), digest);
    QCOMPARE(call.params["product_type"].asInt(), kProductType);
    for (const char* field : {"mac_addr", "device_name", "machine_code"})
        QVERIFY2(call.params[field].isString() && !call.params[field].asString().empty(), field);
    QVERIFY(!call.body.contains("pw-Plain-123"));

    // Neither the password, its digest nor the session token reach the log.
    const QByteArray log = logText();
    QVERIFY(log.contains("login/clientPasswordLogin"));
    QVERIFY(!log.contains("pw-Plain-123"));
    QVERIFY(!log.contains(QByteArray::fromStdString(digest)));
    QVERIFY(!log.contains(kSecretToken));

    QTest::qWait(100);
    QCOMPARE(m_logins->count(), 1);
}

void TestLoginDialog::wrongPasswordForgetsTheLogin()
{
    m_service->setAnswer(UserLogin::Path,
                         LocalVendorService::Answer::failure(20001, "账号或密码错误"));
    m_dialog->show();
    child<QToolButton>("toolButton_userlogin")->click();
    child<QCheckBox>("checkBox_autologin")->setChecked(true);
    fillAndLogin(QStringLiteral("alice@example.invalid"), QStringLiteral("wrong"));

    QTRY_COMPARE(errorLabel()->text(), QStringLiteral("账号或密码错误"));
    QVERIFY(errorLabel()->isVisible());
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_logins->count(), 0);
    QVERIFY(!AccountData::instance()->isLoggedIn());
    QVERIFY(!AccountData::instance()->autoLogin());
    QVERIFY(AccountData::instance()->account().isEmpty());
    QCOMPARE(stored("keyauto"), std::string("0"));
    QCOMPARE(stored("account"), std::string());

    // The next start finds nothing to log in with.
    QSignalSpy automatic(AccountData::instance(), &AccountData::sig_autoLogin);
    AccountData::instance()->slot_delayRead();
    QCOMPARE(automatic.count(), 0);

    // Leaving for another page clears the message.
    child<QToolButton>("toolButton_qrcodelogin")->click();
    QVERIFY(!errorLabel()->isVisible());
    m_service->setAnswer(UserLogin::Path, LocalVendorService::Answer::success(kAccountRecord));
}

void TestLoginDialog::refreshBurstSendsOneCodeRequest()
{
    // The previous test's visit was the first of the process: it asked at once.
    QCOMPARE(LoginDialog::wechatRequestCounter(), 1);
    QRWidget* code = child<QRWidget>("widget_wechat");
    QTRY_COMPARE(callsTo(GetWechatQRCode::Path).size(), 1);
    QTRY_VERIFY(code->isValid());
    QTRY_VERIFY(m_pages.requestCount() >= 2); // the image and the first poll
    QVERIFY(!code->pixmap().isNull());

    m_dialog->show();
    auto* toAccount = child<QToolButton>("toolButton_pwdlogin");
    auto* toWechat = child<QToolButton>("toolButton_qrcodelogin");
    QElapsedTimer clock;
    for (int i = 0; i < 3; ++i) {
        toAccount->click();
        QCOMPARE(currentPage(), child<QWidget>("page_userlogin"));
        toWechat->click();
        QCOMPARE(currentPage(), child<QWidget>("page_wechatlogin"));
        clock.start();
    }
    QCOMPARE(LoginDialog::wechatRequestCounter(), 4);
    QTRY_COMPARE(callsTo(GetWechatQRCode::Path).size(), 2);
    // Asked a second after the last click, not before.
    QVERIFY(clock.elapsed() >= 990);
    QCoreApplication::processEvents();
    QCOMPARE(callsTo(GetWechatQRCode::Path).size(), 2);
    const LocalVendorService::Call call = callsTo(GetWechatQRCode::Path).last();
    QCOMPARE(call.params["product_type"].asInt(), kProductType);
}

void TestLoginDialog::expiredCodeOffersRefresh()
{
    m_dialog->show();
    QRWidget* code = child<QRWidget>("widget_wechat");
    QTRY_VERIFY(code->isValid());
    m_pollPage = page(402);
    QTRY_VERIFY(!code->isValid());
    auto* refresh = code->findChild<QToolButton*>(QStringLiteral("toolButton_qrcodeRefresh"));
    QVERIFY(refresh);
    QTRY_VERIFY(refresh->isVisible());

    m_pollPage = page(408);
    const int before = callsTo(GetWechatQRCode::Path).size();
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTRY_COMPARE(callsTo(GetWechatQRCode::Path).size(), before + 1);
    QTRY_VERIFY(code->isValid());
    QVERIFY(!refresh->isVisible());
    QCOMPARE(m_logins->count(), 0);
}

void TestLoginDialog::confirmedScanLogsIn()
{
    m_dialog->show();
    QRWidget* code = child<QRWidget>("widget_wechat");
    QTRY_VERIFY(code->isValid());
    m_pollPage = page(405, "one-time-7");
    QTRY_COMPARE(m_logins->count(), 1);
    m_pollPage = page(408);
    QCOMPARE(m_logins->at(0).at(0).toBool(), true);
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(!code->isValid());
    QVERIFY(AccountData::instance()->isLoggedIn());

    const QList<LocalVendorService::Call> calls = callsTo(WechatLoginByCode::Path);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].params["code"].asString(), std::string("one-time-7"));
    QCOMPARE(calls[0].params["product_type"].asInt(), kProductType);
    QVERIFY(calls[0].params["machine_code"].isString());
    QVERIFY(!logText().contains("one-time-7"));
}

void TestLoginDialog::phoneScanJoinsTheRoom()
{
    ChatService chat;
    const QString image = TestEnv::instance()->home() + QStringLiteral("/room.png");
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_image);
    }
    m_dialog->show();
    auto* qr = child<QToolButton>("toolButton_QR");
    const auto roomData = [&](const char* room) {
        Json::Value data(Json::objectValue);
        data["room_id"] = room;
        data["img_path"] = image.toStdString();
        data["room_pwd"] = "pw";
        data["chatHost"] = chat.url().toStdString();
        // Nobody listens there: the socket fails, which only asks for a refresh.
        data["chatHostWSS"] = "ws://127.0.0.1:9";
        return QString::fromStdString(Json::FastWriter().write(data));
    };

    m_dialog->slot_QRcodeCallBack(roomData("gone"), QString());
    QCOMPARE(errorLabel()->text(), QStringLiteral("joinRoom: Room not exist"));
    QVERIFY(!m_dialog->chatRoom());
    QVERIFY(qr->icon().isNull());
    QCOMPARE(named("chatHost"), chat.url());

    m_dialog->slot_QRcodeCallBack(roomData("open"), QString());
    QVERIFY(m_dialog->chatRoom());
    QVERIFY(!qr->icon().isNull());
    QCOMPARE(chat.requests().size(), 2);
    QCOMPARE(chat.requests().last().path(), QByteArray("/r/open/login"));

    // Leaving for the account page leaves the room.
    child<QToolButton>("toolButton_userlogin")->click();
    QVERIFY(!m_dialog->chatRoom());
    QCOMPARE(currentPage(), child<QWidget>("page_userlogin"));
    QVERIFY(!errorLabel()->isVisible());
}

void TestLoginDialog::unionIdMessageLogsIn()
{
    m_dialog->show();
    cr::UICallback* callback = m_dialog;
    callback->onMessage("peer", "phone", R"({"hello": 1})", 1, false);
    callback->onMessage("peer", "phone", "not json", 2, false);
    callback->onMessage("peer", "phone", R"({"unionid": 77})", 3, false);
    callback->onMessageAlt("peer", "phone", R"({"unionid": "union-77xq"})", 4);
    QTRY_COMPARE(m_logins->count(), 1);
    QVERIFY(!m_dialog->isVisible());
    const QList<LocalVendorService::Call> calls = m_service->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].path, QByteArray(kUnionPath));
    QCOMPARE(calls[0].params["unionid"].asString(), std::string("union-77xq"));
    QCOMPARE(calls[0].params["product_type"].asInt(), kProductType);
    QVERIFY(logText().contains("login/wxUnionidLogin"));
    QVERIFY(!logText().contains("union-77xq"));
}

void TestLoginDialog::closeButtonClosesLikeEscape()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    auto* close = child<QToolButton>("toolButton_close");
    QVERIFY(close->isVisible());
    QSignalSpy rejected(m_dialog, &QDialog::rejected);
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!m_dialog->isVisible());

    // Escape does the same.
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    QCOMPARE(rejected.count(), 2);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_logins->count(), 0);
}

void TestLoginDialog::autoLoginBoxFollowsTheStore()
{
    // At start the dialog exists before the store is read: the account data holds nothing
    // yet, the store holds what an earlier run remembered.
    AccountData* data = AccountData::instance();
    data->setLogin(QString(), QString(), false);
    QVERIFY(bg::CD->store->write("keyauto", "1") && bg::CD->store->commit());
    LoginDialog dialog;
    auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_autologin"));
    QVERIFY(box);

    QSignalSpy automatic(data, &AccountData::sig_autoLogin);
    data->slot_delayRead();
    QVERIFY(box->isChecked());
    // Showing the setting writes nothing back, and there was nothing to log in with.
    QCOMPARE(stored("keyauto"), std::string("1"));
    QCOMPARE(automatic.count(), 0);

    QVERIFY(bg::CD->store->write("keyauto", "0") && bg::CD->store->commit());
    data->slot_read();
    QVERIFY(!box->isChecked());
}

void TestLoginDialog::unansweredLoginKeepsTheRememberedLogin_data()
{
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<LocalVendorService::Answer>("answer");
    QTest::addColumn<QString>("error");
    const QString network = QStringLiteral("网络连接失败，请检查网络后重试（自动登录设置已保留）");
    const auto success = LocalVendorService::Answer::success(kAccountRecord);
    QTest::newRow("no connection") << true << success << network;
    QTest::newRow("HTTP 502") << false
                              << LocalVendorService::Answer::raw(502, "<html>bad gateway</html>")
                              << network;
    QTest::newRow("reply not readable") << false << LocalVendorService::Answer::raw(200, "no json")
                                        << QStringLiteral("json解析错误");
}

void TestLoginDialog::unansweredLoginKeepsTheRememberedLogin()
{
    QFETCH(bool, closedPort);
    QFETCH(LocalVendorService::Answer, answer);
    QFETCH(QString, error);

    m_service->setAnswer(UserLogin::Path, answer);
    if (closedPort) {
        // A port that nobody listens on any more: the connection is refused.
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        const quint16 port = gone.serverPort();
        gone.close();
        bg::CD->values->set(
            "host", bg::Value(QStringLiteral("https://127.0.0.1:%1").arg(port).toStdString()));
    }
    const std::string digest = digestOf("starter-pw");
    AccountData::instance()->setLogin(QStringLiteral("starter"), QString::fromStdString(digest),
                                      true);
    m_dialog->show();

    // The automatic login at start, without an answer from the service.
    AccountData::instance()->slot_delayRead();
    QTRY_COMPARE_WITH_TIMEOUT(errorLabel()->text(), error, 15000);
    bg::CD->values->set("host", bg::Value(m_service->baseUrl().toStdString()));
    m_service->setAnswer(UserLogin::Path, LocalVendorService::Answer::success(kAccountRecord));

    QVERIFY(errorLabel()->isVisible());
    QCOMPARE(m_logins->count(), 0);
    QVERIFY(!AccountData::instance()->isLoggedIn());
    // Still remembered, so the next start tries again.
    QVERIFY(AccountData::instance()->autoLogin());
    QCOMPARE(AccountData::instance()->account(), QStringLiteral("starter"));
    QCOMPARE(stored("keyauto"), std::string("1"));
    QCOMPARE(stored("account"), std::string("starter"));
    QVERIFY(!stored("password").empty());
}

POLYVANE_TEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
