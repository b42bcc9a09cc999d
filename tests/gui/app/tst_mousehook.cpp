// The global mouse hook: a failed installation tried again every 2000 ms, the filters called
// in registration order until one swallows the event, and their registration.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QtTest>

#include <platform/sim/simdesktop.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "gui/app/mousefilter.h"
#include "base/app/mousehookinerface.h"
#include "base/app/mousehookmanager.h"
#include "base/app/mousemovefilter.h"
#include "gui/app/mousenotifyfilter.h"
#include "testenv.h"

namespace {

struct RecordingFilter : MouseHookInerface
{
    RecordingFilter(char name, std::string* calls)
        : name(name)
        , calls(calls)
    {
    }
    bool onLeftButtonDown(int, int) override { return record('d'); }
    bool onMouseMove(int, int) override { return record('m'); }
    bool onLeftButtonUp(int, int) override { return record('u'); }
    bool record(char what)
    {
        *calls += name;
        *calls += what;
        return swallow.find(what) != std::string::npos;
    }

    char name;
    std::string* calls;
    std::string swallow; // the events this filter swallows
};

// A filter that keeps the interface's defaults.
struct QuietFilter : MouseHookInerface
{
};

// Sends what the process writes to stderr into a file while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(fileno(stderr));
        dup2(m_file.handle(), fileno(stderr));
    }
    ~StderrCapture() { restore(); }
    QByteArray restore()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, fileno(stderr));
            close(m_saved);
            m_saved = -1;
        }
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

class TestMouseHook : public QObject
{
    Q_OBJECT

private slots:
    void failedInstallIsRetriedEvery2000ms();
    void filtersRunInRegistrationOrderUntilOneSwallows();
    void removeFilterKeepsTheOrder();
    void filtersRegisterForTheirLifetime();
};

void TestMouseHook::failedInstallIsRetriedEvery2000ms()
{
    platform::SimDesktop& sim = TestEnv::instance()->desktop();
    sim.failHookInstall(platform::ERROR_HOOK_NEEDS_HMOD, 2);
    StderrCapture capture;
    QElapsedTimer clock;
    clock.start();

    // The first use makes the manager, which installs the hook.
    MouseHookManager* hooks = MouseHookManager::instance();
    QVERIFY(!hooks->isInstalled());
    QVERIFY(!sim.hookInstalled());
    QTRY_VERIFY_WITH_TIMEOUT(hooks->isInstalled(), 10000);
    const qint64 elapsed = clock.elapsed();
    const QByteArray errors = capture.restore();

    QVERIFY2(elapsed >= 4000, QByteArray::number(elapsed).constData());
    QVERIFY(sim.hookInstalled());
    QCOMPARE(errors.count("install hook[WH_MOUSE_LL] fail, error [1428], retry!\n"), 2);
    std::vector<platform::SimEvent::Kind> attempts;
    for (const platform::SimEvent& event : sim.journal())
        attempts.push_back(event.kind);
    QCOMPARE(attempts, (std::vector<platform::SimEvent::Kind>{platform::SimEvent::HookFailed,
                                                              platform::SimEvent::HookFailed,
                                                              platform::SimEvent::HookInstalled}));
    // Once in, the hook delivers; a later use makes no second manager and no second hook.
    QCOMPARE(MouseHookManager::instance(), hooks);
    std::string calls;
    RecordingFilter a('a', &calls);
    hooks->addFilter(&a);
    QVERIFY(!sim.simulateMouseEvent(platform::WM_LBUTTONDOWN, 5, 5));
    QCOMPARE(calls, std::string("ad"));
    hooks->removeFilter(&a);
    QCOMPARE(sim.journal().size(), std::size_t(3));
}

void TestMouseHook::filtersRunInRegistrationOrderUntilOneSwallows()
{
    platform::SimDesktop& sim = TestEnv::instance()->desktop();
    MouseHookManager* hooks = MouseHookManager::instance();
    QVERIFY(hooks->isInstalled());
    std::string calls;
    RecordingFilter a('a', &calls);
    RecordingFilter b('b', &calls);
    RecordingFilter c('c', &calls);
    QuietFilter quiet;
    hooks->addFilter(&a);
    hooks->addFilter(&quiet);
    hooks->addFilter(&b);
    hooks->addFilter(&c);
    b.swallow = "d";

    QVERIFY(!sim.simulateMouseEvent(platform::WM_MOUSEMOVE, 1, 2));
    QCOMPARE(calls, std::string("ambmcm"));
    calls.clear();
    QVERIFY(sim.simulateMouseEvent(platform::WM_LBUTTONDOWN, 1, 2));
    QCOMPARE(calls, std::string("adbd"));
    calls.clear();
    QVERIFY(!sim.simulateMouseEvent(platform::WM_LBUTTONUP, 1, 2));
    QCOMPARE(calls, std::string("aubucu"));
    calls.clear();
    // Other messages pass the filters by.
    QVERIFY(!sim.simulateMouseEvent(platform::WM_RBUTTONDOWN, 1, 2));
    QVERIFY(!sim.simulateMouseEvent(platform::WM_RBUTTONUP, 1, 2));
    QCOMPARE(calls, std::string());
    // A swallowed move never reaches the desktop: the pointer stays.
    a.swallow = "m";
    QVERIFY(sim.simulateMouseEvent(platform::WM_MOUSEMOVE, 40, 50));
    QCOMPARE(calls, std::string("am"));
    int x = 0;
    int y = 0;
    QVERIFY(sim.cursorPos(&x, &y));
    QCOMPARE(QPoint(x, y), QPoint(1, 2));

    for (MouseHookInerface* filter : std::vector<MouseHookInerface*>{&a, &quiet, &b, &c})
        hooks->removeFilter(filter);
    QVERIFY(hooks->filters().empty());
}

void TestMouseHook::removeFilterKeepsTheOrder()
{
    MouseHookManager* hooks = MouseHookManager::instance();
    std::string calls;
    RecordingFilter a('a', &calls);
    RecordingFilter b('b', &calls);
    RecordingFilter c('c', &calls);
    for (MouseHookInerface* filter : std::vector<MouseHookInerface*>{&a, &b, &c, &a, &b})
        hooks->addFilter(filter);
    hooks->removeFilter(&a);
    QCOMPARE(hooks->filters(), (std::vector<MouseHookInerface*>{&b, &c, &a, &b}));
    hooks->removeFilter(&b);
    QCOMPARE(hooks->filters(), (std::vector<MouseHookInerface*>{&c, &a, &b}));
    RecordingFilter never('n', &calls);
    hooks->removeFilter(&never);
    QCOMPARE(hooks->filters(), (std::vector<MouseHookInerface*>{&c, &a, &b}));
    QVERIFY(!TestEnv::instance()->desktop().simulateMouseEvent(platform::WM_MOUSEMOVE, 0, 0));
    QCOMPARE(calls, std::string("cmambm"));
    for (MouseHookInerface* filter : std::vector<MouseHookInerface*>{&c, &a, &b})
        hooks->removeFilter(filter);
    QVERIFY(hooks->filters().empty());
}

void TestMouseHook::filtersRegisterForTheirLifetime()
{
    MouseHookManager* hooks = MouseHookManager::instance();
    platform::SimDesktop& sim = TestEnv::instance()->desktop();
    {
        MouseFilter tray;
        MouseNotifyFilter popup;
        MouseMoveFilter move;
        QCOMPARE(hooks->filters(), (std::vector<MouseHookInerface*>{&tray, &popup, &move}));
        QVERIFY(!move.isLeftButtonDown());
        QVERIFY(!sim.simulateMouseEvent(platform::WM_LBUTTONDOWN, 3, 3));
        QVERIFY(move.isLeftButtonDown());
        QVERIFY(!sim.simulateMouseEvent(platform::WM_MOUSEMOVE, 4, 3));
        QVERIFY(move.isLeftButtonDown());
        QVERIFY(!sim.simulateMouseEvent(platform::WM_LBUTTONUP, 4, 3));
        QVERIFY(!move.isLeftButtonDown());
    }
    QVERIFY(hooks->filters().empty());
}

POLYVANE_TEST_MAIN_CORE(TestMouseHook)

#include "tst_mousehook.moc"
