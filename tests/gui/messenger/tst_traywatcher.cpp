// The tray watcher on the simulated desktop: blinking icons and the red badge marking
// accounts unread, clicks on tray icons and on the messenger's popup through the global hook.
#include <QDir>
#include <QFile>
#include <QListWidgetItem>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

#include <bg/bridge.h>

#include <atomic>
#include <memory>
#include <thread>

#include "gui/app/mousefilter.h"
#include "base/app/mousehookmanager.h"
#include "base/app/mousemovefilter.h"
#include "gui/app/mousenotifyfilter.h"
#include "gui/skin/skinmgr.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/messenger/traywatcher.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"
#include "testenv.h"
#include "trayfixture.h"

#ifndef EXPECTED_SCALE
#define EXPECTED_SCALE 1.0
#endif

// Records which rows the watcher asked for, then does what the main window does.
class ProbeWindow : public MainWindow
{
    Q_OBJECT
public:
    QList<int> shown;

public slots:
    void slotShowClickWindow(int index)
    {
        shown.append(index);
        MainWindow::slotShowClickWindow(index);
    }
};

class TestTrayWatcher : public QObject
{
    Q_OBJECT

public:
    TestTrayWatcher()
    {
        // The filters register on the hook, which the desktop of this process carries.
        m_mouseFilter = std::make_unique<MouseFilter>();
        m_notifyFilter = std::make_unique<MouseNotifyFilter>();
        m_moveFilter = std::make_unique<MouseMoveFilter>();
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolbarsAreFoundByClass_data();
    void toolbarsAreFoundByClass();
    void blinkMarksUnreadUntilFiveLitScans_data();
    void blinkMarksUnreadUntilFiveLitScans();
    void darkPhaseStartsTheCountAgain();
    void scanLeavesTheCaptureThreadsFieldsAlone();
    void currentAccountGetsNoDotFromBlink();
    void badgePixel_data();
    void badgePixel();
    void goneMainWindowIsNoNews();
    void onlyMessengerIconsCountAndAStrangerEndsTheVisit();
    void trayAccessFailureIsLoggedAndRetried_data();
    void trayAccessFailureIsLoggedAndRetried();
    void clickOnOverflowIconSelectsAccountAndShowsWindow();
    void clickOnNotificationArea_data();
    void clickOnNotificationArea();
    void popupClick_data();
    void popupClick();
    void noFilterSwallowsAnEvent();
    void watchTimerMarksEntriesAndFlashesTheTaskbar();
    void unreadAccountsAreToldOutsideTheColumn();
    void dotsAndClicksFindTheAccountByProcess_data();
    void dotsAndClicksFindTheAccountByProcess();
    void theTrayIsReadAfterTheHookReturns();

private:
    WeChatInstance record(const Messenger& m) const
    {
        return InstanceTable::instance()->instanceAt(InstanceTable::instance()->indexOfPid(m.pid));
    }
    QByteArray logText() const
    {
        QFile log(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("polyvane.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }
    // The main window with an entry per messenger in its account column, hidden to the tray.
    std::unique_ptr<ProbeWindow> hiddenMainWindow(const QList<Messenger>& messengers,
                                                  bool hide = true);

    std::unique_ptr<MouseFilter> m_mouseFilter;
    std::unique_ptr<MouseNotifyFilter> m_notifyFilter;
    std::unique_ptr<MouseMoveFilter> m_moveFilter;
    platform::SimDesktop* m_sim = nullptr;
    TrayShell m_shell;
};

void TestTrayWatcher::initTestCase()
{
    QCOMPARE(dpiScale(), EXPECTED_SCALE);
    m_sim = &TestEnv::instance()->desktop();
    QVERIFY(m_sim->hookInstalled());
    MainWindow::setNotificationAreaProbe([] { return true; });
}

void TestTrayWatcher::init()
{
    m_shell = TrayShell();
    m_shell.build(*m_sim);
    m_sim->clearJournal();
    if (bg::CD && bg::CD->log)
        bg::CD->log->setLevel(2);
}

void TestTrayWatcher::cleanup()
{
    clearInstances();
    for (std::uint32_t pid : m_sim->processes())
        m_sim->killProcess(pid);
}

void TestTrayWatcher::toolbarsAreFoundByClass_data()
{
    QTest::addColumn<bool>("withPager");
    QTest::newRow("in SysPager") << true;
    QTest::newRow("directly in TrayNotifyWnd") << false;
}

void TestTrayWatcher::toolbarsAreFoundByClass()
{
    QFETCH(bool, withPager);
    cleanup();
    m_shell = TrayShell();
    m_shell.build(*m_sim, withPager);
    QCOMPARE(TrayWatcher::notifyToolbar(), m_shell.toolbar);
    QCOMPARE(TrayWatcher::overflowToolbar(), m_shell.overflowBar);

    // Without the shell's windows there is nothing to visit, and nothing breaks.
    m_sim->killProcess(m_shell.explorer);
    QCOMPARE(TrayWatcher::notifyToolbar(), platform::Handle(0));
    QCOMPARE(TrayWatcher::overflowToolbar(), platform::Handle(0));
    TrayWatcher::scanTray();
}

void TestTrayWatcher::blinkMarksUnreadUntilFiveLitScans_data()
{
    QTest::addColumn<bool>("badge");
    QTest::newRow("no badge") << false;
    QTest::newRow("red badge") << true;
}

void TestTrayWatcher::blinkMarksUnreadUntilFiveLitScans()
{
    QFETCH(bool, badge);
    const double s = dpiScale();
    const Messenger a = Messenger::start(*m_sim);
    const Messenger other = Messenger::start(*m_sim);
    if (badge)
        m_sim->setPixel(a.mainWnd, int(40 * s), int(80 * s), platform::RGB(252, 80, 80));
    WeChatImage entryA;
    WeChatImage entryOther;
    auto entries = [&](quint32 pid) {
        return pid == a.pid ? &entryA : pid == other.pid ? &entryOther : nullptr;
    };
    const quint32 current = other.pid; // the other account is on show

    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(false, 0)});
    TrayWatcher::scanTray();
    QVERIFY(record(a).trayBlink);
    QCOMPARE(record(a).trayCounter, 0);
    bool anyBlink = false;
    QVector<qint32> states;
    QVERIFY(TrayWatcher::updateUnread(current, entries, &anyBlink, &states));
    QVERIFY(anyBlink);
    QCOMPARE(states, (QVector<qint32>{1, 0}));
    QVERIFY(entryA.hintShown());
    QVERIFY(!entryOther.hintShown());

    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(true, 0)});
    for (int scan = 1; scan <= 4; ++scan) {
        TrayWatcher::scanTray();
        QVERIFY(record(a).trayBlink);
        QCOMPARE(record(a).trayCounter, scan);
        QVERIFY(TrayWatcher::updateUnread(current, entries, &anyBlink, &states));
        QVERIFY(anyBlink);
    }
    TrayWatcher::scanTray();
    QVERIFY(!record(a).trayBlink);

    // The blink is over: only the badge keeps the account unread (and the taskbar flashing).
    QCOMPARE(TrayWatcher::updateUnread(current, entries, &anyBlink, &states), badge);
    QVERIFY(!anyBlink);
    QCOMPARE(states, (QVector<qint32>{badge ? 1 : -1, 0}));
    // No news leaves the dot: it goes once the account is on show and has no badge.
    QVERIFY(entryA.hintShown());
    TrayWatcher::updateUnread(a.pid, entries, &anyBlink, &states);
    QCOMPARE(entryA.hintShown(), badge);
}

void TestTrayWatcher::darkPhaseStartsTheCountAgain()
{
    const Messenger a = Messenger::start(*m_sim);
    auto scans = [&](bool lit, int count) {
        m_sim->setTrayButtons(m_shell.toolbar, {a.icon(lit, 0)});
        for (int i = 0; i < count; ++i)
            TrayWatcher::scanTray();
    };
    scans(false, 1);
    scans(true, 3);
    scans(false, 1);
    QCOMPARE(record(a).trayCounter, 0);
    scans(true, 4);
    QVERIFY(record(a).trayBlink);
    scans(true, 1);
    QVERIFY(!record(a).trayBlink);
    // Further lit scans keep it clear.
    scans(true, 3);
    QVERIFY(!record(a).trayBlink);
}

void TestTrayWatcher::scanLeavesTheCaptureThreadsFieldsAlone()
{
    // The icon belongs to the login window; meanwhile the capture thread keeps rewriting the
    // record's windows from its copies. Every one of its writes must survive the scans running
    // beside it, and every scan's count must survive its writes.
    const Messenger a = Messenger::start(*m_sim);
    WeChatInstance start = record(a);
    start.loginWnd = a.mainWnd;
    start.mainWnd = 0;
    InstanceTable::instance()->updateInstance(start);
    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(true, 0)}); // lit: every scan counts

    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::atomic<int> lost{0};
    platform::Handle last = 0;
    std::thread capture([&] {
        InstanceTable* instances = InstanceTable::instance();
        for (platform::Handle k = 1; !stop; ++k) {
            WeChatInstance copy = instances->instanceAt(0);
            if (copy.mainShadow != k - 1)
                ++lost;
            copy.mainShadow = k;
            copy.trayBlink = true;
            instances->updateInstance(copy);
            last = k;
            started = true;
        }
    });
    while (!started)
        std::this_thread::yield();
    for (int scan = 0; scan < 30000; ++scan)
        TrayWatcher::scanTray();
    stop = true;
    capture.join();
    QCOMPARE(lost.load(), 0);
    QCOMPARE(record(a).mainShadow, last);
    // ...and the other way round: the capture thread's copies never undo a scan's count.
    QCOMPARE(record(a).trayCounter, 30000);
}

void TestTrayWatcher::currentAccountGetsNoDotFromBlink()
{
    const double s = dpiScale();
    const Messenger a = Messenger::start(*m_sim);
    const Messenger b = Messenger::start(*m_sim);
    WeChatImage entryA;
    WeChatImage entryB;
    auto entries = [&](quint32 pid) {
        return pid == a.pid ? &entryA : pid == b.pid ? &entryB : nullptr;
    };
    entryA.showHint(); // left from before the account was chosen

    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(false, 0), b.icon(false, 1)});
    TrayWatcher::scanTray();
    bool anyBlink = false;
    QVector<qint32> states;
    // Its blink still counts as unread for the taskbar, but it gives the account on show no
    // dot, and its badge pixel, read twice and not red, takes the old one away.
    QVERIFY(TrayWatcher::updateUnread(a.pid, entries, &anyBlink, &states));
    QVERIFY(anyBlink);
    QCOMPARE(states, (QVector<qint32>{0, 1}));
    QVERIFY(!entryA.hintShown());
    QVERIFY(entryB.hintShown());

    // The red badge shows in the account on show: its dot comes back.
    m_sim->setPixel(a.mainWnd, int(40 * s), int(80 * s), platform::RGB(250, 0, 0));
    TrayWatcher::updateUnread(a.pid, entries, &anyBlink, &states);
    QCOMPARE(states, (QVector<qint32>{1, 1}));
    QVERIFY(entryA.hintShown());
}

void TestTrayWatcher::badgePixel_data()
{
    QTest::addColumn<int>("red");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("current");
    QTest::addColumn<int>("expected");
    QTest::newRow("249") << 249 << true << false << -1;
    QTest::newRow("250") << 250 << true << false << 1;
    QTest::newRow("254") << 254 << true << false << 1;
    QTest::newRow("255") << 255 << true << false << -1;
    QTest::newRow("249 current") << 249 << true << true << 0;
    QTest::newRow("252 current") << 252 << true << true << 1;
    QTest::newRow("hidden page") << 252 << false << false << -1;
    QTest::newRow("hidden page current") << 252 << false << true << 0;
}

void TestTrayWatcher::badgePixel()
{
    QFETCH(int, red);
    QFETCH(bool, visible);
    QFETCH(bool, current);
    QFETCH(int, expected);
    const double s = dpiScale();
    const Messenger a = Messenger::start(*m_sim);
    // Only the pixel at (40, 80) of the client area, scaled, is the badge's.
    m_sim->setPixel(a.mainWnd, int(40 * s), int(80 * s), platform::RGB(red, 81, 81));
    m_sim->setPixel(a.mainWnd, int(40 * s) + 1, int(80 * s), platform::RGB(252, 0, 0));
    m_sim->setPixel(a.mainWnd, int(40 * s), int(80 * s) + 1, platform::RGB(252, 0, 0));
    m_sim->setVisible(a.mainWnd, visible);

    QVector<qint32> states;
    bool anyUnread = true;
    bool anyBlink = true;
    QCOMPARE(InstanceTable::instance()->unreadScan(states, anyUnread, anyBlink, current ? 0 : -1),
             1);
    QCOMPARE(states, QVector<qint32>{expected});
    QCOMPARE(anyUnread, expected == 1);
    QVERIFY(!anyBlink);
}

void TestTrayWatcher::goneMainWindowIsNoNews()
{
    const Messenger a = Messenger::start(*m_sim);
    m_sim->destroyWindow(a.mainWnd);
    QVector<qint32> states;
    bool anyUnread = false;
    bool anyBlink = false;
    QCOMPARE(InstanceTable::instance()->unreadScan(states, anyUnread, anyBlink, 0), 1);
    QCOMPARE(states, QVector<qint32>{-1});
}

void TestTrayWatcher::onlyMessengerIconsCountAndAStrangerEndsTheVisit()
{
    const Messenger a = Messenger::start(*m_sim, true, L"D:\\APPS\\WECHAT\\WeChat.EXE");
    const Messenger b = Messenger::start(*m_sim);
    const Messenger c = Messenger::start(*m_sim);
    const Messenger stranger = Messenger::start(*m_sim, false);
    const Messenger qq = Messenger::start(*m_sim, true, L"C:\\Program Files\\Tencent\\QQ.exe");

    // Another program's dark icon is passed over, even one owned by an instance's window;
    // the messenger icon of a process that is not ours ends the visit of this toolbar.
    platform::TrayButton foreign = qq.icon(false, 0);
    foreign.owner = b.mainWnd;
    m_sim->setTrayButtons(m_shell.toolbar,
                          {foreign, a.icon(false, 1), stranger.icon(false, 2), b.icon(false, 3)});
    m_sim->setTrayButtons(m_shell.overflowBar, {c.icon(false, 0)});
    TrayWatcher::scanTray();
    QVERIFY(record(a).trayBlink);
    QVERIFY(!record(b).trayBlink);
    QVERIFY(!record(qq).trayBlink);
    // The overflow toolbar is visited on its own.
    QVERIFY(record(c).trayBlink);
}

void TestTrayWatcher::trayAccessFailureIsLoggedAndRetried_data()
{
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("open") << int(platform::TrayAccess::OpenProcessFailed) << 5
                          << QByteArray("\"EnumNotifyWindow OpenProcess error\"");
    QTest::newRow("button block") << int(platform::TrayAccess::ButtonBlockFailed) << 8
                                  << QByteArray("\"VirtualAllocEx errorlAddress 8\"");
    QTest::newRow("rect block") << int(platform::TrayAccess::RectBlockFailed) << 1455
                                << QByteArray("\"VirtualAllocEx errorlngRect 1455\"");
}

void TestTrayWatcher::trayAccessFailureIsLoggedAndRetried()
{
    QFETCH(int, access);
    QFETCH(int, error);
    QFETCH(QByteArray, line);
    const Messenger a = Messenger::start(*m_sim);
    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(false, 0)});
    m_sim->failTrayAccess(platform::TrayAccess(access), error, 1);
    const int before = logText().count(line);

    TrayWatcher::EnumNotifyWindow(m_shell.toolbar, 0, 0, 1);
    QCOMPARE(logText().count(line), before + 1);
    QVERIFY(logText().contains("[E][bg]"));
    QVERIFY(!record(a).trayBlink);

    TrayWatcher::EnumNotifyWindow(m_shell.toolbar, 0, 0, 1);
    QVERIFY(record(a).trayBlink);
    QCOMPARE(logText().count(line), before + 1);
}

std::unique_ptr<ProbeWindow> TestTrayWatcher::hiddenMainWindow(const QList<Messenger>& messengers,
                                                               bool hide)
{
    // The desktop's own record of the main window, found by its title.
    platform::SimWindowSpec own;
    own.pid = m_sim->addProcess(L"C:\\Polyvane\\Polyvane.exe");
    own.className = L"Qt5QWindowIcon";
    own.title = L"Mosaiq";
    own.rect = {10, 10, 1110, 731};
    m_sim->addWindow(own);

    auto window = std::make_unique<ProbeWindow>();
    auto* list = window->findChild<WeCharImageListWidget*>();
    if (!list)
        return window;
    for (const Messenger& m : messengers) {
        auto* entry = new WeChatImage;
        entry->pid = m.pid;
        auto* item = new QListWidgetItem;
        entry->item = item;
        list->addItem(item, entry);
    }
    list->setCurrent(0);
    window->show();
    if (hide)
        window->close();
    return window;
}

void TestTrayWatcher::clickOnOverflowIconSelectsAccountAndShowsWindow()
{
    const Messenger a = Messenger::start(*m_sim);
    const Messenger b = Messenger::start(*m_sim);
    std::unique_ptr<ProbeWindow> window = hiddenMainWindow({a, b});
    auto* list = window->findChild<WeCharImageListWidget*>();
    QVERIFY(list);
    QVERIFY(window->isHidden());
    QCOMPARE(list->currentRow(), 0);

    m_sim->setTrayButtons(m_shell.overflowBar, {a.icon(true, 0), b.icon(true, 1)});
    m_sim->setVisible(m_shell.overflowWnd, true);
    m_sim->clearJournal();
    // The second cell of the overflow toolbar at (1560, 900) on the screen.
    QVERIFY(!m_sim->simulateMouseEvent(platform::WM_LBUTTONDOWN, 1560 + 24 + 10, 900 + 20));
    QVERIFY(window->isHidden()); // a queued call: the hook returns first
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->shown, QList<int>{1});
    QCOMPARE(list->currentRow(), 1);
    const platform::Handle own = window->ownHandle();
    QVERIFY(own);
    bool foreground = false;
    for (const platform::SimEvent& event : m_sim->journal())
        foreground =
            foreground || (event.kind == platform::SimEvent::Foreground && event.window == own);
    QVERIFY(foreground);
}

void TestTrayWatcher::clickOnNotificationArea_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("overflowShown");
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<QByteArray>("line");
    // Toolbar at (1600, 1040); cells: 0 messenger B, 1 another program, 2 a stranger
    // messenger, 3 messenger A. Overflow toolbar at (1560, 900); cell 0 messenger A.
    QTest::newRow("B's icon") << 1600 + 5 << 1040 + 20 << false << QList<int>{1}
                              << QByteArray("hToolbarWindow32 false x:0 y:0 rc.left:1600 "
                                            "rc.top:1040 rc.width:200 rc.height:40");
    QTest::newRow("A's icon, right edge")
        << 1600 + 96 << 1040 + 40 << false << QList<int>{0}
        << QByteArray("hToolbarWindow32 false x:4 y:1 rc.left:1600 rc.top:1040 rc.width:200 "
                      "rc.height:40");
    QTest::newRow("another program") << 1600 + 30 << 1040 + 20 << false << QList<int>{}
                                     << QByteArray("hToolbarWindow32 false x:1 y:0");
    QTest::newRow("stranger messenger") << 1600 + 60 << 1040 + 20 << false << QList<int>{-1}
                                        << QByteArray("hToolbarWindow32 false x:2 y:0");
    QTest::newRow("empty part") << 1600 + 150 << 1040 + 20 << false << QList<int>{}
                                << QByteArray("hToolbarWindow32 false x:6 y:0");
    QTest::newRow("beside the toolbar")
        << 1599 << 1040 + 20 << false << QList<int>{} << QByteArray();
    QTest::newRow("overflow shown") << 1560 + 10 << 900 + 20 << true << QList<int>{0}
                                    << QByteArray("hToolbarWindow32 true x:0 y:0 rc.left:1560 "
                                                  "rc.top:900 rc.width:160 rc.height:130");
    QTest::newRow("overflow hidden")
        << 1560 + 10 << 900 + 10 << false << QList<int>{} << QByteArray();
}

void TestTrayWatcher::clickOnNotificationArea()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, overflowShown);
    QFETCH(QList<int>, expected);
    QFETCH(QByteArray, line);
    if (dpiScale() != 1.0)
        QSKIP("the logged cells are those of scale 1");
    bg::CD->log->setLevel(5);
    const Messenger a = Messenger::start(*m_sim);
    const Messenger b = Messenger::start(*m_sim);
    const Messenger stranger = Messenger::start(*m_sim, false);
    const Messenger other = Messenger::start(*m_sim, false, L"C:\\Tools\\notepad.exe");
    std::unique_ptr<ProbeWindow> window = hiddenMainWindow({a, b});
    m_sim->setTrayButtons(m_shell.toolbar, {b.icon(true, 0), other.icon(true, 1),
                                            stranger.icon(true, 2), a.icon(false, 3)});
    m_sim->setTrayButtons(m_shell.overflowBar, {a.icon(true, 0)});
    m_sim->setVisible(m_shell.overflowWnd, overflowShown);
    const int logged = line.isEmpty() ? 0 : logText().count(line);
    const int loggedAny = logText().count("hToolbarWindow32");

    QVERIFY(!m_sim->simulateMouseEvent(platform::WM_LBUTTONDOWN, x, y));
    // The click is read after the hook has returned and shows its account by a further
    // queued call.
    if (line.isEmpty() || expected.isEmpty())
        QTest::qWait(50);
    if (!line.isEmpty())
        QTRY_COMPARE(logText().count(line), logged + 1);
    QTRY_COMPARE(window->shown, expected);
    QCOMPARE(window->isVisible(), !expected.isEmpty());
    if (line.isEmpty())
        QCOMPARE(logText().count("hToolbarWindow32"), loggedAny);
    // The line is a debug line: below level 5 it is not written.
    bg::CD->log->setLevel(4);
    const int before = logText().count("hToolbarWindow32");
    QVERIFY(!m_sim->simulateMouseEvent(platform::WM_LBUTTONDOWN, x, y));
    QTest::qWait(50);
    QCOMPARE(logText().count("hToolbarWindow32"), before);
}

void TestTrayWatcher::popupClick_data()
{
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QList<int>>("expected");
    // The popup spans (1500, 700) - (1800, 1000): 300 px high.
    QTest::newRow("30 px below the top") << 30 << true << "TrayNotifyWnd" << QList<int>{};
    QTest::newRow("60 px below the top") << 60 << true << "TrayNotifyWnd" << QList<int>{1};
    QTest::newRow("39 px") << 39 << true << "TrayNotifyWnd" << QList<int>{};
    QTest::newRow("40 px") << 40 << true << "TrayNotifyWnd" << QList<int>{1};
    QTest::newRow("45 px above the bottom") << 255 << true << "TrayNotifyWnd" << QList<int>{1};
    QTest::newRow("44 px above the bottom") << 256 << true << "TrayNotifyWnd" << QList<int>{};
    QTest::newRow("a stranger's popup") << 60 << false << "TrayNotifyWnd" << QList<int>{-1};
    QTest::newRow("another window") << 60 << true << "WeChatMainWndForPC" << QList<int>{};
}

void TestTrayWatcher::popupClick()
{
    QFETCH(int, dy);
    QFETCH(bool, ours);
    QFETCH(QString, cls);
    QFETCH(QList<int>, expected);
    const Messenger a = Messenger::start(*m_sim);
    const Messenger b = Messenger::start(*m_sim, ours);
    std::unique_ptr<ProbeWindow> window =
        hiddenMainWindow(ours ? QList<Messenger>{a, b} : QList<Messenger>{a});
    platform::SimWindowSpec popup;
    popup.pid = b.pid;
    popup.className = cls.toStdWString();
    popup.rect = {1500, 700, 1800, 1000};
    m_sim->addWindow(popup);

    QSignalSpy spy(m_notifyFilter.get(), &MouseNotifyFilter::sigChoice);
    QVERIFY(!m_sim->simulateMouseEvent(platform::WM_LBUTTONDOWN, 1600, 700 + dy));
    QList<int> got;
    for (const QList<QVariant>& args : spy)
        got.append(args.at(0).toInt());
    QCOMPARE(got, expected);
}

void TestTrayWatcher::noFilterSwallowsAnEvent()
{
    const Messenger a = Messenger::start(*m_sim);
    std::unique_ptr<ProbeWindow> window = hiddenMainWindow({a});
    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(true, 0)});
    platform::SimWindowSpec popup;
    popup.pid = a.pid;
    popup.className = L"TrayNotifyWnd";
    popup.rect = {1500, 700, 1800, 1000};
    m_sim->addWindow(popup);
    QCOMPARE(MouseHookManager::instance()->filters().size(), std::size_t(3));
    QSignalSpy choices(m_notifyFilter.get(), &MouseNotifyFilter::sigChoice);

    const QList<QPoint> points = {{1605, 1060}, {1600, 800}, {10, 10}, {1600, 710}};
    for (const QPoint& p : points) {
        QVERIFY(!m_sim->simulateMouseEvent(platform::WM_MOUSEMOVE, p.x(), p.y()));
        QVERIFY(!m_sim->simulateMouseEvent(platform::WM_LBUTTONDOWN, p.x(), p.y()));
        QVERIFY(m_moveFilter->isLeftButtonDown());
        QVERIFY(!m_sim->simulateMouseEvent(platform::WM_MOUSEMOVE, p.x() + 3, p.y()));
        QVERIFY(!m_sim->simulateMouseEvent(platform::WM_LBUTTONUP, p.x() + 3, p.y()));
        QVERIFY(!m_moveFilter->isLeftButtonDown());
        QVERIFY(!m_sim->simulateMouseEvent(platform::WM_RBUTTONDOWN, p.x(), p.y()));
    }
    // The presses on the icon and on the popup still did their work.
    QTRY_COMPARE(window->shown, QList<int>{0});
    QCOMPARE(choices.count(), 1);
}

void TestTrayWatcher::watchTimerMarksEntriesAndFlashesTheTaskbar()
{
    const Messenger a = Messenger::start(*m_sim);
    const Messenger b = Messenger::start(*m_sim);
    std::unique_ptr<ProbeWindow> window = hiddenMainWindow({a, b}, false);
    auto* list = window->findChild<WeCharImageListWidget*>();
    QVERIFY(list && list->count() == 2);
    QCOMPARE(list->currentRow(), 0);
    WeChatImage* entryA = list->widgetAt(0);
    WeChatImage* entryB = list->widgetAt(1);
    const platform::Handle own = window->ownHandle();
    QVERIFY(own);
    auto flashes = [&] {
        QList<qint64> flags;
        for (const platform::SimEvent& event : m_sim->journal()) {
            if (event.kind == platform::SimEvent::Flash && event.window == own)
                flags.append(event.a);
        }
        return flags;
    };
    m_sim->clearJournal();

    // B, not on show, blinks: its dot shows and the taskbar button flashes, once.
    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(true, 0), b.icon(false, 1)});
    QTRY_VERIFY(entryB->hintShown());
    QTRY_COMPARE(flashes(), QList<qint64>{qint64(platform::FLASHW_TRAY)});
    QVERIFY(!entryA->hintShown());

    // Lit again: five scans later nothing is unread and the flashing stops; B keeps its dot
    // until it is shown.
    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(true, 0), b.icon(true, 1)});
    QTRY_COMPARE(flashes(),
                 (QList<qint64>{qint64(platform::FLASHW_TRAY), qint64(platform::FLASHW_STOP)}));
    QVERIFY(!record(b).trayBlink);
    QVERIFY(entryB->hintShown());
    list->setCurrent(1);
    QTRY_VERIFY(!entryB->hintShown());
}

void TestTrayWatcher::unreadAccountsAreToldOutsideTheColumn()
{
    const Messenger a = Messenger::start(*m_sim);
    const Messenger b = Messenger::start(*m_sim);
    const Messenger c = Messenger::start(*m_sim);
    std::unique_ptr<ProbeWindow> window = hiddenMainWindow({a, b, c}, false);
    auto* list = window->findChild<WeCharImageListWidget*>();
    auto* tray = window->findChild<QSystemTrayIcon*>();
    QVERIFY(list && list->count() == 3 && tray);
    list->widgetAt(0)->setUserName(QStringLiteral("张三"));
    list->widgetAt(1)->setUserName(QStringLiteral("李四"));
    list->widgetAt(2)->setUserName(QStringLiteral("王五"));
    const platform::Handle own = window->ownHandle();
    QVERIFY(own);
    auto badges = [&] {
        QList<qint64> counts;
        for (const platform::SimEvent& event : m_sim->journal()) {
            if (event.kind == platform::SimEvent::TaskbarBadge && event.window == own)
                counts.append(event.a);
        }
        return counts;
    };
    QTRY_COMPARE(badges(), QList<qint64>{0});
    QCOMPARE(tray->toolTip(), QStringLiteral("Polyvane"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Mosaiq"));

    // Li and Wang, not on show, blink.
    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(true, 0), b.icon(false, 1), c.icon(false, 2)});
    QTRY_COMPARE(tray->toolTip(), QStringLiteral("Polyvane — 2 个账号有未读消息: 李四, 王五"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Mosaiq (2)"));
    QTRY_COMPARE(badges(), (QList<qint64>{0, 2}));
    QCOMPARE(QString::fromStdWString(m_sim->journal().back().text),
             QStringLiteral("2 个账号有未读消息"));
    // The own window is still found by its title while the title carries the count.
    QCOMPARE(window->ownHandle(), own);

    // A click on the tray icon shows the first unread account.
    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(true, 0), b.icon(true, 1), c.icon(true, 2)});
    emit tray->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(list->currentRow(), 1);
    // On show, Li's dot goes once the blink has ended; Wang still waits.
    QTRY_COMPARE(tray->toolTip(), QStringLiteral("Polyvane — 1 个账号有未读消息: 王五"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Mosaiq (1)"));
    QTRY_COMPARE(badges(), (QList<qint64>{0, 2, 1}));

    // Hidden to the tray, a new blink still reaches the tooltip.
    window->close();
    QVERIFY(window->isHidden());
    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(false, 0), b.icon(true, 1), c.icon(true, 2)});
    QTRY_COMPARE(tray->toolTip(), QStringLiteral("Polyvane — 2 个账号有未读消息: 张三, 王五"));

    // Nothing unread: the signs go back to their plain state.
    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(true, 0), b.icon(true, 1), c.icon(true, 2)});
    QTRY_VERIFY(!record(a).trayBlink);
    list->widgetAt(0)->hideHint();
    list->widgetAt(2)->hideHint();
    QTRY_COMPARE(tray->toolTip(), QStringLiteral("Polyvane"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Mosaiq"));
    QCOMPARE(badges().back(), qint64(0));
}

void TestTrayWatcher::dotsAndClicksFindTheAccountByProcess_data()
{
    QTest::addColumn<bool>("ghostFirst");
    QTest::addColumn<bool>("rowsReversed");
    // A process that showed a shadow and ended before any login window keeps a record
    // without a row ahead of the others.
    QTest::newRow("a record without a row first") << true << false;
    // Two instances started together: the later one's login window was embedded first.
    QTest::newRow("rows in the other order") << false << true;
}

void TestTrayWatcher::dotsAndClicksFindTheAccountByProcess()
{
    QFETCH(bool, ghostFirst);
    QFETCH(bool, rowsReversed);
    if (ghostFirst) {
        WeChatInstance ghost;
        ghost.pid = m_sim->addProcess(L"C:\\WeChat\\WeChat.exe");
        InstanceTable::instance()->addInstance(ghost);
        m_sim->killProcess(ghost.pid);
    }
    const Messenger a = Messenger::start(*m_sim);
    const Messenger b = Messenger::start(*m_sim);
    std::unique_ptr<ProbeWindow> window =
        hiddenMainWindow(rowsReversed ? QList<Messenger>{b, a} : QList<Messenger>{a, b}, false);
    auto* list = window->findChild<WeCharImageListWidget*>();
    QVERIFY(list && list->count() == 2);
    const int rowA = rowsReversed ? 1 : 0;
    const int rowB = 1 - rowA;
    WeChatImage* entryA = list->widgetAt(rowA);
    WeChatImage* entryB = list->widgetAt(rowB);
    QCOMPARE(entryB->pid, b.pid);
    list->setCurrent(rowA);

    // B's icon blinks while A is on show: B's entry gets the dot, A's none.
    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(true, 0), b.icon(false, 1)});
    QTRY_VERIFY(entryB->hintShown());
    QVERIFY(!entryA->hintShown());

    // A click on B's icon brings B up.
    window->shown.clear();
    QVERIFY(!m_sim->simulateMouseEvent(platform::WM_LBUTTONDOWN, 1600 + 24 + 5, 1040 + 20));
    QTRY_COMPARE(window->shown, QList<int>{rowB});
    QCOMPARE(list->currentRow(), rowB);

    // A click on B's message popup names B's row.
    platform::SimWindowSpec popup;
    popup.pid = b.pid;
    popup.className = L"TrayNotifyWnd";
    popup.rect = {1500, 700, 1800, 1000};
    m_sim->addWindow(popup);
    QSignalSpy choices(m_notifyFilter.get(), &MouseNotifyFilter::sigChoice);
    QVERIFY(!m_sim->simulateMouseEvent(platform::WM_LBUTTONDOWN, 1600, 760));
    QCOMPARE(choices.count(), 1);
    QCOMPARE(choices.at(0).at(0).toInt(), rowB);
}

void TestTrayWatcher::theTrayIsReadAfterTheHookReturns()
{
    // Reading the shell's toolbars talks to the shell's process; the system waits for the
    // hook on every mouse event of the desktop, so the hook leaves that work queued.
    const Messenger a = Messenger::start(*m_sim);
    std::unique_ptr<ProbeWindow> window = hiddenMainWindow({a});
    m_sim->setTrayButtons(m_shell.toolbar, {a.icon(true, 0)});
    m_sim->failTrayAccess(platform::TrayAccess::OpenProcessFailed, 5, 1);
    const QByteArray line("EnumNotifyWindow OpenProcess error");
    const int before = logText().count(line);

    QVERIFY(!m_sim->simulateMouseEvent(platform::WM_LBUTTONDOWN, 1600 + 5, 1040 + 20));
    QCOMPARE(logText().count(line), before);
    QTRY_COMPARE(logText().count(line), before + 1);
    // The next press reads the tray again and brings the account up.
    QVERIFY(!m_sim->simulateMouseEvent(platform::WM_LBUTTONDOWN, 1600 + 5, 1040 + 20));
    QTRY_COMPARE(window->shown, QList<int>{0});
}

POLYVANE_TEST_MAIN(TestTrayWatcher)

#include "tst_traywatcher.moc"
