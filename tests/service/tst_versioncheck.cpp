// The version check against a local service, the version prompt and the update notice.
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <json/json.h>

#include <bg/bridge.h>

#include "chrome/framelesstitlewidget.h"
#include "chrome/framelesswidgethelper.h"
#include "localvendorservice.h"
#include "modulekeelson.h"
#include "netmgr.h"
#include "servicetestsupport.h"
#include "testenv.h"
#include "updatecheckdialog.h"
#include "versioncheck.h"
#include "versionprompt.h"

#include <memory>

namespace {

class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<QPair<QString, QString>> results;
public slots:
    void onResult(QString result, QString errMsg) { results << qMakePair(result, errMsg); }
};

// Takes http(s) addresses and fails to open them, like a machine without a browser.
class NoBrowser : public QObject
{
    Q_OBJECT
public:
    NoBrowser()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "refuse");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "refuse");
    }
    ~NoBrowser() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    int asked = 0;
public slots:
    // Not callable by the URL handler: it has the wrong signature, so opening fails.
    void refuse() { ++asked; }
};

QString named(const char* key)
{
    return QString::fromStdString(bg::CD->values->get(key).toStdString());
}

void setNamed(const char* key, const bg::Value& value)
{
    bg::CD->values->set(key, value);
}

const char kFullResult[] =
    "{\"current_version\": \"1.0.1\", \"download_url\": \"https://dl.example.invalid/setup.exe\","
    " \"update_brief\": \"更快\\n更稳\", \"update_time\": \"2021-03-10\", \"force_update\": 1,"
    " \"configs\": \"{\\\"ad\\\": [1]}\"}";

} // namespace

class TestVersionCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void noticeFormAndStore();
    void checkPublishesTheNamedValues();
    void checkWithMissingFields();
    void failedCheckChangesNothing();
    void promptWithoutCheckPointsToTheSite();
    void promptCases_data();
    void promptCases();
    void noticeFilling();
    void downloadButton();
    void ignoreBoxWritesTheStore();
    void delayedCheckPromptsOnItsOwn();
    void closingACompulsoryNoticeQuits_data();
    void closingACompulsoryNoticeQuits();

private:
    QDialog* notice() { return UpdateCheckDialog::instance(); }
    template <typename T> T* child(const char* name) { return notice()->findChild<T*>(name); }

    std::unique_ptr<LocalVendorService> m_service;
    std::unique_ptr<ModuleKeelson> m_module;
};

void TestVersionCheck::initTestCase()
{
    m_service = std::make_unique<LocalVendorService>(vendortest::Salt, vendortest::TestKey);
    QVERIFY(m_service->start(TestEnv::instance()->home()));
    TestEnv::instance()->writeConfig(vendortest::config(*m_service));
    bg::CD->values->set("host", bg::Value(m_service->baseUrl().toStdString()));
    bg::CD->app->setSite("www.example.invalid");
    // The module object: it frames the notice and installs the version prompt.
    m_module.reset(static_cast<ModuleKeelson*>(keelson::createComponent(bg::CD)));
    m_module->takeServices(*bg::CD);
}

void TestVersionCheck::cleanupTestCase()
{
    notice()->hide();
    m_module.reset();
}

void TestVersionCheck::init()
{
    bg::CD->app->setVersion("1.0.0");
    for (const char* key : {"app_current_version", "app_download_url", "app_update_brief",
                            "app_update_time", "app_force_update"})
        setNamed(key, bg::Value());
    m_service->clearCalls();
}

void TestVersionCheck::noticeFormAndStore()
{
    std::string stored;
    QVERIFY(!bg::CD->store->read("updateIgnore", &stored));
    QDialog* dialog = notice();
    QCOMPARE(notice(), dialog);
    // First read of an absent setting stores "0".
    QVERIFY(bg::CD->store->read("updateIgnore", &stored));
    QCOMPARE(stored, std::string("0"));
    QVERIFY(!child<QCheckBox>("checkBox_updateIgnore")->isChecked());

    QCOMPARE(dialog->windowTitle(), QStringLiteral("更新检查"));
    QCOMPARE(dialog->size(), QSize(430, 460));
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(child<QLabel>("label")->text(), QStringLiteral("发现新版本!"));
    QVERIFY(child<QPlainTextEdit>("pt_info")->isReadOnly());
    QCOMPARE(child<QPushButton>("pb_update")->text(), QStringLiteral("去官网下载"));
    QCOMPARE(child<QCheckBox>("checkBox_updateIgnore")->text(), QStringLiteral("不再提示"));
    QVERIFY(child<QWidget>("widget_topback")
                ->isAncestorOf(child<QToolButton>("toolButton_updateclose")));
    QVERIFY(dialog->styleSheet().contains(QStringLiteral("update_topback.png")));

    // Framed by the module: no title bar, 80 pixels of title area, and the close button
    // counts as a button of the title area.
    auto* helper = dialog->findChild<FramelessWidgetHelper*>();
    QVERIFY(helper && helper->isFramed());
    const Json::Value options = [&] {
        Json::Value v;
        Json::Reader().parse(helper->options().toStdString(), v);
        return v;
    }();
    QCOMPARE(options["titleHeight"].asInt(), 80);
    QVERIFY(!options["showTitleBar"].asBool());
    QVERIFY(helper->titleBar()->isHidden());
    QVERIFY(helper->titleBar()->buttons().contains(child<QToolButton>("toolButton_updateclose")));
}

void TestVersionCheck::checkPublishesTheNamedValues()
{
    m_service->setAnswer(VersionCheck::Path, LocalVendorService::Answer::enciphered(kFullResult));
    BridgeSpy spy({"AppConfigsSignal"});
    Receiver receiver;
    QVERIFY(NetMgr::instance()->startVersionCheck(&receiver, "onResult") > 0);
    QTRY_COMPARE(receiver.results.size(), 1);
    QCOMPARE(receiver.results[0].first, QString::fromUtf8(kFullResult));
    QVERIFY(receiver.results[0].second.isEmpty());

    QCOMPARE(named("app_current_version"), QStringLiteral("1.0.1"));
    QCOMPARE(named("app_download_url"), QStringLiteral("https://dl.example.invalid/setup.exe"));
    QCOMPARE(named("app_update_brief"), QStringLiteral("更快\n更稳"));
    QCOMPARE(named("app_update_time"), QStringLiteral("2021-03-10"));
    QCOMPARE(bg::CD->values->get("app_force_update").toInt(), 1);
    QCOMPARE(spy.texts("AppConfigsSignal"), QStringList{QStringLiteral("{\"ad\": [1]}")});

    // What the service was asked: enciphered, signed, no token, the device's identity.
    const LocalVendorService::Call call = m_service->lastCall();
    QCOMPARE(call.path, QByteArray(VersionCheck::Path));
    QVERIFY(call.enveloped && call.signatureValid);
    QVERIFY(call.authorization.isEmpty());
    QCOMPARE(call.params["app_name"].asString(), bg::CD->app->appName());
    for (const char* field : {"mac_addr", "device_name", "machine_code"})
        QVERIFY2(!call.params[field].asString().empty(), field);
    QCOMPARE(call.params["machine_code"].asString().size(), std::size_t(64));
}

void TestVersionCheck::checkWithMissingFields()
{
    setNamed("app_current_version", bg::Value("9.9.9"));
    m_service->setAnswer(VersionCheck::Path, LocalVendorService::Answer::enciphered(
                                                 R"({"current_version": 2, "force_update": "1",
                                                     "configs": ""})"));
    BridgeSpy spy({"AppConfigsSignal"});
    Receiver receiver;
    NetMgr::instance()->startVersionCheck(&receiver, "onResult");
    QTRY_COMPARE(receiver.results.size(), 1);
    QVERIFY(receiver.results[0].second.isEmpty());
    QCOMPARE(named("app_current_version"), QString());
    QCOMPARE(named("app_download_url"), QString());
    QCOMPARE(bg::CD->values->get("app_force_update").toInt(), -1);
    QVERIFY(spy.texts("AppConfigsSignal").isEmpty());

    // A result that is no JSON counts as a successful check and changes nothing.
    setNamed("app_current_version", bg::Value("9.9.9"));
    m_service->setAnswer(VersionCheck::Path, LocalVendorService::Answer::enciphered("no json"));
    NetMgr::instance()->startVersionCheck(&receiver, "onResult");
    QTRY_COMPARE(receiver.results.size(), 2);
    QCOMPARE(receiver.results[1], qMakePair(QStringLiteral("no json"), QString()));
    QCOMPARE(named("app_current_version"), QStringLiteral("9.9.9"));
}

void TestVersionCheck::failedCheckChangesNothing()
{
    setNamed("app_current_version", bg::Value("1.0.0"));
    Receiver receiver;
    m_service->setAnswer(VersionCheck::Path, LocalVendorService::Answer::failure(4, "停机维护"));
    NetMgr::instance()->startVersionCheck(&receiver, "onResult");
    QTRY_COMPARE(receiver.results.size(), 1);
    m_service->setAnswer(VersionCheck::Path,
                         LocalVendorService::Answer::enciphered(kFullResult, 101));
    NetMgr::instance()->startVersionCheck(&receiver, "onResult");
    QTRY_COMPARE(receiver.results.size(), 2);
    QCOMPARE(receiver.results[0].second, QStringLiteral("停机维护"));
    QCOMPARE(receiver.results[1].second, QStringLiteral("不支持的加密版本"));
    QCOMPARE(named("app_current_version"), QStringLiteral("1.0.0"));

    // The central object prompts nothing after a failed check.
    ModalCatcher catcher(QStringLiteral("确定"));
    m_module->object().slot_updateCheckCallBack(QString(), QStringLiteral("停机维护"));
    QTest::qWait(50);
    QVERIFY(catcher.seen().isEmpty());
    QVERIFY(!notice()->isVisible());
}

void TestVersionCheck::promptWithoutCheckPointsToTheSite()
{
    QWidget parent;
    UrlRecorder browser;
    ModalCatcher catcher(QStringLiteral("去官网看看"));
    bg::CD->values->emitSignal("VersionCheckSignal", bg::Value(static_cast<void*>(&parent)));
    QCOMPARE(catcher.seen().size(), 1);
    const ModalCatcher::Seen box = catcher.seen().first();
    QCOMPARE(box.icon, int(QMessageBox::Information));
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("当前版本 1.0.0\n请上官网查看最新版本 www.example.invalid"));
    QCOMPARE(box.buttons, (QStringList{"去官网看看", "确定"}));
    QCOMPARE(box.defaultButton, QStringLiteral("去官网看看"));
    QCOMPARE(box.escapeButton, QStringLiteral("确定"));
    QCOMPARE(box.parent, &parent);
    QCOMPARE(browser.urls, QList<QUrl>{QUrl(QStringLiteral("https://www.example.invalid"))});

    catcher.setPress(QStringLiteral("确定"));
    bg::CD->values->emitSignal("VersionCheckSignal", bg::Value(static_cast<void*>(&parent)));
    QCOMPARE(catcher.seen().size(), 2);
    QCOMPARE(browser.urls.size(), 1);
    QVERIFY(!notice()->isVisible());
}

void TestVersionCheck::promptCases_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("newest");
    QTest::addColumn<bool>("net");
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<int>("answer");
    const int message = int(VersionPrompt::Answer::Message);
    const int notice = int(VersionPrompt::Answer::Notice);
    const int nothing = int(VersionPrompt::Answer::Nothing);
    QTest::newRow("asked, newer, ignored") << "1.0.0"
                                           << "1.0.1" << false << true << notice;
    QTest::newRow("asked, newer") << "1.0.0"
                                  << "1.0.1" << false << false << notice;
    QTest::newRow("after check, newer") << "1.0.0"
                                        << "1.0.1" << true << false << notice;
    QTest::newRow("after check, ignored") << "1.0.0"
                                          << "1.0.1" << true << true << nothing;
    QTest::newRow("text order 1.10.0 < 1.9.0") << "1.9.0"
                                               << "1.10.0" << false << false << message;
    QTest::newRow("same") << "1.0.0"
                          << "1.0.0" << false << false << message;
    QTest::newRow("running newer") << "1.2.0"
                                   << "1.0.9" << true << false << message;
    QTest::newRow("nothing known") << "1.0.0"
                                   << "" << false << true << message;
}

void TestVersionCheck::promptCases()
{
    QFETCH(QString, running);
    QFETCH(QString, newest);
    QFETCH(bool, net);
    QFETCH(bool, ignore);
    QFETCH(int, answer);
    QCOMPARE(int(VersionPrompt::decide(running, newest, net, ignore)), answer);

    // The same through the central object, with the notice's own box ticked or not.
    bg::CD->app->setVersion(running.toUtf8().constData());
    setNamed("app_current_version", bg::Value(newest.toStdString()));
    child<QCheckBox>("checkBox_updateIgnore")->setChecked(ignore);
    notice()->hide();
    ModalCatcher catcher(QStringLiteral("确定"));
    m_module->object().slot_updateCheck(net);
    const bool boxShown = !catcher.seen().isEmpty();
    QCOMPARE(boxShown, answer == int(VersionPrompt::Answer::Message));
    QCOMPARE(notice()->isVisible(), answer == int(VersionPrompt::Answer::Notice));
    if (boxShown) {
        QCOMPARE(catcher.seen().first().text,
                 VersionPrompt::messageText(running, QStringLiteral("www.example.invalid")));
        QVERIFY(!catcher.seen().first().parent);
    }
    notice()->hide();
    child<QCheckBox>("checkBox_updateIgnore")->setChecked(false);
}

void TestVersionCheck::noticeFilling()
{
    setNamed("app_current_version", bg::Value("1.0.1"));
    setNamed("app_download_url", bg::Value("https://dl.example.invalid/%1.exe"));
    setNamed("app_update_brief", bg::Value("修复"));
    setNamed("app_update_time", bg::Value("2021-03-10"));
    setNamed("app_force_update", bg::Value(2));
    auto* dialog = UpdateCheckDialog::instance();
    dialog->fillAndShow();
    QVERIFY(dialog->isVisible());
    // A "%1" in a value stays as it is.
    const QString expected = QStringLiteral("产品名： ") +
                             QString::fromStdString(bg::CD->app->appName()) +
                             QStringLiteral("\n新版本： 1.0.1\n发布日期：2021-03-10\n"
                                            "下载地址：https://dl.example.invalid/%1.exe\n"
                                            "更新说明：\n修复\n");
    QCOMPARE(child<QPlainTextEdit>("pt_info")->toPlainText(), expected);
    QCOMPARE(dialog->downloadUrl(), QStringLiteral("https://dl.example.invalid/%1.exe"));
    QVERIFY(!dialog->compulsory());

    // Refilled from the values of the moment.
    setNamed("app_force_update", bg::Value(1));
    setNamed("app_current_version", bg::Value("1.0.2"));
    dialog->fillAndShow();
    QVERIFY(dialog->compulsory());
    QVERIFY(child<QPlainTextEdit>("pt_info")->toPlainText().contains(
        QStringLiteral("新版本： 1.0.2\n")));
    setNamed("app_force_update", bg::Value());
    dialog->fillAndShow();
    QVERIFY(!dialog->compulsory());
    dialog->hide();
}

void TestVersionCheck::downloadButton()
{
    auto* dialog = UpdateCheckDialog::instance();
    auto* button = child<QPushButton>("pb_update");
    setNamed("app_download_url", bg::Value("https://dl.example.invalid/setup.exe"));
    dialog->fillAndShow();
    {
        UrlRecorder browser;
        ModalCatcher catcher;
        button->click();
        QCOMPARE(browser.urls,
                 QList<QUrl>{QUrl(QStringLiteral("https://dl.example.invalid/setup.exe"))});
        QVERIFY(catcher.seen().isEmpty());
    }
    {
        // No browser: the address is offered for copying.
        NoBrowser browser;
        ModalCatcher catcher;
        button->click();
        QCOMPARE(catcher.seen().size(), 1);
        const ModalCatcher::Seen copy = catcher.seen().first();
        QCOMPARE(copy.className, QStringLiteral("QInputDialog"));
        QCOMPARE(copy.title, QStringLiteral("启动默认浏览器失败"));
        QCOMPARE(copy.text, QStringLiteral("复制以下地址到浏览器中打开:"));
        QCOMPARE(copy.value, QStringLiteral("https://dl.example.invalid/setup.exe"));
        QCOMPARE(copy.size, QSize(400, 120));
        QVERIFY(copy.buttons.isEmpty());
        QVERIFY(copy.modal);
    }
    {
        // An address that is no web address is never handed to the system.
        setNamed("app_download_url", bg::Value("file:///usr/bin/env"));
        dialog->fillAndShow();
        UrlRecorder browser({QStringLiteral("file"), QStringLiteral("https")});
        ModalCatcher catcher;
        button->click();
        QVERIFY(browser.urls.isEmpty());
        QCOMPARE(catcher.seen().size(), 1);
        QCOMPARE(catcher.seen().first().value, QStringLiteral("file:///usr/bin/env"));
    }
    dialog->hide();
}

void TestVersionCheck::ignoreBoxWritesTheStore()
{
    auto* box = child<QCheckBox>("checkBox_updateIgnore");
    std::string stored;
    box->click();
    QVERIFY(box->isChecked());
    QVERIFY(bg::CD->store->read("updateIgnore", &stored));
    QCOMPARE(stored, std::string("1"));
    QCOMPARE(UpdateCheckDialog::storedIgnore(), QStringLiteral("1"));
    box->click();
    QVERIFY(bg::CD->store->read("updateIgnore", &stored));
    QCOMPARE(stored, std::string("0"));
}

void TestVersionCheck::delayedCheckPromptsOnItsOwn()
{
    // The whole road: 4 s until the check, the service's newer version, 2 s until the
    // notice.
    m_service->setAnswer(VersionCheck::Path, LocalVendorService::Answer::enciphered(
                                                 R"({"current_version": "1.0.1",
                                                     "download_url": "https://dl.example.invalid/a"})"));
    notice()->hide();
    QElapsedTimer clock;
    qint64 calledAfter = -1;
    connect(m_service.get(), &LocalVendorService::called, this,
            [&] { calledAfter = clock.elapsed(); });
    clock.start();
    m_module->object().slot_delayCheckVersion();
    QTRY_COMPARE_WITH_TIMEOUT(m_service->callCount(), 1, 10000);
    disconnect(m_service.get(), &LocalVendorService::called, this, nullptr);
    // A 4 s single shot is a coarse timer, which Qt may fire up to 5 % early.
    QVERIFY2(calledAfter >= 3800, qPrintable(QString::number(calledAfter)));
    QTRY_VERIFY_WITH_TIMEOUT(notice()->isVisible(), 5000);
    QCOMPARE(UpdateCheckDialog::instance()->downloadUrl(),
             QStringLiteral("https://dl.example.invalid/a"));
    notice()->hide();
}

void TestVersionCheck::closingACompulsoryNoticeQuits_data()
{
    QTest::addColumn<int>("force");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("quits");
    for (const QString how : {"close button", "escape", "window close"}) {
        QTest::newRow(qPrintable("compulsory, " + how)) << 1 << how << true;
        QTest::newRow(qPrintable("optional, " + how)) << 0 << how << false;
    }
}

void TestVersionCheck::closingACompulsoryNoticeQuits()
{
    QFETCH(int, force);
    QFETCH(QString, how);
    QFETCH(bool, quits);
    setNamed("app_force_update", bg::Value(force));
    auto* dialog = UpdateCheckDialog::instance();
    dialog->fillAndShow();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    // Runs the application's own loop: ending the application ends it with 0. The loop is
    // asked to end with 5 first, so 0 can only come from the notice.
    QTimer::singleShot(0, dialog, [&] {
        QCoreApplication::exit(5);
        if (how == QLatin1String("close button"))
            child<QToolButton>("toolButton_updateclose")->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    });
    const int code = QCoreApplication::exec();
    QCOMPARE(code, quits ? 0 : 5);
    QVERIFY(!dialog->isVisible());
}

POLYVANE_TEST_MAIN(TestVersionCheck)

#include "tst_versioncheck.moc"
