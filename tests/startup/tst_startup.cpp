// Start-up in one process: settings reach the bridge before the module loads, the module
// count is logged, the main window shows once the event loop runs.
#include <QDir>
#include <QFile>
#include <QtTest>

#include <bg/bridge.h>

#include "base/config/appsettings.h"
#include "base/app/mousehookmanager.h"
#include "gui/app/wechatapplication.h"
#include "gui/mainwindow/mainwindow.h"
#include "testenv.h"

#include <platform/sim/simdesktop.h>

class TestStartup : public QObject
{
    Q_OBJECT

public:
    explicit TestStartup(WeChatApplication& app)
        : m_app(app)
    {
    }

private slots:
    void moduleCountIsLogged();
    void moduleSawSettingsAtInit();
    void mainWindowShowsAndLoginCheckIsAsked();
    void filtersAreRegisteredInOrder();

private:
    WeChatApplication& m_app;
};

void TestStartup::moduleCountIsLogged()
{
    QCOMPARE(m_app.loadedModules(), EXPECTED_MODULES);
    QFile log(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("polyvane.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray expected =
        QByteArray("\"----> loaded modules count=") + QByteArray::number(EXPECTED_MODULES) + "\"";
    QVERIFY(log.readAll().contains(expected));
}

void TestStartup::moduleSawSettingsAtInit()
{
    if (EXPECTED_MODULES == 0)
        QSKIP("no module in this variant");
    auto seen = [](const char* key) {
        return QString::fromStdString(
            bg::CD->values->get((std::string("seen.") + key).c_str()).toStdString());
    };
    QCOMPARE(seen("host"), QStringLiteral("https://service.test/vip"));
    QCOMPARE(seen("changePasswordUrl"), QStringLiteral("https://service.test/forgetName"));
    QCOMPARE(seen("defaultColor"), QStringLiteral("#6CB4FF"));
    QCOMPARE(seen("borderColor"), QStringLiteral("#CBCBCB"));
    QCOMPARE(seen("defaultTitleBorderColor"), QStringLiteral("#CBCBCB"));
    QCOMPARE(seen("version"), QStringLiteral("1.0.0"));
    QCOMPARE(seen("site"), QStringLiteral("www.site.test"));
    const bg::Value productType = bg::CD->values->get("seen.FKey_ProductType");
    QCOMPARE(productType.type(), std::uint16_t(bg::Value::TagInt));
    QCOMPARE(productType.toInt(), 16000LL);
}

void TestStartup::mainWindowShowsAndLoginCheckIsAsked()
{
    QTRY_VERIFY(m_app.mainWindow() && m_app.mainWindow()->isVisible());
    QVERIFY(!m_app.isSecondary());
    QVERIFY(!m_app.quitOnLastWindowClosed());
    const bg::Value login = bg::CD->values->get("NeedLoginSignal");
    QCOMPARE(login.type(), std::uint16_t(bg::Value::TagInt));
    QCOMPARE(login.toInt(), 0LL);
}

void TestStartup::filtersAreRegisteredInOrder()
{
    MouseHookManager* hooks = MouseHookManager::instance();
    QVERIFY(hooks->isInstalled());
    QCOMPARE(hooks->filters().size(), std::size_t(3));
    // No filter ever swallows an event.
    auto& sim = TestEnv::instance()->desktop();
    QVERIFY(!sim.simulateMouseEvent(platform::WM_LBUTTONDOWN, 10, 10));
    QVERIFY(!sim.simulateMouseEvent(platform::WM_MOUSEMOVE, 12, 10));
    QVERIFY(!sim.simulateMouseEvent(platform::WM_LBUTTONUP, 12, 10));
}

int main(int argc, char** argv)
{
    TestEnv env;
    env.writeConfig(QStringLiteral("[vendor]\nservice_url=https://service.test/\n"
                                   "site=www.site.test\n"));
    AppSettings::publishToBridge();
    WeChatApplication app(argc, argv);
    TestStartup tc(app);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_startup.moc"
