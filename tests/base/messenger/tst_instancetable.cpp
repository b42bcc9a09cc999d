#include <QCoreApplication>
#include <QTest>

#include <platform/sim/simdesktop.h>

#include "base/messenger/instancetable.h"
#include "testenv.h"

using namespace platform;

namespace {

WeChatInstance record(quint32 pid, WINDOWTYPE type, Handle loginWnd, Handle mainWnd)
{
    WeChatInstance r;
    r.pid = pid;
    r.type = type;
    r.loginWnd = loginWnd;
    r.mainWnd = mainWnd;
    return r;
}

QStringList startedCommands(const SimDesktop& sim)
{
    QStringList commands;
    for (const SimEvent& event : sim.journal()) {
        if (event.kind == SimEvent::CommandStarted)
            commands << QString::fromStdWString(event.text);
    }
    return commands;
}

QString expectedCommand(Handle window)
{
    return QLatin1Char('"') + QCoreApplication::applicationDirPath() +
           QStringLiteral("/Tools.exe\" ") + QString::number(qulonglong(window));
}

} // namespace

class TestInstanceTable : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void recordsAreKeyedByPid();
    void indexOfWindowFindsMainOrLogin();
    void updateKeepsThePerScanAndTrayFieldsOut();
    void outOfRangeIndexesChangeNothing();
    void collectDeadInstancesLooksAtTheCurrentWindow();
    void pageStates();
    void closingCommandText();
    void killAllEndsEveryInstance();

private:
    Handle window(quint32 pid, const wchar_t* className);

    SimDesktop* m_sim = nullptr;
};

void TestInstanceTable::init()
{
    m_sim = &TestEnv::instance()->resetDesktop();
}

Handle TestInstanceTable::window(quint32 pid, const wchar_t* className)
{
    SimWindowSpec spec;
    spec.pid = pid;
    spec.className = className;
    spec.rect = Rect{0, 0, 280, 400};
    return m_sim->addWindow(spec);
}

void TestInstanceTable::recordsAreKeyedByPid()
{
    InstanceTable table;
    table.addInstance(record(10, WINDOW_LOGIN, 100, 0));
    table.addInstance(record(20, WINDOW_NONE, 0, 0));
    table.addInstance(record(10, WINDOW_MAIN, 0, 111)); // same pid: ignored
    QCOMPARE(table.instanceCount(), 2);
    QCOMPARE(table.indexOfPid(20), 1);
    QCOMPARE(table.indexOfPid(30), -1);
    QCOMPARE(table.instanceAt(0).loginWnd, Handle(100));
    QCOMPARE(table.instanceAt(0).type, WINDOW_LOGIN);

    table.removeInstanceAt(0);
    QCOMPARE(table.instanceCount(), 1);
    QCOMPARE(table.instanceAt(0).pid, quint32(20));
}

void TestInstanceTable::indexOfWindowFindsMainOrLogin()
{
    InstanceTable table;
    table.addInstance(record(1, WINDOW_LOGIN, 100, 0));
    table.addInstance(record(2, WINDOW_MAIN, 200, 201));
    table.addInstance(record(3, WINDOW_MAIN, 300, 201)); // the first match wins
    QCOMPARE(table.indexOfWindow(100), 0);
    QCOMPARE(table.indexOfWindow(200), 1);
    QCOMPARE(table.indexOfWindow(201), 1);
    QCOMPARE(table.indexOfWindow(300), 2);
    QCOMPARE(table.indexOfWindow(999), -1);
}

void TestInstanceTable::updateKeepsThePerScanAndTrayFieldsOut()
{
    InstanceTable table;
    table.addInstance(record(7, WINDOW_LOGIN, 70, 0));
    WeChatInstance changed = record(7, WINDOW_MAIN, 70, 71);
    changed.mainShadow = 72;
    changed.loginShadow = 73;
    changed.trayBlink = true;
    changed.trayCounter = 4;
    changed.shadowFound = true;
    changed.changed = true;
    changed.forcedLogout = true;
    table.updateInstance(changed);
    table.updateInstance(record(8, WINDOW_MAIN, 1, 2)); // unknown pid: nothing

    QCOMPARE(table.instanceCount(), 1);
    const WeChatInstance stored = table.instanceAt(0);
    QCOMPARE(stored.type, WINDOW_MAIN);
    QCOMPARE(stored.mainWnd, Handle(71));
    QCOMPARE(stored.mainShadow, Handle(72));
    QCOMPARE(stored.loginShadow, Handle(73));
    // The tray fields are the tray scan's: a capture update never carries its stale copy over.
    QVERIFY(!stored.trayBlink);
    QCOMPARE(stored.trayCounter, 0);
    QVERIFY(!stored.shadowFound);
    QVERIFY(!stored.changed);
    QVERIFY(!stored.forcedLogout);
}

void TestInstanceTable::outOfRangeIndexesChangeNothing()
{
    InstanceTable table;
    table.addInstance(record(1, WINDOW_LOGIN, 100, 0));
    QCOMPARE(table.instanceAt(-1).pid, quint32(0));
    QCOMPARE(table.instanceAt(1).pid, quint32(0));
    table.removeInstanceAt(1);
    table.removeInstanceAt(-1);
    QCOMPARE(table.instanceCount(), 1);
}

void TestInstanceTable::collectDeadInstancesLooksAtTheCurrentWindow()
{
    const Handle liveLogin = window(1, L"WeChatLoginWndForPC");
    const Handle liveMain = window(2, L"WeChatMainWndForPC");
    const quint32 starting = m_sim->addProcess(L"C:\\WeChat\\WeChat.exe");
    const quint32 ended = m_sim->addProcess(L"C:\\WeChat\\WeChat.exe");
    m_sim->killProcess(ended);
    InstanceTable table;
    table.addInstance(record(1, WINDOW_LOGIN, liveLogin, 0));   // alive
    table.addInstance(record(2, WINDOW_MAIN, 999, liveMain));   // old login gone: alive
    table.addInstance(record(3, WINDOW_LOGIN, 998, liveMain));  // login gone: dead
    table.addInstance(record(4, WINDOW_MAIN, liveLogin, 997));  // main gone: dead
    table.addInstance(record(starting, WINDOW_NONE, 996, 995)); // nothing current yet
    table.addInstance(record(6, WINDOW_MAIN, 0, 0));            // no window recorded
    // Showed a shadow and ended before any login window: nothing else would ever remove it.
    table.addInstance(record(ended, WINDOW_NONE, 0, 0));

    QVector<quint32> dead{42};
    QCOMPARE(table.collectDeadInstances(dead), 3);
    QCOMPARE(dead, (QVector<quint32>{42, 3, 4, ended}));

    QVector<quint32> limited;
    QCOMPARE(table.collectDeadInstances(limited, 1), 1);
    QCOMPARE(limited, QVector<quint32>{3});

    m_sim->destroyWindow(liveLogin);
    dead.clear();
    QCOMPARE(table.collectDeadInstances(dead), 4);
    QCOMPARE(dead, (QVector<quint32>{1, 3, 4, ended}));
}

void TestInstanceTable::pageStates()
{
    InstanceTable table;
    table.appendPageState(2);
    table.appendPageState(3);
    table.appendPageState(2);
    table.setPageState(2, 3);
    table.setPageState(3, 2); // out of range: nothing
    table.removePageStateAt(0);
    table.removePageStateAt(5);
    QCOMPARE(table.pageStates(), (QList<qint32>{3, 3}));
    QCOMPARE(table.pageStateCount(), 2);
    QCOMPARE(table.pageState(1), 3);
    QCOMPARE(table.pageState(2), -1);
}

void TestInstanceTable::closingCommandText()
{
    QCOMPARE(InstanceTable::closingCommand(Handle(4027449090u)), expectedCommand(4027449090u));
    QVERIFY(InstanceTable::closingCommand(1).endsWith(QStringLiteral("/Tools.exe\" 1")));
    QVERIFY(!InstanceTable::closingCommand(1).contains(QLatin1Char('\\')));

    // Only a handle that is still a window is handed to the sibling.
    QVERIFY(!InstanceTable::closeWindowProcess(0));
    QVERIFY(!InstanceTable::closeWindowProcess(12345));
    QVERIFY(startedCommands(*m_sim).isEmpty());
}

void TestInstanceTable::killAllEndsEveryInstance()
{
    // A: logged in (main and login alive): closed through its main window; its process ends
    //    with it, so the login window is no longer a window and gets no command.
    const quint32 a = m_sim->addProcess(L"C:\\WeChat\\WeChat.exe");
    const Handle aLogin = window(a, L"WeChatLoginWndForPC");
    const Handle aMain = window(a, L"WeChatMainWndForPC");
    // B: the main window is gone, the login window still there: closed through the login.
    const quint32 b = m_sim->addProcess(L"C:\\WeChat\\WeChat.exe");
    const Handle bLogin = window(b, L"WeChatLoginWndForPC");
    // C: showed its main window first (it logged in by itself), so no login window was
    //    recorded: it has a row all the same and is closed through its main window.
    const quint32 c = m_sim->addProcess(L"C:\\WeChat\\WeChat.exe");
    const Handle cMain = window(c, L"WeChatMainWndForPC");
    // D: both windows gone already: nothing to start.
    const quint32 d = m_sim->addProcess(L"C:\\WeChat\\WeChat.exe");
    // E: only a shadow seen so far: closed through the shadow, the one window it has.
    const quint32 e = m_sim->addProcess(L"C:\\WeChat\\WeChat.exe");
    window(e, L"Chrome_WidgetWin_0");
    const Handle eShadow = window(e, L"popupshadow");

    InstanceTable table;
    table.addInstance(record(a, WINDOW_MAIN, aLogin, aMain));
    table.addInstance(record(b, WINDOW_MAIN, bLogin, 555));
    table.addInstance(record(c, WINDOW_MAIN, 0, cMain));
    table.addInstance(record(d, WINDOW_LOGIN, 777, 778));
    table.addInstance(record(e, WINDOW_NONE, 0, 0));
    m_sim->clearJournal();

    table.KillAllWeChat();

    QCOMPARE(startedCommands(*m_sim),
             (QStringList{expectedCommand(aMain), expectedCommand(bLogin), expectedCommand(cMain),
                          expectedCommand(eShadow)}));
    QVERIFY(!m_sim->processExists(a));
    QVERIFY(!m_sim->processExists(b));
    QVERIFY(!m_sim->processExists(c));
    QVERIFY(!m_sim->processExists(e));
    // The table itself is left to the windows' disappearance.
    QCOMPARE(table.instanceCount(), 5);
}

POLYVANE_TEST_MAIN_CORE(TestInstanceTable)
#include "tst_instancetable.moc"
