// The application object's bridge callback and its popup filter, with the program's own
// application object: the feedback answer's boxes (also for an answer from a worker thread),
// the menu and login signals, the login request.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <bg/bridge.h>
#include <platform/sim/simdesktop.h>

#include <thread>

#include "gui/app/wechatapplication.h"
#include "base/config/appsettings.h"
#include "base/mainwindow/loginrequest.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/titlewidget.h"
#include "base/phrases/datamgr.h"
#include "testenv.h"

namespace {

struct ShownBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QWidget* parent = nullptr;
    bool onGuiThread = false;
};

// Answers every standard message box that shows up: notes what it showed and presses its
// button.
class BoxCloser : public QObject
{
public:
    BoxCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxCloser::poll);
        m_timer.start(10);
    }
    QList<ShownBox> boxes;

private:
    void poll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || m_seen.contains(box))
                continue;
            m_seen.append(box);
            ShownBox shown;
            shown.title = box->windowTitle();
            shown.text = box->text();
            shown.icon = box->icon();
            for (QAbstractButton* button : box->buttons())
                shown.buttons.append(button->text());
            shown.parent = box->parentWidget();
            shown.onGuiThread = box->thread() == qApp->thread();
            boxes.append(shown);
            if (!box->buttons().isEmpty())
                box->buttons().first()->click();
            else
                box->reject();
        }
    }

    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_seen;
};

QByteArray logText()
{
    QFile log(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("polyvane.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

} // namespace

class TestEventHub : public QObject
{
    Q_OBJECT

public:
    explicit TestEventHub(WeChatApplication& app)
        : m_app(app)
    {
    }

private slots:
    void initTestCase();
    void netResultShowsItsBox_data();
    void netResultShowsItsBox();
    void netResultFromAWorkerThreadShowsOnTheGuiThread();
    void menuSignalOpensAboutAsTheTitleMenuDoes();
    void loginSignalSwitchesTheTitleBar();
    void otherSignalsDoNothing();
    void needLoginAsksByTopMost();
    void popupClickBringsTheWindowUp();

private:
    MainWindow* window() const { return m_app.mainWindow(); }
    static void emitSignal(const char* name, const bg::Value& value)
    {
        bg::CD->values->emitSignal(name, value);
    }

    WeChatApplication& m_app;
};

void TestEventHub::initTestCase()
{
    QTRY_VERIFY(window() && window()->isVisible());
}

void TestEventHub::netResultShowsItsBox_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("box");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");
    const int warning = QMessageBox::Warning;
    QTest::newRow("success") << QByteArray(R"({"errcode":0})") << true
                             << int(QMessageBox::Information)
                             << QStringLiteral("提交成功，感谢您的反馈！");
    QTest::newRow("failure with message")
        << QByteArray(R"({"errcode":3,"errmsg":"x"})") << true << warning << QStringLiteral("x");
    QTest::newRow("failure without message")
        << QByteArray(R"({"errcode":3})") << true << warning << QStringLiteral("提交错误，请重试");
    QTest::newRow("message not a text") << QByteArray(R"({"errcode":3,"errmsg":7})") << true
                                        << warning << QStringLiteral("提交错误，请重试");
    QTest::newRow("not JSON") << QByteArray("<html>502</html>") << true << warning
                              << QStringLiteral("提交错误，请重试！");
    QTest::newRow("empty") << QByteArray() << true << warning
                           << QStringLiteral("提交错误，请重试！");
    QTest::newRow("no errcode") << QByteArray(R"({"errmsg":"x"})") << false << 0 << QString();
    QTest::newRow("errcode a text") << QByteArray(R"({"errcode":"0"})") << false << 0 << QString();
    QTest::newRow("errcode fractional")
        << QByteArray(R"({"errcode":0.5})") << false << 0 << QString();
    QTest::newRow("an array") << QByteArray("[0]") << false << 0 << QString();
}

void TestEventHub::netResultShowsItsBox()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, box);
    QFETCH(int, icon);
    QFETCH(QString, text);
    BoxCloser closer;
    // On the GUI thread the box is modal there and then: when the signal returns, it was
    // shown and answered.
    emitSignal("NetResultSignal", bg::Value(json.toStdString()));
    QCOMPARE(closer.boxes.size(), box ? 1 : 0);
    if (!box)
        return;
    const ShownBox& shown = closer.boxes.first();
    QCOMPARE(shown.title, QStringLiteral("提示"));
    QCOMPARE(shown.text, text);
    QCOMPARE(int(shown.icon), icon);
    QCOMPARE(shown.buttons, QStringList{QStringLiteral("确定")});
    QCOMPARE(shown.parent, static_cast<QWidget*>(window()));
}

void TestEventHub::netResultFromAWorkerThreadShowsOnTheGuiThread()
{
    BoxCloser closer;
    std::thread worker([] { emitSignal("NetResultSignal", bg::Value(R"({"errcode":0})")); });
    worker.join();
    QTRY_COMPARE(closer.boxes.size(), 1);
    const ShownBox& shown = closer.boxes.first();
    QVERIFY(shown.onGuiThread);
    QCOMPARE(shown.text, QStringLiteral("提交成功，感谢您的反馈！"));
    QCOMPARE(shown.parent, static_cast<QWidget*>(window()));
}

void TestEventHub::menuSignalOpensAboutAsTheTitleMenuDoes()
{
    bg::CD->log->setLevel(5);
    auto aboutWindows = [] {
        QList<QWidget*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("AboutWidget"))
                found.append(widget);
        }
        return found;
    };
    QVERIFY(aboutWindows().isEmpty());

    emitSignal("WindowMenuSignal", bg::Value("about"));
    QVERIFY(logText().contains("\"menuKey = about\""));
    QTRY_COMPARE(aboutWindows().size(), 1);
    QWidget* about = aboutWindows().first();
    QTRY_VERIFY(about->isVisible());
    QCOMPARE(about->parentWidget(), static_cast<QWidget*>(window()));
    about->close();
    QVERIFY(!about->isVisible());

    // The title bar's menu entry leads to the very same window.
    auto* title = window()->findChild<TitleWidget*>();
    QVERIFY(title);
    QAction* entry = nullptr;
    for (QAction* action : title->listMenu()->actions()) {
        if (action->objectName() == QLatin1String("about"))
            entry = action;
    }
    QVERIFY(entry);
    entry->trigger();
    QTRY_VERIFY(about->isVisible());
    QCOMPARE(aboutWindows().size(), 1);
    about->close();

    // And the bridge's signal once more shows it again, not a second one.
    emitSignal("WindowMenuSignal", bg::Value("about"));
    QTRY_VERIFY(about->isVisible());
    QCOMPARE(aboutWindows().size(), 1);
    about->close();
    bg::CD->log->setLevel(2);
}

void TestEventHub::loginSignalSwitchesTheTitleBar()
{
    QWidget* loginPart = window()->findChild<QWidget*>(QStringLiteral("widget_title_login"));
    QWidget* userPart = window()->findChild<QWidget*>(QStringLiteral("widget_title_user"));
    QVERIFY(loginPart && userPart);
    QVERIFY(loginPart->isVisible());
    QVERIFY(!userPart->isVisible());

    emitSignal("UserloginSignal", bg::Value(1));
    QTRY_VERIFY(userPart->isVisible());
    QVERIFY(!loginPart->isVisible());

    // Neither 0 nor 1: nothing changes.
    emitSignal("UserloginSignal", bg::Value(2));
    QCoreApplication::processEvents();
    QVERIFY(userPart->isVisible());

    emitSignal("UserloginSignal", bg::Value(0));
    QTRY_VERIFY(loginPart->isVisible());
    QVERIFY(!userPart->isVisible());
}

void TestEventHub::otherSignalsDoNothing()
{
    BoxCloser closer;
    emitSignal("WindowProcessSignal", bg::Value(1));
    emitSignal("netresultsignal", bg::Value(R"({"errcode":0})"));
    emitSignal("WindowMenuSignal", bg::Value("no such entry"));
    QCoreApplication::processEvents();
    QVERIFY(closer.boxes.isEmpty());
    QVERIFY(window()->isVisible());
}

void TestEventHub::needLoginAsksByTopMost()
{
    DataMgr* data = DataMgr::instance();
    const bool saved = data->topMost;
    data->topMost = false;
    LoginRequest::needLogin();
    QCOMPARE(bg::CD->values->get("NeedLoginSignal").toInt(), 1LL);
    data->topMost = true;
    LoginRequest::needLogin();
    QCOMPARE(bg::CD->values->get("NeedLoginSignal").toInt(), 2LL);
    data->topMost = saved;
}

void TestEventHub::popupClickBringsTheWindowUp()
{
    // The application's popup filter reaches the main window, as start-up connects them.
    platform::SimDesktop& sim = TestEnv::instance()->desktop();
    const std::uint32_t pid = sim.addProcess(L"C:\\WeChat\\WeChat.exe");
    platform::SimWindowSpec popup;
    popup.pid = pid;
    popup.className = L"TrayNotifyWnd";
    popup.rect = {1500, 700, 1800, 1000};
    sim.addWindow(popup);
    window()->close();
    QVERIFY(!window()->isVisible());

    QVERIFY(!sim.simulateMouseEvent(platform::WM_LBUTTONDOWN, 1600, 730));
    QCoreApplication::processEvents();
    QVERIFY(!window()->isVisible());
    QVERIFY(!sim.simulateMouseEvent(platform::WM_LBUTTONDOWN, 1600, 760));
    // Showing the window is queued: the hook has returned before any of it runs.
    QVERIFY(!window()->isVisible());
    QTRY_VERIFY(window()->isVisible());
    sim.killProcess(pid);
}

int main(int argc, char** argv)
{
    TestEnv env;
    AppSettings::publishToBridge();
    MainWindow::setNotificationAreaProbe([] { return true; });
    WeChatApplication app(argc, argv);
    TestEventHub tc(app);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_eventhub.moc"
