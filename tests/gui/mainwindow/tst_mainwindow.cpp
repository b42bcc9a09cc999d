// The main window on the simulated desktop: closing and showing again, the menu commands,
// dragging by the title bar, the cover strip and the exit path.
#define QTEST_QPA_MOUSE_HANDLING // mouse input through the window system, as a user's arrives

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtTest>

#include <algorithm>

#include <bg/bridge.h>
#include <platform/sim/simdesktop.h>

#include "gui/dialogs/messageboxwidget.h"
#include "gui/skin/skinmgr.h"
#include "gui/mainwindow/centerwidget.h"
#include "gui/mainwindow/coverstrip.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/titlewidget.h"
#include "base/messenger/instancetable.h"
#include "gui/messenger/wechatloginwidget.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"
#include "gui/phrases/speechcraftaddwidget.h"
#include "gui/phrases/speechcrafttypewidget.h"
#include "testenv.h"

#include <climits>

namespace {

bool g_tray = false;
bool trayProbe()
{
    return g_tray;
}

// Records the values of one bridge signal.
struct SignalRecorder
{
    explicit SignalRecorder(const char* name)
        : name(name)
    {
        record.function = &SignalRecorder::received;
        record.context = this;
        bg::CD->values->subscribe(name, &record);
    }
    ~SignalRecorder() { bg::CD->values->unsubscribe(name, &record); }

    static void received(const char*, const bg::Value& value, bg::SignalCallback* cb)
    {
        static_cast<SignalRecorder*>(cb->context)->values.append(value);
    }

    const char* name;
    bg::SignalCallback record;
    QList<bg::Value> values;
};

std::string storeValue(const char* key)
{
    std::string value;
    bg::CD->store->read(key, &value);
    return value;
}

// Counts the timer events the GUI thread delivers, by receiver.
class TimerCounter : public QObject
{
public:
    QStringList fired;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            fired.append(QString::fromLatin1(watched->metaObject()->className()));
        return false;
    }
};

QStringList timersFiredWithin(int ms)
{
    TimerCounter counter;
    qApp->installEventFilter(&counter);
    QTest::qWait(ms);
    qApp->removeEventFilter(&counter);
    return counter.fired;
}

} // namespace

// Catches what the program hands to the browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formAndFlags();
    void dialogsAreBuiltOnFirstUse();
    void trayIconOnlyWithANotificationArea_data();
    void trayIconOnlyWithANotificationArea();
    void closeThenShowRestoresTheState_data();
    void closeThenShowRestoresTheState();
    void showClickWindowBringsTheWindowUp_data();
    void showClickWindowBringsTheWindowUp();
    void topMostTwiceLeavesEverythingAsItWas();
    void topMostAtStartAddsTheFlag();
    void unknownMenuKeyDoesNothing_data();
    void unknownMenuKeyDoesNothing();
    void menuWindowsAreMadeOnce_data();
    void menuWindowsAreMadeOnce();
    void versionsCarriesTheWindow();
    void siteOpensTheConfiguredSite_data();
    void siteOpensTheConfiguredSite();
    void dragOnlyBelowTheTopMargin_data();
    void dragOnlyBelowTheTopMargin();
    void doubleClickAndEscape();
    void coverStripFollowsTheWindow();
    void anIdleWindowWakesForNothing();
    void closeHintAsksBeforeQuittingAnAccount();
    void loginStateReachesTheTitleBar();
    void exitPathSavesAndEndsTheLoop();

private:
    MainWindow* makeWindow(bool tray);
    QSystemTrayIcon* trayIcon() const { return m_window->findChild<QSystemTrayIcon*>(); }
    QAction* trayAction(const QString& text) const;
    QList<platform::SimEvent> journalOf(platform::SimEvent::Kind kind) const;

    platform::SimDesktop* m_sim = nullptr;
    platform::Handle m_own = 0;
    MainWindow* m_window = nullptr;
};

void TestMainWindow::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    MainWindow::setNotificationAreaProbe(&trayProbe);
    QCOMPARE(dpiScale(), 1.0);
}

void TestMainWindow::init()
{
    m_sim = &TestEnv::instance()->resetDesktop();
    // The desktop's view of the program's own window: the one the window finds by title.
    platform::SimWindowSpec spec;
    spec.pid = m_sim->addProcess(L"Polyvane");
    spec.className = L"Qt5QWindowIcon";
    spec.title = L"Mosaiq";
    spec.rect = {0, 0, 1100, 721};
    m_own = m_sim->addWindow(spec);
    // Above it in the z-order: an owned and a hidden window of the same title, which never
    // count, and a visible ownerless one, which loses to the last match of the enumeration.
    platform::SimWindowSpec owned = spec;
    owned.owner = m_own;
    m_sim->addWindow(owned);
    platform::SimWindowSpec hidden = spec;
    hidden.visible = false;
    m_sim->addWindow(hidden);
    m_sim->addWindow(spec);

    DataMgr::instance()->topMost = false;
    bg::CD->store->write("topMost", "0");
    bg::CD->store->commit();
}

void TestMainWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

MainWindow* TestMainWindow::makeWindow(bool tray)
{
    g_tray = tray;
    m_window = new MainWindow;
    m_window->move(20, 10);
    return m_window;
}

QAction* TestMainWindow::trayAction(const QString& text) const
{
    QSystemTrayIcon* tray = trayIcon();
    if (!tray || !tray->contextMenu())
        return nullptr;
    for (QAction* action : tray->contextMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QList<platform::SimEvent> TestMainWindow::journalOf(platform::SimEvent::Kind kind) const
{
    QList<platform::SimEvent> events;
    for (const platform::SimEvent& event : m_sim->journal()) {
        if (event.kind == kind)
            events.append(event);
    }
    return events;
}

void TestMainWindow::formAndFlags()
{
    MainWindow* w = makeWindow(false);
    QCOMPARE(w->windowTitle(), QStringLiteral("Mosaiq"));
    QCOMPARE(w->size(), QSize(1100, 721));
    QCOMPARE(w->minimumSize(), QSize(1100, 721));
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags & Qt::FramelessWindowHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(!(flags & Qt::WindowStaysOnTopHint));

    QVERIFY(qobject_cast<TitleWidget*>(w->findChild<QWidget*>("widget_mainwindow_titleBar")));
    QVERIFY(qobject_cast<CenterWidget*>(w->findChild<QWidget*>("widget_center")));
    for (const char* name :
         {"centralWidget", "frame_border", "frame_mainwindow", "widget_wechat_image_list",
          "widget_speechcraft", "widget_mainWindow_bottom_space"})
        QVERIFY2(w->findChild<QWidget*>(name), name);

    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->findChild<QWidget*>("widget_wechat_image_list")->width(), 120);
    QCOMPARE(w->findChild<QWidget*>("widget_speechcraft")->width(), 216);
    QCOMPARE(w->findChild<QWidget*>("widget_mainWindow_bottom_space")->height(), 20);
    QCOMPARE(w->findChild<QWidget*>("widget_mainwindow_titleBar")->height(), 48);

    // The close box belongs to the window as a frameless dialog and starts hidden.
    auto* box = w->closeBox();
    QVERIFY(box);
    QVERIFY(box->windowFlags() & Qt::Dialog);
    QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(box->isHidden());
    QCOMPARE(w->ownHandle(), m_own);
}

// Nothing the user does not see at start is built with the window: the login records, the
// close box and the phrase panel's editors and box come when first asked for, once.
void TestMainWindow::dialogsAreBuiltOnFirstUse()
{
    MainWindow* w = makeWindow(false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(!w->findChild<WeChatLoginWidget*>());
    QVERIFY(!w->findChild<MessageBoxWidget*>());
    QVERIFY(!w->findChild<SpeechcraftAddWidget*>());
    QVERIFY(!w->findChild<SpeechcraftTypeWidget*>());

    // The start page's login button opens the records, built now and kept.
    QTest::mouseClick(w->findChild<QPushButton*>("pushButton_login"), Qt::LeftButton);
    auto* records = w->findChild<WeChatLoginWidget*>();
    QVERIFY(records);
    QTRY_VERIFY(records->isVisible());
    QVERIFY(records->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w->loginRecords(), records);
    records->hide();
    QTest::mouseClick(w->findChild<QPushButton*>("pushButton_add"), Qt::LeftButton);
    QTRY_VERIFY(records->isVisible());
    QCOMPARE(w->findChildren<WeChatLoginWidget*>().size(), 1);
    records->hide();

    // The close box likewise: one, whichever way it is reached first.
    w->slotCloseHint();
    MessageBoxWidget* box = w->closeBox();
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(w->findChildren<MessageBoxWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    box->hide();
}

void TestMainWindow::trayIconOnlyWithANotificationArea_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("notification area") << true;
    QTest::newRow("none") << false;
}

void TestMainWindow::trayIconOnlyWithANotificationArea()
{
    QFETCH(bool, tray);
    makeWindow(tray);
    if (!tray) {
        QVERIFY(!trayIcon());
        return;
    }
    QSystemTrayIcon* icon = trayIcon();
    QVERIFY(icon);
    QCOMPARE(icon->toolTip(), QStringLiteral("Polyvane"));
    QVERIFY(icon->isVisible());
    QStringList entries;
    for (QAction* action : icon->contextMenu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(entries, (QStringList{QStringLiteral("显示主界面"), QStringLiteral("-"),
                                   QStringLiteral("退出")}));
}

void TestMainWindow::closeThenShowRestoresTheState_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("maximized");
    QTest::newRow("tray, maximized") << true << true;
    QTest::newRow("tray, normal") << true << false;
    QTest::newRow("no tray, maximized") << false << true;
    QTest::newRow("no tray, normal") << false << false;
}

void TestMainWindow::closeThenShowRestoresTheState()
{
    QFETCH(bool, tray);
    QFETCH(bool, maximized);
    MainWindow* w = makeWindow(tray);
    if (maximized)
        w->showMaximized();
    else
        w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->isMaximized(), maximized);
    auto* strip = w->findChild<CoverStrip*>();
    QVERIFY(strip);
    QTRY_VERIFY(strip->isVisible());

    QVERIFY(!w->close()); // refused: the window stays alive
    QVERIFY(!strip->isVisible());
    if (tray) {
        QVERIFY(w->isHidden());
    } else {
        // No notification area: down to the taskbar instead, so there is a way back.
        QVERIFY(w->isVisible());
        QTRY_VERIFY(w->isMinimized());
    }

    m_sim->clearJournal();
    if (tray) {
        QAction* show = trayAction(QStringLiteral("显示主界面"));
        QVERIFY(show);
        show->trigger();
    } else {
        QVERIFY(QMetaObject::invokeMethod(w, "slotShowWindow"));
    }
    QVERIFY(w->isVisible());
    QTRY_VERIFY(!w->isMinimized());
    QTRY_COMPARE(w->isMaximized(), maximized);
    QVERIFY(strip->isVisible());

    // Flashing stopped, restored and brought to the front, in that order, on the own handle.
    const std::vector<platform::SimEvent> journal = m_sim->journal();
    QCOMPARE(int(journal.size()), 3);
    QCOMPARE(journal[0].kind, platform::SimEvent::Flash);
    QCOMPARE(journal[0].window, m_own);
    QCOMPARE(journal[0].a, std::int64_t(platform::FLASHW_STOP));
    QCOMPARE(journal[0].b, std::int64_t(INT_MAX));
    QCOMPARE(journal[1].kind, platform::SimEvent::ShowWindow);
    QCOMPARE(journal[1].window, m_own);
    QCOMPARE(journal[1].a, std::int64_t(platform::SW_RESTORE));
    QCOMPARE(journal[2].kind, platform::SimEvent::Foreground);
    QCOMPARE(journal[2].window, m_own);
}

void TestMainWindow::showClickWindowBringsTheWindowUp_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("hidden in the tray") << true;
    QTest::newRow("on screen") << false;
}

void TestMainWindow::showClickWindowBringsTheWindowUp()
{
    QFETCH(bool, hidden);
    MainWindow* w = makeWindow(true);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    if (hidden)
        w->close();
    m_sim->clearJournal();
    w->slotShowClickWindow(-1);
    QVERIFY(w->isVisible());
    // Only a window coming back from the tray stops the taskbar flashing first.
    QCOMPARE(journalOf(platform::SimEvent::Flash).size(), hidden ? 1 : 0);
    const QList<platform::SimEvent> shows = journalOf(platform::SimEvent::ShowWindow);
    QCOMPARE(shows.size(), 1);
    QCOMPARE(shows[0].a, std::int64_t(platform::SW_RESTORE));
    QCOMPARE(journalOf(platform::SimEvent::Foreground).size(), 1);
}

void TestMainWindow::topMostTwiceLeavesEverythingAsItWas()
{
    MainWindow* w = makeWindow(false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    m_sim->clearJournal();
    const std::uint32_t flags =
        platform::SWP_SHOWWINDOW | platform::SWP_NOMOVE | platform::SWP_NOSIZE;

    w->slotClickMenu(QStringLiteral("topMost"));
    QVERIFY(DataMgr::instance()->topMost);
    QCOMPARE(storeValue("topMost"), std::string("1"));
    QVERIFY(m_sim->isTopMost(m_own));

    w->slotClickMenu(QStringLiteral("topMost"));
    QVERIFY(!DataMgr::instance()->topMost);
    QCOMPARE(storeValue("topMost"), std::string("0"));
    QVERIFY(!m_sim->isTopMost(m_own));

    const QList<platform::SimEvent> positions = journalOf(platform::SimEvent::SetWindowPos);
    QCOMPARE(positions.size(), 2);
    QCOMPARE(positions[0].window, m_own);
    QCOMPARE(positions[0].a, std::int64_t(platform::HWND_TOPMOST));
    QCOMPARE(positions[0].b, std::int64_t(flags));
    QCOMPARE(positions[1].a, std::int64_t(platform::HWND_NOTOPMOST));
    QCOMPARE(positions[1].b, std::int64_t(flags));
    QCOMPARE(int(m_sim->journal().size()), 2);
    QVERIFY(w->isVisible());
    QCOMPARE(w->pos(), QPoint(20, 10));

    // The setting is durable: a fresh data manager reads it back.
    w->slotClickMenu(QStringLiteral("topMost"));
    DataMgr fresh;
    QVERIFY(fresh.topMost);
}

void TestMainWindow::topMostAtStartAddsTheFlag()
{
    DataMgr::instance()->topMost = true;
    MainWindow* w = makeWindow(false);
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
}

void TestMainWindow::unknownMenuKeyDoesNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("empty") << QString();
    QTest::newRow("other case") << QStringLiteral("TopMost");
    QTest::newRow("padded") << QStringLiteral("about ");
    QTest::newRow("unknown") << QStringLiteral("quit");
    QTest::newRow("menu text") << QStringLiteral("官方网站");
}

void TestMainWindow::unknownMenuKeyDoesNothing()
{
    QFETCH(QString, key);
    TestEnv::instance()->writeConfig(QStringLiteral("[vendor]\nsite=www.example.test\n"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    SignalRecorder versions("VersionCheckSignal");
    MainWindow* w = makeWindow(false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QWidgetList before = QApplication::topLevelWidgets();
    const QRect geometry = w->geometry();
    m_sim->clearJournal();

    w->slotClickMenu(key);
    QCoreApplication::processEvents();

    QCOMPARE(QApplication::topLevelWidgets().size(), before.size());
    // The tray watch sets the taskbar badge again after the window was shown, on its own
    // time; nothing else may reach the desktop.
    std::vector<platform::SimEvent> events = m_sim->journal();
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const platform::SimEvent& event) {
                                    return event.kind == platform::SimEvent::TaskbarBadge;
                                }),
                 events.end());
    QVERIFY(events.empty());
    QVERIFY(!DataMgr::instance()->topMost);
    QVERIFY(versions.values.isEmpty());
    QVERIFY(catcher.urls.isEmpty());
    QCOMPARE(w->geometry(), geometry);
    QVERIFY(w->isVisible());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestMainWindow::menuWindowsAreMadeOnce_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("about") << QStringLiteral("about") << QStringLiteral("AboutWidget");
    QTest::newRow("feedback") << QStringLiteral("feedback") << QStringLiteral("FeedBackWidget");
}

void TestMainWindow::menuWindowsAreMadeOnce()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    MainWindow* w = makeWindow(false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(!w->findChild<QWidget*>(name));

    w->slotClickMenu(key);
    QWidget* first = w->findChild<QWidget*>(name);
    QVERIFY(first);
    QCOMPARE(first->parentWidget(), w);
    QVERIFY(first->windowFlags() & Qt::Dialog);
    QVERIFY(first->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(first->isVisible());

    first->hide();
    w->slotClickMenu(key);
    QCOMPARE(w->findChildren<QWidget*>(name).size(), 1);
    QCOMPARE(w->findChild<QWidget*>(name), first);
    QVERIFY(first->isVisible());

    // Once it is gone, the next request makes a new one.
    delete first;
    w->slotClickMenu(key);
    QVERIFY(w->findChild<QWidget*>(name));
}

void TestMainWindow::versionsCarriesTheWindow()
{
    SignalRecorder versions("VersionCheckSignal");
    MainWindow* w = makeWindow(false);
    w->slotClickMenu(QStringLiteral("versions"));
    QCOMPARE(versions.values.size(), 1);
    QCOMPARE(versions.values[0].type(), std::uint16_t(bg::Value::TagPointer));
    QCOMPARE(versions.values[0].toPointer(), static_cast<void*>(static_cast<QWidget*>(w)));
}

void TestMainWindow::siteOpensTheConfiguredSite_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("expected");
    QTest::newRow("configured") << QStringLiteral("[vendor]\nsite=www.example.test\n")
                                << QStringLiteral("https://www.example.test");
    QTest::newRow("empty") << QStringLiteral("[vendor]\nsite=\n") << QString();
    QTest::newRow("missing") << QStringLiteral("[log]\nlevel=2\n") << QString();
}

void TestMainWindow::siteOpensTheConfiguredSite()
{
    QFETCH(QString, config);
    QFETCH(QString, expected);
    TestEnv::instance()->writeConfig(config);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    MainWindow* w = makeWindow(false);
    w->slotClickMenu(QStringLiteral("site"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    if (expected.isEmpty()) {
        QVERIFY(catcher.urls.isEmpty());
        return;
    }
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(expected)});
}

void TestMainWindow::dragOnlyBelowTheTopMargin_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("drags");
    QTest::newRow("top edge") << QPoint(500, 0) << false << false;
    QTest::newRow("3 px down") << QPoint(500, 3) << false << false;
    QTest::newRow("6 px down") << QPoint(500, 6) << false << false;
    QTest::newRow("7 px down") << QPoint(500, 7) << false << true;
    QTest::newRow("title middle") << QPoint(500, 30) << false << true;
    QTest::newRow("below the title") << QPoint(500, 200) << false << false;
    QTest::newRow("full screen") << QPoint(500, 30) << true << false;
}

void TestMainWindow::dragOnlyBelowTheTopMargin()
{
    QFETCH(QPoint, press);
    QFETCH(bool, fullScreen);
    QFETCH(bool, drags);
    MainWindow* w = makeWindow(false);
    if (fullScreen)
        w->showFullScreen();
    else
        w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QWindow* window = w->windowHandle();
    const QPoint start = w->pos();

    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(window, press + QPoint(40, 25));
    QCoreApplication::processEvents();
    QCOMPARE(w->pos(), drags ? start + QPoint(40, 25) : start);
    // Positions are window-local: where the cursor now is, in the window's new place.
    const QPoint cursor = press + QPoint(40, 25) - (w->pos() - start);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, cursor);
    QCoreApplication::processEvents();
    QCOMPARE(w->pos(), drags ? start + QPoint(40, 25) : start);

    // Released: moving on moves nothing.
    const QPoint after = w->pos();
    QTest::mouseMove(window, press + QPoint(60, 60));
    QCoreApplication::processEvents();
    QCOMPARE(w->pos(), after);
}

void TestMainWindow::doubleClickAndEscape()
{
    MainWindow* w = makeWindow(false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QWindow* window = w->windowHandle();

    // Below the title bar a double click changes nothing.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(500, 300));
    QVERIFY(!w->isMaximized());

    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(500, 24));
    QTRY_VERIFY(w->isMaximized());
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(500, 24));
    QTRY_VERIFY(!w->isMaximized());

    w->showMaximized();
    QTRY_VERIFY(w->isMaximized());
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(!w->isMaximized());
    // Escape on a normal window leaves it as it is.
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!w->isMaximized() && w->isVisible());
}

void TestMainWindow::coverStripFollowsTheWindow()
{
    MainWindow* w = makeWindow(true);
    auto* strip = w->findChild<CoverStrip*>();
    QVERIFY(strip);
    QVERIFY(strip->isWindow());
    QCOMPARE(strip->size(), QSize(196, 24));
    QVERIFY(strip->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!strip->isVisible());

    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->move(100, 50);
    QTRY_COMPARE(strip->pos(), QPoint(782, 102));
    // The strip is on show with the window, and hidden without it.
    QTRY_VERIFY(strip->isVisible());
    w->hide();
    QTRY_VERIFY(!strip->isVisible());
    w->show();
    QTRY_VERIFY(strip->isVisible());
}

void TestMainWindow::anIdleWindowWakesForNothing()
{
    MainWindow* w = makeWindow(true);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // What showing leaves for later is through once a short while passes without a timer.
    QTRY_VERIFY(timersFiredWithin(200).isEmpty());
    QStringList fired = timersFiredWithin(1000);
    QVERIFY2(fired.isEmpty(), qPrintable(fired.join(QStringLiteral(", "))));
    w->hide();
    fired = timersFiredWithin(1000);
    QVERIFY2(fired.isEmpty(), qPrintable(fired.join(QStringLiteral(", "))));

    // An instance is something to watch, until it goes.
    InstanceTable* instances = InstanceTable::instance();
    WeChatInstance record;
    record.pid = m_sim->addProcess(L"WeChat.exe");
    instances->addInstance(record);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    fired = timersFiredWithin(500);
    QVERIFY(fired.count(QStringLiteral("MainWindow")) >= 3);
    instances->removeInstanceAt(instances->indexOfPid(record.pid));
    // The last tick tells that the instance went; then the timers stop.
    QTRY_VERIFY(timersFiredWithin(300).isEmpty());
    fired = timersFiredWithin(1000);
    QVERIFY2(fired.isEmpty(), qPrintable(fired.join(QStringLiteral(", "))));
}

void TestMainWindow::closeHintAsksBeforeQuittingAnAccount()
{
    MainWindow* w = makeWindow(false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->slotCloseHint();
    auto* box = w->closeBox();
    QVERIFY(box);
    QCOMPARE(box->kind(), QuitWeChat);
    QTRY_VERIFY(box->isVisible());
    box->hide();
}

void TestMainWindow::loginStateReachesTheTitleBar()
{
    MainWindow* w = makeWindow(false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QWidget* login = w->findChild<QWidget*>("widget_title_login");
    QWidget* user = w->findChild<QWidget*>("widget_title_user");
    QVERIFY(login->isVisible() && !user->isVisible());
    bg::CD->values->set("user.userName", bg::Value(std::string("韩梅梅")));
    QVERIFY(QMetaObject::invokeMethod(w->titleBar(), "slotUpdate", Qt::QueuedConnection,
                                      Q_ARG(bool, true)));
    QTRY_VERIFY(user->isVisible());
    QVERIFY(!login->isVisible());
    w->titleBar()->slotUpdate(false);
    QVERIFY(login->isVisible() && !user->isVisible());
}

void TestMainWindow::exitPathSavesAndEndsTheLoop()
{
    MainWindow* w = makeWindow(true);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    DataMgr* data = DataMgr::instance();
    data->clearAll();
    auto* speechType = new SPEECHTYPE();
    PhraseCodec::copyToField(speechType->title, SpeechTitleSize,
                             PhraseCodec::encode(QStringLiteral("退出前的分类")));
    data->addSpeechType(speechType);
    auto* speech = new SPEECH();
    PhraseCodec::setSpeechTitle(speech, QStringLiteral("退出前的话术"));
    PhraseCodec::setSpeechContent(speech, QStringLiteral("一\n二"));
    data->addSpeech(0, speech);
    bg::CD->store->remove("0");
    bg::CD->store->commit();

    QAction* quit = trayAction(QStringLiteral("退出"));
    QVERIFY(quit);
    QTimer::singleShot(0, quit, &QAction::trigger);
    // A stuck exit path must not hang the test.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    const int code = QApplication::exec();
    guard.stop();

    QCOMPARE(code, 0);
    QVERIFY(w->isHidden());
    QVERIFY(!trayIcon()->isVisible());
    QVERIFY(!w->findChild<CoverStrip*>()->isVisible());
    // Saved: the store holds the library and a fresh data manager loads it back.
    QCOMPARE(storeValue("0"), PhraseCodec::encode(QStringLiteral("退出前的分类")).toStdString());
    QCOMPARE(storeValue("0_count"), std::string("1"));
    DataMgr fresh;
    QCOMPARE(fresh.speechTypeCount(), 1);
    QCOMPARE(fresh.speechType(0)->count, 1);
}

POLYVANE_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
