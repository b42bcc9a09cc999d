// The program's global key combinations on the simulated desktop: when they are held, what
// fires them, and how a combination held by another program is told.
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <platform/desktop.h>
#include <platform/sim/simdesktop.h>
#include <testenv.h>

#include "base/mainwindow/hotkeybinder.h"

using namespace platform;

namespace {

std::vector<SimHotKey> held(SimDesktop& sim)
{
    return sim.hotKeys();
}

bool holds(SimDesktop& sim, std::uint32_t modifiers, std::uint32_t vk)
{
    for (const SimHotKey& key : sim.hotKeys()) {
        if (key.modifiers == modifiers && key.virtualKey == vk)
            return true;
    }
    return false;
}

} // namespace

class TestHotKeyBinder : public QObject
{
    Q_OBJECT

private:
    SimDesktop* m_sim = nullptr;
    Handle m_own = 0;
    Handle m_other = 0;

private slots:
    void init();

    void convertsKeySequences_data();
    void convertsKeySequences();
    void holdsKeysOnlyWhileTheProgramIsInFront();
    void fallsBackOnQtsStateWhenTheDesktopCannotTell();
    void firesTheBoundAction();
    void reportsATakenKeyOnce();
};

void TestHotKeyBinder::init()
{
    m_sim = &TestEnv::instance()->resetDesktop();
    // The program's own top-level window, and another program's.
    SimWindowSpec own;
    own.pid = m_sim->addProcess(L"Polyvane.exe", std::uint32_t(QCoreApplication::applicationPid()));
    own.rect = {0, 0, 800, 600};
    m_own = m_sim->addWindow(own);
    SimWindowSpec other;
    other.pid = m_sim->addProcess(L"notepad.exe");
    m_other = m_sim->addWindow(other);
}

void TestHotKeyBinder::convertsKeySequences_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("modifiers");
    QTest::addColumn<uint>("vk");
    QTest::newRow("Alt+Q") << QKeySequence("Alt+Q") << true << uint(MOD_ALT) << uint('Q');
    QTest::newRow("Ctrl+1") << QKeySequence("Ctrl+1") << true << uint(MOD_CONTROL) << uint('1');
    QTest::newRow("Ctrl+9") << QKeySequence(Qt::CTRL + Qt::Key_9) << true << uint(MOD_CONTROL)
                            << uint('9');
    QTest::newRow("Ctrl+Tab") << QKeySequence("Ctrl+Tab") << true << uint(MOD_CONTROL)
                              << uint(VK_TAB);
    QTest::newRow("Ctrl+Shift+Tab")
        << QKeySequence("Ctrl+Shift+Tab") << true << uint(MOD_CONTROL | MOD_SHIFT) << uint(VK_TAB);
    // What a key event makes of Ctrl+Shift+Tab.
    QTest::newRow("Ctrl+Shift+Backtab") << QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Backtab)
                                        << true << uint(MOD_CONTROL | MOD_SHIFT) << uint(VK_TAB);
    QTest::newRow("Ctrl+U") << QKeySequence("Ctrl+U") << true << uint(MOD_CONTROL) << uint('U');
    QTest::newRow("Meta+Shift+F") << QKeySequence("Meta+Shift+F") << true
                                  << uint(MOD_WIN | MOD_SHIFT) << uint('F');
    QTest::newRow("F8 alone") << QKeySequence("F8") << true << 0u << 0x77u;
    QTest::newRow("plain Q") << QKeySequence("Q") << false << 0u << 0u;
    QTest::newRow("Shift+Q") << QKeySequence("Shift+Q") << false << 0u << 0u;
    QTest::newRow("two chords") << QKeySequence("Ctrl+K, Ctrl+W") << false << 0u << 0u;
    QTest::newRow("empty") << QKeySequence() << false << 0u << 0u;
    QTest::newRow("unknown key") << QKeySequence(Qt::CTRL + Qt::Key_VolumeUp) << false << 0u << 0u;
}

void TestHotKeyBinder::convertsKeySequences()
{
    QFETCH(QKeySequence, keys);
    QFETCH(bool, ok);
    QFETCH(uint, modifiers);
    QFETCH(uint, vk);
    std::uint32_t nativeModifiers = 0;
    std::uint32_t nativeKey = 0;
    QCOMPARE(HotKeyBinder::toNative(keys, &nativeModifiers, &nativeKey), ok);
    if (!ok)
        return;
    QCOMPARE(uint(nativeModifiers), modifiers);
    QCOMPARE(uint(nativeKey), vk);
}

void TestHotKeyBinder::holdsKeysOnlyWhileTheProgramIsInFront()
{
    m_sim->setForegroundWindow(m_other);
    HotKeyBinder binder(m_sim, nullptr, 20);
    QSignalSpy changes(&binder, &HotKeyBinder::activeChanged);
    const int picker = binder.bind(QKeySequence("Alt+Q"), [] {});
    const int tab = binder.bind(QKeySequence("Ctrl+Tab"), [] {});
    QVERIFY(picker && tab);
    QVERIFY(held(*m_sim).empty());
    QVERIFY(!binder.isActive());

    // The program's window comes to the front (the embedded messenger window is inside it,
    // so typing there keeps it in front): both keys are held.
    m_sim->setForegroundWindow(m_own);
    QTRY_VERIFY(binder.isActive());
    QVERIFY(holds(*m_sim, MOD_ALT, 'Q'));
    QVERIFY(holds(*m_sim, MOD_CONTROL, VK_TAB));
    QVERIFY(binder.isRegistered(picker));

    // Another program in front: given back, so the keys work there.
    m_sim->setForegroundWindow(m_other);
    QTRY_VERIFY(!binder.isActive());
    QVERIFY(held(*m_sim).empty());
    QVERIFY(!binder.isRegistered(picker));
    QCOMPARE(changes.count(), 2);

    // Bound while in front: held at once; unbound: given back at once.
    m_sim->setForegroundWindow(m_own);
    QTRY_VERIFY(binder.isActive());
    const int u = binder.bind(QKeySequence("Ctrl+U"), [] {});
    QVERIFY(holds(*m_sim, MOD_CONTROL, 'U'));
    binder.unbind(u);
    QVERIFY(!holds(*m_sim, MOD_CONTROL, 'U'));
    QVERIFY(binder.rebind(picker, QKeySequence("Alt+W")));
    QVERIFY(!holds(*m_sim, MOD_ALT, 'Q'));
    QVERIFY(holds(*m_sim, MOD_ALT, 'W'));
    QVERIFY(!binder.rebind(picker, QKeySequence("W")));
    QCOMPARE(binder.keys(picker), QKeySequence("Alt+W"));
    QCOMPARE(binder.bind(QKeySequence("Q"), [] {}), 0);

    // A binder that goes away gives back what it holds.
    {
        HotKeyBinder second(m_sim, nullptr, 20);
        second.bind(QKeySequence("Ctrl+2"), [] {});
        QVERIFY(holds(*m_sim, MOD_CONTROL, '2'));
    }
    QVERIFY(!holds(*m_sim, MOD_CONTROL, '2'));
}

void TestHotKeyBinder::fallsBackOnQtsStateWhenTheDesktopCannotTell()
{
    // No window in front on the desktop: Qt's own state decides.
    m_sim->destroyWindow(m_own);
    m_sim->destroyWindow(m_other);
    QCOMPARE(m_sim->foregroundWindow(), Handle(0));
    QVERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
    HotKeyBinder binder(m_sim, nullptr, 20);
    binder.bind(QKeySequence("Alt+Q"), [] {});
    QVERIFY(!binder.isActive());
    QWidget window;
    window.show();
    window.activateWindow();
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QTRY_VERIFY(binder.isActive());
    QVERIFY(holds(*m_sim, MOD_ALT, 'Q'));

    // Once the desktop can tell, it decides, whatever Qt thinks.
    SimWindowSpec other;
    other.pid = m_sim->addProcess(L"notepad.exe");
    m_sim->setForegroundWindow(m_sim->addWindow(other));
    QTRY_VERIFY(!binder.isActive());
    QCOMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QVERIFY(held(*m_sim).empty());
}

void TestHotKeyBinder::firesTheBoundAction()
{
    m_sim->setForegroundWindow(m_own);
    HotKeyBinder binder(m_sim, nullptr, 20);
    QStringList fired;
    for (int n = 1; n <= 9; ++n)
        binder.bind(QKeySequence(QString("Ctrl+%1").arg(n)),
                    [&fired, n] { fired << QString::number(n); });
    binder.bind(QKeySequence("Ctrl+Shift+Tab"), [&fired] { fired << "back"; });
    int picker = 0;
    picker = binder.bind(QKeySequence("Alt+Q"), [&] {
        fired << "picker";
        binder.unbind(picker); // an action may change the bindings
    });
    QTRY_VERIFY(binder.isActive());
    QVERIFY(m_sim->pressHotKey(MOD_CONTROL, '3'));
    QVERIFY(m_sim->pressHotKey(MOD_CONTROL, '9'));
    QVERIFY(m_sim->pressHotKey(MOD_CONTROL | MOD_SHIFT, VK_TAB));
    QVERIFY(m_sim->pressHotKey(MOD_ALT, 'Q'));
    QVERIFY(!m_sim->pressHotKey(MOD_ALT, 'Q'));
    QCOMPARE(fired, (QStringList{"3", "9", "back", "picker"}));
}

void TestHotKeyBinder::reportsATakenKeyOnce()
{
    m_sim->setForegroundWindow(m_other);
    m_sim->setHotKeyTaken(MOD_ALT, 'Q', true);
    HotKeyBinder binder(m_sim, nullptr, 20);
    QSignalSpy taken(&binder, &HotKeyBinder::keyTaken);
    const int picker = binder.bind(QKeySequence("Alt+Q"), [] {});
    const int other = binder.bind(QKeySequence("Ctrl+U"), [] {});
    m_sim->setForegroundWindow(m_own);
    QTRY_VERIFY(binder.isActive());
    QCOMPARE(taken.count(), 1);
    QCOMPARE(taken.at(0).at(0).value<QKeySequence>(), QKeySequence("Alt+Q"));
    const QString message = taken.at(0).at(1).toString();
    QVERIFY2(message.contains("Alt+Q") && message.contains("占用"), qPrintable(message));
    QVERIFY(!binder.isRegistered(picker));
    QVERIFY(binder.isRegistered(other)); // the others work all the same

    // Polling goes on, and the program comes and goes: no second report.
    QTest::qWait(100);
    for (int round = 0; round < 3; ++round) {
        m_sim->setForegroundWindow(m_other);
        QTRY_VERIFY(!binder.isActive());
        m_sim->setForegroundWindow(m_own);
        QTRY_VERIFY(binder.isActive());
    }
    QCOMPARE(taken.count(), 1);

    // Freed by the other program: the next time the program comes to the front, it is held.
    m_sim->setHotKeyTaken(MOD_ALT, 'Q', false);
    m_sim->setForegroundWindow(m_other);
    QTRY_VERIFY(!binder.isActive());
    m_sim->setForegroundWindow(m_own);
    QTRY_VERIFY(binder.isRegistered(picker));

    // A new key that is taken too is told again.
    m_sim->setHotKeyTaken(MOD_ALT, 'E', true);
    QVERIFY(binder.rebind(picker, QKeySequence("Alt+E")));
    QCOMPARE(taken.count(), 2);
    QVERIFY(!binder.isRegistered(picker));
}

POLYVANE_TEST_MAIN(TestHotKeyBinder)
#include "tst_hotkeybinder.moc"
