// The capture thread on the simulated desktop: messenger processes taken in by their login
// or shadow windows, their windows hidden and reported, dead processes reported, the forced
// logout and the shadow size rules.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QtTest>

#include <thread>

#include <bg/bridge.h>
#include <platform/sim/simdesktop.h>

#include "base/messenger/wechatcapturer.h"
#include "base/phrases/datamgr.h"
#include "testenv.h"

using namespace platform;

namespace {

struct Report
{
    enum Kind { Capture, Killed } kind;
    ulong pid = 0;
    WId wid = 0;
    WINDOWTYPE type = WINDOW_NONE;
    bool newWindow = false;
    quint64 cycle = 0; // cycles completed when the capturer emitted it
    bool onGuiThread = false;
};

// Collects the capturer's reports. The signals arrive queued on the test's thread; the cycle
// in which each was emitted is noted on the capture thread itself.
class Recorder : public QObject
{
    Q_OBJECT
public:
    explicit Recorder(WeChatCapturer* capturer)
        : m_capturer(capturer)
    {
        // Connected first, so the cycle is noted before the queued report is posted.
        auto note = [this, capturer]() {
            QMutexLocker lock(&m_mutex);
            m_emitted.append(capturer->cycleCount());
        };
        connect(capturer, &WeChatCapturer::sigCapture, capturer, note, Qt::DirectConnection);
        connect(capturer, &WeChatCapturer::sigKilledWeChat, capturer, note, Qt::DirectConnection);
        connect(capturer, &WeChatCapturer::sigCapture, this,
                [this](ulong pid, WId wid, WINDOWTYPE type, bool newWindow) {
                    add({Report::Capture, pid, wid, type, newWindow});
                });
        connect(capturer, &WeChatCapturer::sigKilledWeChat, this, [this](ulong pid) {
            add({Report::Killed, pid});
        });
    }

    // The capture thread stops before the recorder goes: its direct calls reach this object.
    ~Recorder() override { m_capturer->stop(); }

    QList<Report> reports(Report::Kind kind) const
    {
        QList<Report> out;
        for (const Report& r : m_reports) {
            if (r.kind == kind)
                out.append(r);
        }
        return out;
    }
    int count(Report::Kind kind) const { return reports(kind).size(); }
    QList<Report> all() const { return m_reports; }

private:
    void add(Report report)
    {
        report.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        {
            QMutexLocker lock(&m_mutex);
            report.cycle = m_emitted.value(m_reports.size());
        }
        m_reports.append(report);
    }

    WeChatCapturer* m_capturer;
    QMutex m_mutex;
    QList<quint64> m_emitted; // in emission order, which is the order of delivery
    QList<Report> m_reports;
};

Rect sized(int x, int y, int w, int h)
{
    return Rect{x, y, x + w, y + h};
}

bool wasHidden(const std::vector<SimEvent>& journal, Handle window, int times = 1)
{
    int hides = 0;
    for (const SimEvent& e : journal) {
        if (e.kind == SimEvent::ShowWindow && e.window == window && e.a == SW_HIDE)
            ++hides;
    }
    return hides == times;
}

QByteArray logText()
{
    QFile log(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("polyvane.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

} // namespace

class TestWeChatCapturer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void takesInAMessengerStartedOutside_data();
    void takesInAMessengerStartedOutside();
    void aMainWindowAloneRegistersNothing();
    void aLoginWindowIsReportedOnce();
    void aDeadProcessIsReportedUntilClosed();
    void aLoginWindowAfterTheMainWindowForcesALogout();
    void shadowRules_data();
    void shadowRules();
    void aTakenShadowIsShownAgainAfterTheScan();
    void theEnumerationIgnoresOtherProcessesAndHiddenWindows();
    void aChangeRunsACycleAndQuietRunsNone();
    void aStormOfChangesIsPaced();
    void aChangeNeverToldIsCaughtByTheSafetyCycle();
    void quietSafetyCyclesComeLessOften();
    void withoutChangesToldTheDesktopIsLookedAtEvery10ms();

private:
    Handle addWindow(std::uint32_t pid, const wchar_t* className, const Rect& rect,
                     bool visible = true);
    // Waits until the capture thread has run `cycles` more cycles.
    bool waitCycles(const WeChatCapturer& capturer, int cycles);

    SimDesktop* m_sim = nullptr;
    InstanceTable* m_instances = nullptr;
};

void TestWeChatCapturer::init()
{
    m_sim = &TestEnv::instance()->resetDesktop();
    m_instances = InstanceTable::instance();
    while (m_instances->instanceCount() > 0)
        m_instances->removeInstanceAt(0);
}

void TestWeChatCapturer::cleanup()
{
    while (m_instances->instanceCount() > 0)
        m_instances->removeInstanceAt(0);
}

Handle TestWeChatCapturer::addWindow(std::uint32_t pid, const wchar_t* className, const Rect& rect,
                                     bool visible)
{
    SimWindowSpec spec;
    spec.pid = pid;
    spec.className = className;
    spec.rect = rect;
    spec.visible = visible;
    return m_sim->addWindow(spec);
}

bool TestWeChatCapturer::waitCycles(const WeChatCapturer& capturer, int cycles)
{
    const quint64 target = capturer.cycleCount() + quint64(cycles);
    QDeadlineTimer deadline(10000);
    while (capturer.cycleCount() < target && !deadline.hasExpired())
        QTest::qWait(5);
    return capturer.cycleCount() >= target;
}

void TestWeChatCapturer::takesInAMessengerStartedOutside_data()
{
    QTest::addColumn<bool>("login");
    QTest::newRow("its login window shows") << true;
    QTest::newRow("one of its shadows shows") << false;
}

void TestWeChatCapturer::takesInAMessengerStartedOutside()
{
    QFETCH(bool, login);
    WeChatCapturer capturer;
    Recorder recorder(&capturer);
    capturer.start();
    capturer.start(); // a second start changes nothing
    QVERIFY(capturer.isRunning());

    // Some other program's windows are around.
    const std::uint32_t other = m_sim->addProcess(L"C:\\Windows\\notepad.exe");
    addWindow(other, L"Notepad", sized(10, 10, 500, 300));
    QVERIFY(waitCycles(capturer, 2));
    QCOMPARE(m_instances->instanceCount(), 0);

    const std::uint32_t pid = m_sim->addProcess(L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe");
    const Handle window = login ? addWindow(pid, L"WeChatLoginWndForPC", sized(800, 300, 280, 400))
                                : addWindow(pid, L"popupshadow", sized(781, 281, 318, 438));
    QTRY_COMPARE(m_instances->instanceCount(), 1);
    QCOMPARE(m_instances->instanceAt(0).pid, pid);

    if (login) {
        QTRY_COMPARE(recorder.count(Report::Capture), 1);
        const Report report = recorder.reports(Report::Capture).first();
        QCOMPARE(report.pid, ulong(pid));
        QCOMPARE(report.wid, WId(window));
        QCOMPARE(report.type, WINDOW_LOGIN);
        QCOMPARE(report.newWindow, false);
        QVERIFY(report.onGuiThread);
        const WeChatInstance record = m_instances->instanceAt(0);
        QCOMPARE(record.type, WINDOW_LOGIN);
        QCOMPARE(record.loginWnd, window);
        QCOMPARE(record.mainWnd, Handle(0));
    } else {
        // Nothing to embed yet: the shadow is only hidden.
        QTRY_VERIFY(!m_sim->isWindowVisible(window));
        QVERIFY(waitCycles(capturer, 2));
        QCOMPARE(recorder.count(Report::Capture), 0);
        QCOMPARE(m_instances->instanceAt(0).type, WINDOW_NONE);
    }
    QVERIFY(!m_sim->isWindowVisible(window));
    QCOMPARE(recorder.count(Report::Killed), 0);
}

void TestWeChatCapturer::aMainWindowAloneRegistersNothing()
{
    WeChatCapturer capturer;
    Recorder recorder(&capturer);
    capturer.start();

    const std::uint32_t pid = m_sim->addProcess(L"WeChat.exe");
    const Handle main = addWindow(pid, L"WeChatMainWndForPC", sized(100, 100, 800, 600));
    QVERIFY(waitCycles(capturer, 3));
    QCOMPARE(m_instances->instanceCount(), 0);
    QVERIFY(m_sim->isWindowVisible(main));

    // Its shadow registers the process; the main window is taken in the same cycle.
    addWindow(pid, L"popupshadow", sized(80, 80, 840, 640));
    QTRY_COMPARE(recorder.count(Report::Capture), 1);
    const Report report = recorder.reports(Report::Capture).first();
    QCOMPARE(report.pid, ulong(pid));
    QCOMPARE(report.wid, WId(main));
    QCOMPARE(report.type, WINDOW_MAIN);
    QCOMPARE(report.newWindow, false);
    QCOMPARE(m_instances->instanceAt(0).mainWnd, main);
    QVERIFY(!m_sim->isWindowVisible(main));
}

void TestWeChatCapturer::aLoginWindowIsReportedOnce()
{
    WeChatCapturer capturer;
    Recorder recorder(&capturer);
    capturer.start();

    const std::uint32_t pid = m_sim->addProcess(L"WeChat.exe");
    const Handle login = addWindow(pid, L"WeChatLoginWndForPC", sized(800, 300, 280, 400));
    QTRY_COMPARE(recorder.count(Report::Capture), 1);

    // The same window showing again is the window already taken.
    m_sim->setVisible(login, true);
    QVERIFY(waitCycles(capturer, 3));
    QCOMPARE(recorder.count(Report::Capture), 1);
    QCOMPARE(m_instances->instanceAt(0).loginWnd, login);
}

void TestWeChatCapturer::aDeadProcessIsReportedUntilClosed()
{
    WeChatCapturer capturer;
    Recorder recorder(&capturer);
    capturer.start();

    const std::uint32_t pid = m_sim->addProcess(L"WeChat.exe");
    const std::uint32_t alive = m_sim->addProcess(L"WeChat.exe");
    addWindow(pid, L"WeChatLoginWndForPC", sized(800, 300, 280, 400));
    addWindow(alive, L"WeChatLoginWndForPC", sized(800, 300, 280, 400));
    QTRY_COMPARE(recorder.count(Report::Capture), 2);

    m_sim->killProcess(pid);
    const quint64 killedAt = capturer.cycleCount();
    QTRY_VERIFY(recorder.count(Report::Killed) >= 1);
    const Report first = recorder.reports(Report::Killed).first();
    QCOMPARE(first.pid, ulong(pid));
    QVERIFY(first.onGuiThread);
    // The cycle under way when the process ended may have passed its check; the next one
    // reports it.
    QVERIFY2(first.cycle <= killedAt + 1,
             qPrintable(QStringLiteral("killed after cycle %1, reported in cycle %2")
                            .arg(killedAt)
                            .arg(first.cycle + 1)));

    // Until the instance is closed it is reported every cycle.
    QTRY_VERIFY(recorder.count(Report::Killed) >= 3);

    // Closing takes it out of the table: no report after that.
    m_instances->removeInstanceAt(m_instances->indexOfPid(pid));
    const quint64 closedAt = capturer.cycleCount();
    QVERIFY(waitCycles(capturer, 4));
    QCoreApplication::processEvents();
    for (const Report& r : recorder.reports(Report::Killed)) {
        QCOMPARE(r.pid, ulong(pid));
        QVERIFY2(r.cycle <= closedAt, "reported again after it was closed");
    }
    QCOMPARE(m_instances->instanceCount(), 1);
    QCOMPARE(m_instances->instanceAt(0).pid, alive);
}

void TestWeChatCapturer::aLoginWindowAfterTheMainWindowForcesALogout()
{
    bg::CD->log->setLevel(bg::LevelDebug);
    WeChatCapturer capturer;
    Recorder recorder(&capturer);
    capturer.start();

    const std::uint32_t pid = m_sim->addProcess(L"WeChat.exe");
    const Handle login = addWindow(pid, L"WeChatLoginWndForPC", sized(800, 300, 280, 400));
    QTRY_COMPARE(recorder.count(Report::Capture), 1);
    const Handle main = addWindow(pid, L"WeChatMainWndForPC", sized(100, 100, 800, 600));
    QTRY_COMPARE(recorder.count(Report::Capture), 2);
    QCOMPARE(recorder.reports(Report::Capture).at(1).type, WINDOW_MAIN);
    QVERIFY(!logText().contains("Force Login out"));

    // The messenger logs the account out: a new login window.
    const Handle again = addWindow(pid, L"WeChatLoginWndForPC", sized(800, 300, 280, 400));
    QTRY_COMPARE(recorder.count(Report::Capture), 3);
    const Report report = recorder.reports(Report::Capture).at(2);
    QCOMPARE(report.pid, ulong(pid));
    QCOMPARE(report.wid, WId(again));
    QCOMPARE(report.type, WINDOW_LOGIN);
    QCOMPARE(report.newWindow, true);
    const WeChatInstance record = m_instances->instanceAt(0);
    QCOMPARE(record.type, WINDOW_LOGIN);
    QCOMPARE(record.loginWnd, again);
    QCOMPARE(record.mainWnd, main);
    QVERIFY(login != again);
    // The flag is per scan: it is never stored.
    QCOMPARE(record.forcedLogout, false);
    QVERIFY(logText().contains("\"Force Login out\""));
    bg::CD->log->setLevel(bg::LevelError);
}

void TestWeChatCapturer::shadowRules_data()
{
    QTest::addColumn<bool>("mainKnown");
    QTest::addColumn<bool>("loginKnown");
    QTest::addColumn<bool>("loginShadowTaken");
    QTest::addColumn<QSize>("shadow");
    QTest::addColumn<QString>("taken"); // "main", "login" or "none"

    // The main window is 800 x 600, the login window 280 x 400.
    QTest::newRow("40 px around the main window")
        << true << true << false << QSize(840, 640) << "main";
    QTest::newRow("38 px around the login window")
        << true << true << false << QSize(318, 438) << "main";
    QTest::newRow("38 px around the login window, no main window yet")
        << false << true << false << QSize(318, 438) << "login";
    QTest::newRow("39 px around the main window")
        << true << true << false << QSize(839, 639) << "login";
    QTest::newRow("40 px wider only") << true << true << false << QSize(840, 600) << "login";
    QTest::newRow("40 px around the main window, no login window")
        << true << false << false << QSize(840, 640) << "main";
    QTest::newRow("other size, login shadow taken")
        << true << true << true << QSize(500, 500) << "none";
    QTest::newRow("no window known") << false << false << false << QSize(840, 640) << "none";
}

void TestWeChatCapturer::shadowRules()
{
    QFETCH(bool, mainKnown);
    QFETCH(bool, loginKnown);
    QFETCH(bool, loginShadowTaken);
    QFETCH(QSize, shadow);
    QFETCH(QString, taken);

    const std::uint32_t pid = m_sim->addProcess(L"WeChat.exe");
    WeChatInstance record;
    record.pid = pid;
    if (loginKnown)
        record.loginWnd = addWindow(pid, L"WeChatLoginWndForPC", sized(0, 0, 280, 400), false);
    if (mainKnown)
        record.mainWnd = addWindow(pid, L"WeChatMainWndForPC", sized(0, 0, 800, 600), false);
    if (loginShadowTaken)
        record.loginShadow = addWindow(pid, L"popupshadow", sized(0, 0, 318, 438), false);
    const WeChatInstance before = record;
    const Handle window =
        addWindow(pid, L"popupshadow", sized(50, 50, shadow.width(), shadow.height()));
    m_sim->clearJournal();

    QVERIFY(WeChatCapturer::EnumAppointProcWnd(window, &record));

    QVERIFY(!m_sim->isWindowVisible(window));
    QCOMPARE(record.changed, false);
    QCOMPARE(record.type, before.type);
    if (taken == QLatin1String("main")) {
        QCOMPARE(record.mainShadow, window);
        QCOMPARE(record.loginShadow, before.loginShadow);
        QCOMPARE(record.shadowFound, true);
        QVERIFY(wasHidden(m_sim->journal(), window, 2));
    } else if (taken == QLatin1String("login")) {
        QCOMPARE(record.mainShadow, Handle(0));
        QCOMPARE(record.loginShadow, window);
        QCOMPARE(record.shadowFound, true);
        QVERIFY(wasHidden(m_sim->journal(), window, 2));
    } else {
        QCOMPARE(record.mainShadow, Handle(0));
        QCOMPARE(record.loginShadow, before.loginShadow);
        QCOMPARE(record.shadowFound, false);
        QVERIFY(wasHidden(m_sim->journal(), window, 1));
    }
}

void TestWeChatCapturer::aTakenShadowIsShownAgainAfterTheScan()
{
    // One cycle at a time, without the thread.
    WeChatCapturer capturer;
    Recorder recorder(&capturer);
    const std::uint32_t pid = m_sim->addProcess(L"WeChat.exe");
    const Handle main = addWindow(pid, L"WeChatMainWndForPC", sized(100, 100, 800, 600));
    addWindow(pid, L"popupshadow", sized(80, 80, 300, 300)); // registers the process
    capturer.watchOnce();
    QTRY_COMPARE(recorder.count(Report::Capture), 1);
    QCOMPARE(m_instances->instanceAt(0).mainWnd, main);

    const Handle shadow = addWindow(pid, L"popupshadow", sized(80, 80, 840, 640));
    m_sim->clearJournal();
    capturer.watchOnce();
    const WeChatInstance record = m_instances->instanceAt(0);
    QCOMPARE(record.mainShadow, shadow);
    const std::vector<SimEvent> journal = m_sim->journal();
    QVector<std::int64_t> commands;
    for (const SimEvent& e : journal) {
        if (e.kind == SimEvent::ShowWindow && e.window == shadow)
            commands.append(e.a);
    }
    QCOMPARE(commands, (QVector<std::int64_t>{SW_HIDE, SW_HIDE, SW_SHOW}));
    QCoreApplication::processEvents();
    QCOMPARE(recorder.count(Report::Capture), 1);
    QCOMPARE(capturer.cycleCount(), quint64(2));
}

void TestWeChatCapturer::theEnumerationIgnoresOtherProcessesAndHiddenWindows()
{
    const std::uint32_t pid = m_sim->addProcess(L"WeChat.exe");
    const std::uint32_t other = m_sim->addProcess(L"WeChat.exe");
    WeChatInstance record;
    record.pid = pid;
    const Handle foreign = addWindow(other, L"WeChatLoginWndForPC", sized(0, 0, 280, 400));
    const Handle hidden = addWindow(pid, L"WeChatMainWndForPC", sized(0, 0, 800, 600), false);
    const Handle unknown = addWindow(pid, L"SomeOtherClass", sized(0, 0, 80, 60));
    for (Handle window : {foreign, hidden, unknown})
        QVERIFY(WeChatCapturer::EnumAppointProcWnd(window, &record));
    QCOMPARE(record.loginWnd, Handle(0));
    QCOMPARE(record.mainWnd, Handle(0));
    QCOMPARE(record.changed, false);
    QVERIFY(m_sim->journal().empty());
}

void TestWeChatCapturer::aChangeRunsACycleAndQuietRunsNone()
{
    WeChatCapturer capturer;
    // Only changes can make a cycle within this test.
    capturer.setSafetyInterval(600000);
    Recorder recorder(&capturer);
    capturer.start();
    QVERIFY(capturer.isEventDriven());
    // The cycle every start makes (it may be over already).
    QTRY_VERIFY(capturer.cycleCount() >= 1);
    const quint64 quiet = capturer.cycleCount();
    QTest::qWait(300);
    QCOMPARE(capturer.cycleCount(), quiet);

    // A window of a new messenger process shows: it is taken in by the cycle it set off.
    const std::uint32_t pid = m_sim->addProcess(L"WeChat.exe");
    const Handle login = addWindow(pid, L"WeChatLoginWndForPC", sized(800, 300, 280, 400));
    QTRY_COMPARE(recorder.count(Report::Capture), 1);
    QCOMPARE(recorder.reports(Report::Capture).first().wid, WId(login));
    QVERIFY(!m_sim->isWindowVisible(login));

    // Hiding it was a change too; after that cycle everything is quiet again.
    QTest::qWait(100);
    const quint64 settled = capturer.cycleCount();
    QVERIFY2(settled - quiet <= 3, qPrintable(QString::number(settled - quiet)));
    QTest::qWait(300);
    QCOMPARE(capturer.cycleCount(), settled);

    // A burst of changes makes few cycles, not one each.
    for (int i = 0; i < 50; ++i)
        m_sim->setTitle(login, std::to_wstring(i));
    QVERIFY(waitCycles(capturer, 1));
    QTest::qWait(100);
    QVERIFY2(capturer.cycleCount() - settled <= 3,
             qPrintable(QString::number(capturer.cycleCount() - settled)));
    QCOMPARE(recorder.count(Report::Capture), 1);
}

void TestWeChatCapturer::aStormOfChangesIsPaced()
{
    WeChatCapturer capturer;
    capturer.setSafetyInterval(600000);
    capturer.start();
    QTRY_VERIFY(capturer.cycleCount() >= 1);
    const std::uint32_t pid = m_sim->addProcess(L"SomeEditor.exe");
    const Handle window = addWindow(pid, L"Editor", sized(0, 0, 300, 200));
    QTest::qWait(50);

    // A window that retitles itself every millisecond for 400 ms: a few cycles may follow each
    // other at first, then at most one per 10 ms.
    const quint64 before = capturer.cycleCount();
    QElapsedTimer storm;
    storm.start();
    int told = 0;
    while (!storm.hasExpired(400)) {
        m_sim->setTitle(window, std::to_wstring(++told));
        QTest::qWait(1);
    }
    const qint64 stormMs = storm.elapsed();
    const quint64 cycles = capturer.cycleCount() - before;
    QVERIFY2(cycles >= 1, "the changes ran no cycle");
    QVERIFY2(cycles <=
                 quint64(stormMs / WeChatCapturer::CoalesceMs + WeChatCapturer::BurstCycles + 1),
             qPrintable(QStringLiteral("%1 cycles for %2 changes in %3 ms")
                            .arg(cycles)
                            .arg(told)
                            .arg(stormMs)));
}

void TestWeChatCapturer::aChangeNeverToldIsCaughtByTheSafetyCycle()
{
    WeChatCapturer capturer;
    capturer.setSafetyInterval(600000);
    Recorder recorder(&capturer);
    capturer.start();
    QTRY_VERIFY(capturer.cycleCount() >= 1);

    // The system drops the change: nothing sees the window until the safety cycle looks.
    m_sim->setChangesTold(false);
    const std::uint32_t pid = m_sim->addProcess(L"WeChat.exe");
    const Handle login = addWindow(pid, L"WeChatLoginWndForPC", sized(800, 300, 280, 400));
    QTest::qWait(300);
    QCOMPARE(recorder.count(Report::Capture), 0);
    QVERIFY(m_sim->isWindowVisible(login));

    capturer.setSafetyInterval(200);
    QTRY_COMPARE(recorder.count(Report::Capture), 1);
    QCOMPARE(recorder.reports(Report::Capture).first().wid, WId(login));
    QVERIFY(!m_sim->isWindowVisible(login));
    m_sim->setChangesTold(true);
}

void TestWeChatCapturer::quietSafetyCyclesComeLessOften()
{
    WeChatCapturer capturer;
    capturer.setSafetyInterval(100);
    Recorder recorder(&capturer);
    capturer.start();
    QTRY_VERIFY(capturer.cycleCount() >= 1);

    // Nothing to find: 100, 200, 400, 400... ms apart rather than every 100 ms.
    const quint64 before = capturer.cycleCount();
    QTest::qWait(1600);
    const quint64 quiet = capturer.cycleCount() - before;
    QVERIFY2(quiet >= 3 && quiet <= 7, qPrintable(QString::number(quiet)));

    // Still a safety net: a window whose showing was never told is found.
    m_sim->setChangesTold(false);
    const std::uint32_t pid = m_sim->addProcess(L"WeChat.exe");
    const Handle login = addWindow(pid, L"WeChatLoginWndForPC", sized(800, 300, 280, 400));
    QTRY_COMPARE(recorder.count(Report::Capture), 1);
    QCOMPARE(recorder.reports(Report::Capture).first().wid, WId(login));
    m_sim->setChangesTold(true);
}

void TestWeChatCapturer::withoutChangesToldTheDesktopIsLookedAtEvery10ms()
{
    WeChatCapturer capturer;
    capturer.setSafetyInterval(600000);
    Recorder recorder(&capturer);
    // A thread without an event loop cannot be told changes.
    std::thread([&capturer] { capturer.start(); }).join();
    QVERIFY(capturer.isRunning());
    QVERIFY(!capturer.isEventDriven());
    // Nothing changes, and still the cycles come.
    QVERIFY(waitCycles(capturer, 20));

    m_sim->setChangesTold(false);
    const std::uint32_t pid = m_sim->addProcess(L"WeChat.exe");
    addWindow(pid, L"WeChatLoginWndForPC", sized(800, 300, 280, 400));
    QTRY_COMPARE(recorder.count(Report::Capture), 1);
    m_sim->setChangesTold(true);
}

POLYVANE_TEST_MAIN_CORE(TestWeChatCapturer)
#include "tst_wechatcapturer.moc"
