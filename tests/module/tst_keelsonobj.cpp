#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest>

#include <bg/bridge.h>

#include "chrome/framebackwidget.h"
#include "chrome/framelesstitlewidget.h"
#include "chrome/framelesswidgethelper.h"
#include "keelsonobj.h"
#include "loginui.h"
#include "modulekeelson.h"
#include "netpostseam.h"
#include "testenv.h"
#include "valueqt.h"
#include "versionui.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records what the module emits on the bridge, as the host would see it.
class BridgeSpy
{
public:
    explicit BridgeSpy(std::vector<const char*> names)
        : m_signals(std::move(names))
    {
        m_record.function = &BridgeSpy::onSignal;
        m_record.context = this;
        for (const char* s : m_signals)
            bg::CD->values->subscribe(s, &m_record);
    }
    ~BridgeSpy()
    {
        for (const char* s : m_signals)
            bg::CD->values->unsubscribe(s, &m_record);
    }
    std::vector<bg::Value> values(const char* signal) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<bg::Value> out;
        for (const auto& [name, value] : m_seen) {
            if (name == signal)
                out.push_back(value);
        }
        return out;
    }
    QStringList texts(const char* signal) const
    {
        QStringList out;
        for (const bg::Value& v : values(signal))
            out << QString::fromStdString(v.toStdString());
        return out;
    }

private:
    static void onSignal(const char* signal, const bg::Value& value, bg::SignalCallback* record)
    {
        auto* self = static_cast<BridgeSpy*>(record->context);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_seen.emplace_back(signal, value);
    }

    std::vector<const char*> m_signals;
    bg::SignalCallback m_record;
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, bg::Value>> m_seen;
};

void emitBridge(const char* signal, const bg::Value& value)
{
    bg::CD->values->emitSignal(signal, value);
}

QString logText()
{
    QFile log(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("polyvane.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// A window laid out for framing.
struct PlainWindow
{
    QWidget widget;
    explicit PlainWindow()
    {
        auto* layout = new QVBoxLayout(&widget);
        auto* content = new QWidget(&widget);
        content->setObjectName(QStringLiteral("top_childWidget"));
        layout->addWidget(content);
    }
    QList<FrameBackWidget*> frames() const { return widget.findChildren<FrameBackWidget*>(); }
};

QString header(FramelessWidgetHelper* helper)
{
    return helper->titleBar()->findChild<QLabel*>(QStringLiteral("label_header"))->text();
}

QString userLabel(FramelessWidgetHelper* helper)
{
    return helper->titleBar()->findChild<QLabel*>(QStringLiteral("label_user"))->text();
}

class FakeDialog : public QDialog
{
    Q_OBJECT
signals:
    void sig_login(bool login);
};

// The login part as it will plug in: two dialogs and the account state.
class FakeLoginUi : public LoginUi
{
public:
    QPointer<FakeDialog> login;
    QPointer<FakeDialog> info;
    bool loggedIn = false;
    int refreshes = 0;
    int adRefreshes = 0;
    QThread* adThread = nullptr;

    QWidget* loginDialog() override
    {
        if (!login)
            login = new FakeDialog;
        return login;
    }
    QWidget* userInfoDialog() override
    {
        if (!info)
            info = new FakeDialog;
        return info;
    }
    bool isLoggedIn() const override { return loggedIn; }
    QString userName() const override { return QStringLiteral("vendor-user"); }
    void refreshUserInfo() override { ++refreshes; }
    void refreshAd() override
    {
        ++adRefreshes;
        adThread = QThread::currentThread();
    }
    void signOut() override
    {
        loggedIn = false;
        emit info->sig_login(false);
        info->close();
    }
};

class FakeVersionUi : public VersionUi
{
public:
    std::vector<std::pair<bool, QWidget*>> prompts;
    void prompt(bool net, QWidget* parent) override { prompts.emplace_back(net, parent); }
    void startCheck(QObject*, const char*) override {}
};

struct PostCall
{
    QObject* receiver = nullptr;
    QString slot;
    QString path;
    QString body;
};
std::vector<PostCall> g_posts;

void fakePost(QObject* receiver, const char* slot, const QString& path, const QString& body)
{
    g_posts.push_back({receiver, QString::fromLatin1(slot), path, body});
    QMetaObject::invokeMethod(receiver, slot, Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("{\"errcode\": 0}")));
}

} // namespace

class TestKeelsonObj : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void moduleObjectLifecycle();
    void callAndForwardGoThroughAdmin();
    void framingAPlainWidgetTwice();
    void signalsWithoutAdoptedFrame();
    void noLoginOrVersionPartYet();
    void adoptedMainWindowFollowsSignals();
    void titleBarCommandsReachTheHost_data();
    void titleBarCommandsReachTheHost();
    void netPostHandsReplyBack();
    void needLoginZeroCreatesHiddenDialog();
    void loginCallbackAndSignOut();
    void customLoginLeavesLoginToHost();
    void versionMenuRunsPrompt();
    void signalsFromOtherThreads();
    void defaultColourAtStart();

private:
    // The module as the bridge makes it, with its services filled.
    std::unique_ptr<ModuleKeelson> makeModule()
    {
        auto* module = static_cast<ModuleKeelson*>(keelson::createComponent(bg::CD));
        module->takeServices(*bg::CD);
        return std::unique_ptr<ModuleKeelson>(module);
    }

    FakeLoginUi m_login;
    FakeVersionUi m_version;
};

void TestKeelsonObj::initTestCase()
{
    bg::CD->log->setLevel(bg::LevelDebug);
}

void TestKeelsonObj::cleanupTestCase()
{
    delete m_login.login;
    delete m_login.info;
}

void TestKeelsonObj::moduleObjectLifecycle()
{
    auto* module = static_cast<ModuleKeelson*>(keelson::createComponent(nullptr));
    QCOMPARE(keelson::CD, static_cast<bg::Interface*>(module));
    QCOMPARE(QString::fromLatin1(module->name()), QStringLiteral("Keelson"));
    QVERIFY(!module->log && !module->values && !module->admin);

    const bg::Value error = module->call("Other", 1, "m", nullptr, "");
    QVERIFY(error.isError());
    QCOMPARE(error.toStdString(), std::string("Admin is null"));
    QVERIFY(module->forward("Keelson", "Other", 1, "m", nullptr, "").isEmpty());
    QVERIFY(!module->query("anything", nullptr));

    const bg::Value answer = module->process("host", 999, "unknown", nullptr, nullptr);
    QCOMPARE(int(answer.type()), int(bg::Value::TagPointer));
    QCOMPARE(answer.toPointer(), static_cast<void*>(module));

    module->takeServices(*bg::CD);
    module->process("host", 999, "unknown", nullptr, nullptr);
    QVERIFY(module->init());
    QVERIFY(module->start());
    QVERIFY(module->uninit());
    delete module;
    QVERIFY(!keelson::CD);

    const QString log = logText();
    QVERIFY(log.contains(QStringLiteral("\"------  init\"")));
    QVERIFY(log.contains(QRegularExpression(QStringLiteral("\"---- start: CD=0x[0-9a-f]+\""))));
    QVERIFY(log.contains(QRegularExpression(QStringLiteral("\"---- uninit: CD=0x[0-9a-f]+\""))));
    QVERIFY(log.contains(QStringLiteral("\"------  ~ModuleKeelson\"")));
    QVERIFY(log.contains(QStringLiteral("process from host id=999: unknown")));
}

void TestKeelsonObj::callAndForwardGoThroughAdmin()
{
    auto module = makeModule();
    // The hub knows no module of that name and says so: the request did reach it.
    const bg::Value viaCall = module->call("Nobody", 100, "m", nullptr, "");
    QCOMPARE(viaCall.toStdString(), std::string("no such module"));
    const bg::Value viaForward = module->forward("Keelson", "Nobody", 100, "m", nullptr, "");
    QCOMPARE(viaForward.toStdString(), std::string("no such module"));
}

void TestKeelsonObj::framingAPlainWidgetTwice()
{
    auto module = makeModule();
    PlainWindow window;
    const char* options = R"({"titleHeight": 0})";
    module->process("host", 100, "this is Child widget handle", &window.widget, options);
    module->process("host", 100, "this is Child widget handle", &window.widget, options);
    QCOMPARE(window.frames().size(), 2);
    QCOMPARE(window.widget.findChildren<FramelessWidgetHelper*>().size(), 2);
    QVERIFY(!module->object().adoptedFrame());

    // Neither a missing nor a stale address is followed.
    int notAWidget = 0;
    const bg::Value a = module->process("host", 100, "m", nullptr, options);
    const bg::Value b = module->process("host", 100, "m", &notAWidget, options);
    QCOMPARE(a.toPointer(), static_cast<void*>(module.get()));
    QCOMPARE(b.toPointer(), static_cast<void*>(module.get()));
}

void TestKeelsonObj::signalsWithoutAdoptedFrame()
{
    auto module = makeModule();
    PlainWindow window;
    FramelessWidgetHelper* plain =
        module->object().frameWidget(&window.widget, QStringLiteral(R"({"showHeader": 1})"));
    emitBridge("HeaderTitleSignal", bg::Value("header"));
    emitBridge("FullScreenSignal", bg::Value(1));
    emitBridge("UserNameSignal", bg::Value("name"));
    QCOMPARE(header(plain), QStringLiteral("[未知]"));
    QVERIFY(!plain->frame()->isFullScreen());
    QVERIFY(userLabel(plain).isEmpty());
    QVERIFY(!module->object().adoptedFrame());
}

void TestKeelsonObj::noLoginOrVersionPartYet()
{
    auto module = makeModule();
    // The module installs its own posting, version and login parts at start; take them away
    // again to see the central object without them.
    NetPostSeam::install(nullptr);
    VersionUi::install(nullptr);
    LoginUi::install(nullptr);
    BridgeSpy spy({"WindowMenuSignal", "NetResultSignal", "UserloginSignal"});
    QMainWindow window;
    module->object().frameWidget(&window, QString());
    emitBridge("NeedLoginSignal", bg::Value(1));
    emitBridge("LoginOurtSignal", bg::Value());
    emitBridge("VersionCheckSignal", bg::Value(static_cast<void*>(&window)));
    module->object().slot_menu(QStringLiteral("VERSION"));
    module->object().slot_delayCheckVersion();
    const bg::Value answer = module->process("host", 200, "this is net post",
                                             const_cast<char*>("/product/addFeedBack"), "{}");
    QCOMPARE(answer.toPointer(), static_cast<void*>(module.get()));
    QTest::qWait(10);
    QVERIFY(spy.texts("WindowMenuSignal").isEmpty());
    QVERIFY(spy.texts("NetResultSignal").isEmpty());
    QVERIFY(spy.texts("UserloginSignal").isEmpty());
    QVERIFY(logText().contains(QStringLiteral("posting is not available: /product/addFeedBack")));
}

void TestKeelsonObj::adoptedMainWindowFollowsSignals()
{
    auto module = makeModule();
    QMainWindow first;
    module->process("host", 100, "m", &first, "");
    FramelessWidgetHelper* firstHelper = module->object().adoptedFrame();
    QVERIFY(firstHelper);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("main")));
    module->process("host", 100, "m", &window, R"({"showHeader": true, "titleHeight": 40})");
    FramelessWidgetHelper* helper = module->object().adoptedFrame();
    QVERIFY(helper && helper != firstHelper);
    QCOMPARE(helper->parent(), &window);

    emitBridge("HeaderTitleSignal", bg::Value("客户 A"));
    QCOMPARE(header(helper), QStringLiteral("客户 A"));
    QCOMPARE(header(firstHelper), QStringLiteral("[未知]"));
    emitBridge("UserNameSignal", bg::Value("bob"));
    QCOMPARE(userLabel(helper), QStringLiteral("bob"));
    emitBridge("FullScreenSignal", bg::Value(1));
    QCOMPARE(helper->titleHeight(), 0);
    QVERIFY(helper->frame()->isFullScreen());
    emitBridge("FullScreenSignal", bg::Value(0));
    QCOMPARE(helper->titleHeight(), 46);
    QVERIFY(!helper->frame()->isFullScreen());
}

void TestKeelsonObj::titleBarCommandsReachTheHost_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("code");
    QTest::newRow("new") << "sigNew" << 4;
    QTest::newRow("open") << "sigOpen" << 3;
    QTest::newRow("save") << "sigSave" << 5;
    QTest::newRow("archive") << "sigArchive" << 8;
    QTest::newRow("export") << "sigExport" << 7;
    QTest::newRow("setting") << "sigSetting" << 9;
}

void TestKeelsonObj::titleBarCommandsReachTheHost()
{
    QFETCH(QString, signal);
    QFETCH(int, code);
    auto module = makeModule();
    BridgeSpy spy({"WindowProcessSignal", "WindowMenuSignal", "ShowAppSignal"});
    QMainWindow window;
    module->object().frameWidget(&window, QString());
    FrameLessTitleWidget* bar = module->object().adoptedFrame()->titleBar();

    QVERIFY(QMetaObject::invokeMethod(bar, signal.toLatin1().constData(), Qt::DirectConnection));
    QCOMPARE(spy.texts("WindowProcessSignal"), QStringList{QString::number(code)});

    emit bar->sigMenu(QStringLiteral("SETTINGS"));
    QCOMPARE(spy.texts("WindowMenuSignal"), QStringList{QStringLiteral("SETTINGS")});
    emit bar->sigApp(QPoint(30, -4));
    const std::vector<bg::Value> app = spy.values("ShowAppSignal");
    QCOMPARE(app.size(), std::size_t(1));
    QCOMPARE(int(app.front().type()), int(bg::ValueQt::TagPoint));
    QCOMPARE(bg::ValueQt(app.front()).toPoint(), QPoint(30, -4));
}

void TestKeelsonObj::netPostHandsReplyBack()
{
    auto module = makeModule();
    BridgeSpy spy({"NetResultSignal"});
    NetPostSeam::install(&fakePost);
    g_posts.clear();

    char path[] = "/product/addFeedBack";
    module->process("host", 200, "this is net post", path, R"({"content": "好"})");
    module->process("host", 200, "this is net post", path, "");
    module->process("host", 200, "this is net post", nullptr, "{}");
    QCOMPARE(g_posts.size(), std::size_t(1));
    QCOMPARE(g_posts[0].receiver, &module->object());
    QCOMPARE(g_posts[0].slot, QStringLiteral("slot_netCallBack"));
    QCOMPARE(g_posts[0].path, QStringLiteral("/product/addFeedBack"));
    QCOMPARE(g_posts[0].body, QStringLiteral(R"({"content": "好"})"));
    QTRY_COMPARE(spy.texts("NetResultSignal"), QStringList{QStringLiteral("{\"errcode\": 0}")});
    NetPostSeam::install(nullptr);
}

void TestKeelsonObj::needLoginZeroCreatesHiddenDialog()
{
    LoginUi::install(&m_login);
    auto module = makeModule();
    emitBridge("NeedLoginSignal", bg::Value(0));
    QVERIFY(m_login.login);
    QVERIFY(!m_login.login->isVisible());

    emitBridge("NeedLoginSignal", bg::Value(1));
    QVERIFY(m_login.login->isVisible());
    QVERIFY(!(m_login.login->windowFlags() & Qt::WindowStaysOnTopHint));
    emitBridge("NeedLoginSignal", bg::Value(2));
    QVERIFY(m_login.login->isVisible());
    QVERIFY(m_login.login->windowFlags() & Qt::WindowStaysOnTopHint);
    emitBridge("NeedLoginSignal", bg::Value(7));
    QVERIFY(m_login.login->isVisible());
    emitBridge("NeedLoginSignal", bg::Value(0));
    QVERIFY(!m_login.login->isVisible());
}

void TestKeelsonObj::loginCallbackAndSignOut()
{
    LoginUi::install(&m_login);
    auto module = makeModule();
    BridgeSpy spy({"UserloginSignal"});
    QMainWindow window;
    module->object().frameWidget(&window, QString());
    FramelessWidgetHelper* helper = module->object().adoptedFrame();
    const int refreshes = m_login.refreshes;

    // Adoption connected the login dialog.
    QVERIFY(m_login.login);
    emit m_login.login->sig_login(true);
    QCOMPARE(spy.texts("UserloginSignal"), QStringList{QStringLiteral("1")});
    QCOMPARE(userLabel(helper), QStringLiteral("vendor-user"));
    QCOMPARE(m_login.refreshes, refreshes + 1);

    // Signed in, the account window answers the login request.
    m_login.loggedIn = true;
    emitBridge("NeedLoginSignal", bg::Value(1));
    QVERIFY(m_login.info && m_login.info->isVisible());
    emitBridge("LoginOurtSignal", bg::Value());
    QCOMPARE(spy.texts("UserloginSignal"), (QStringList{"1", "0"}));
    QVERIFY(!m_login.info->isVisible());
    QVERIFY(userLabel(helper).isEmpty());
    QVERIFY(!m_login.loggedIn);

    // A title bar login click comes back as a request with the window's top-most state.
    emit helper->titleBar()->sigLogin();
    QVERIFY(m_login.login->isVisible());
    m_login.login->hide();
}

void TestKeelsonObj::customLoginLeavesLoginToHost()
{
    LoginUi::install(&m_login);
    auto module = makeModule();
    BridgeSpy spy({"WindowProcessSignal"});
    QMainWindow window;
    module->object().frameWidget(&window, QStringLiteral(R"({"customLogin": true})"));
    emitBridge("NeedLoginSignal", bg::Value(1));
    QCOMPARE(spy.texts("WindowProcessSignal"), QStringList{QStringLiteral("20")});
    QVERIFY(!m_login.login || !m_login.login->isVisible());
}

void TestKeelsonObj::versionMenuRunsPrompt()
{
    VersionUi::install(&m_version);
    auto module = makeModule();
    BridgeSpy spy({"WindowMenuSignal"});
    QWidget parent;
    int notAWidget = 0;
    m_version.prompts.clear();

    module->object().slot_menu(QStringLiteral("VERSION"));
    emitBridge("VersionCheckSignal", bg::Value(static_cast<void*>(&parent)));
    emitBridge("VersionCheckSignal", bg::Value(static_cast<void*>(&notAWidget)));
    QVERIFY(spy.texts("WindowMenuSignal").isEmpty());
    QCOMPARE(m_version.prompts.size(), std::size_t(3));
    QCOMPARE(m_version.prompts[0], std::make_pair(false, static_cast<QWidget*>(nullptr)));
    QCOMPARE(m_version.prompts[1], std::make_pair(false, &parent));
    QCOMPARE(m_version.prompts[2], std::make_pair(false, static_cast<QWidget*>(nullptr)));

    // A finished network check prompts only when the service knows a newer version.
    bg::CD->app->setVersion("1.9.0");
    bg::CD->values->set("app_current_version", bg::Value("1.10.0"));
    module->object().slot_updateCheckCallBack(QString(), QString());
    bg::CD->values->set("app_current_version", bg::Value("1.9.1"));
    module->object().slot_updateCheckCallBack(QString(), QStringLiteral("failed"));
    module->object().slot_updateCheckCallBack(QString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_version.prompts.size(), std::size_t(4), 5000);
    QCOMPARE(m_version.prompts[3], std::make_pair(true, static_cast<QWidget*>(nullptr)));
    QTest::qWait(100);
    QCOMPARE(m_version.prompts.size(), std::size_t(4));
}

void TestKeelsonObj::signalsFromOtherThreads()
{
    LoginUi::install(&m_login);
    auto module = makeModule();
    QMainWindow window;
    module->object().frameWidget(&window, QString());
    const int before = m_login.adRefreshes;

    std::thread pool([] {
        emitBridge("AppConfigsSignal", bg::Value("{\"ad\": {}}"));
        emitBridge("HeaderTitleSignal", bg::Value("from a pool thread"));
    });
    pool.join();
    QTRY_COMPARE(m_login.adRefreshes, before + 1);
    QCOMPARE(m_login.adThread, QThread::currentThread());
    QTRY_COMPARE(header(module->object().adoptedFrame()), QStringLiteral("from a pool thread"));
}

void TestKeelsonObj::defaultColourAtStart()
{
    bg::CD->values->set("defaultColor", bg::Value("#2B2B2B"));
    auto module = makeModule();
    QCOMPARE(FrameLessTitleWidget::defaultTitleColor(), QStringLiteral("#2B2B2B"));
}

POLYVANE_TEST_MAIN(TestKeelsonObj)

#include "tst_keelsonobj.moc"
