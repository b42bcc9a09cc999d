// The live X11 desktop against a private Xvfb, with windows made by a second process, without
// and with a window manager.
#include "xsession.h"

#include <platform/desktop.h>
#include <platform/sim/simdesktop.h>
#include <platform/x11/x11desktop.h>
#include <platform/x11/x11process.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <testenv.h>

#include <bg/bridge.h>

#include <mutex>
#include <thread>
#include <unistd.h>

// After Qt: Xlib's macros (None, Bool, Status) would otherwise reach Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

using namespace platform;

namespace {

std::vector<Handle> topLevels(Desktop& desktop)
{
    std::vector<Handle> list;
    desktop.enumWindows(
        [](Handle w, void* ctx) {
            static_cast<std::vector<Handle>*>(ctx)->push_back(w);
            return true;
        },
        &list);
    return list;
}

// What the desktop and the server say of a window, for failure messages.
QString describe(Desktop& desktop, Handle w)
{
    QProcess tree;
    tree.start("xwininfo",
               {"-root", "-tree", "-display", qEnvironmentVariable("X11_TEST_DISPLAY")});
    tree.waitForFinished(3000);
    return QString("window %1: isWindow %2 visible %3 style %4 parent %5\n%6")
        .arg(w, 0, 16)
        .arg(desktop.isWindow(w))
        .arg(desktop.isWindowVisible(w))
        .arg(desktop.windowStyle(w), 0, 16)
        .arg(desktop.parent(w), 0, 16)
        .arg(QString::fromLocal8Bit(tree.readAllStandardOutput()).left(4000));
}

bool listed(Desktop& desktop, Handle w)
{
    const auto list = topLevels(desktop);
    return std::find(list.begin(), list.end(), w) != list.end();
}

int position(Desktop& desktop, Handle w)
{
    const auto list = topLevels(desktop);
    const auto it = std::find(list.begin(), list.end(), w);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

QString classOf(Desktop& desktop, Handle w)
{
    wchar_t buffer[260];
    desktop.className(w, buffer, 260);
    return QString::fromWCharArray(buffer);
}

Rect rectOf(Desktop& desktop, Handle w)
{
    Rect r;
    desktop.windowRect(w, &r);
    return r;
}

struct HookLog
{
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, QPoint>> events;
    Qt::HANDLE thread = nullptr;
};
HookLog g_hookLog;
Desktop* g_hookDesktop = nullptr;
Handle g_hook = 0;

std::intptr_t recordHook(int code, std::uint32_t message, const MouseHookEvent& event)
{
    {
        std::lock_guard<std::mutex> lock(g_hookLog.mutex);
        g_hookLog.events.push_back({message, QPoint(event.x, event.y)});
        g_hookLog.thread = QThread::currentThreadId();
    }
    return g_hookDesktop->callNextHook(g_hook, code, message, event);
}

bool hookSaw(std::uint32_t message, const QPoint& at)
{
    std::lock_guard<std::mutex> lock(g_hookLog.mutex);
    for (const auto& e : g_hookLog.events) {
        if (e.first == message && e.second == at)
            return true;
    }
    return false;
}

struct HotKeyLog
{
    std::vector<int> ids;
    bool onGuiThread = true;
};
HotKeyLog g_hotKeyLog;

void recordHotKey(int id, void* context)
{
    auto* log = static_cast<HotKeyLog*>(context);
    log->ids.push_back(id);
    log->onGuiThread = log->onGuiThread && QThread::currentThread() == qApp->thread();
}

// Presses a combination through XTest, modifiers first, and lets go in reverse.
void pressKeys(Desktop& desktop, std::initializer_list<std::uint16_t> keys)
{
    for (std::uint16_t key : keys)
        desktop.sendKeyboardInput(key, 0, 0);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        desktop.sendKeyboardInput(*it, 0, KEYEVENTF_KEYUP);
}

// Sets or clears the locked modifiers (Caps Lock, NumLock) as the keyboard reports them.
void lockModifiers(const QString& display, unsigned mask, bool on)
{
    Display* dpy = XOpenDisplay(display.toLocal8Bit().constData());
    if (!dpy)
        return;
    XkbLockModifiers(dpy, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

} // namespace

class TestX11Desktop : public QObject
{
    Q_OBJECT

private:
    // Sets m_ready when the session is there (a failed or skipped start leaves it false).
    void startSession(bool withWm);
    bool m_ready = false;
    XSession* m_session = nullptr;
    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<HelperProcess> m_helper;

private slots:
    void initTestCase();
    void cleanup();

    void splitsWindowsCommandLines_data();
    void splitsWindowsCommandLines();
    void findsExecutablesFromWindowsPaths();
    void choosesTheBackend_data();
    void choosesTheBackend();

    void enumeratesAndDescribesWindows_data();
    void enumeratesAndDescribesWindows();
    void showsAndHides_data();
    void showsAndHides();
    void embedsIntoAnotherWindow_data();
    void embedsIntoAnotherWindow();
    void findsWindowsAndPoints();
    void reportsPixelsOfWindowContent();
    void foregroundTopMostAndFlashing_data();
    void foregroundTopMostAndFlashing();
    void synthesisesInput();
    void mouseHookSeesTheDesktopsClicks();
    void hotKeysReachTheProgramWhereverTheFocusIs();
    void startsAndEndsProcesses();
    void readsTheRegistryFile();
    void identityAndSecrets();
};

void TestX11Desktop::initTestCase()
{
    static XSession session;
    QVERIFY2(session.start(), "Xvfb did not start");
    qputenv("X11_TEST_DISPLAY", session.display().toUtf8());
    m_session = &session;
}

void TestX11Desktop::cleanup()
{
    m_helper.reset();
    m_desktop.reset();
    m_session->stopWindowManager();
}

void TestX11Desktop::startSession(bool withWm)
{
    m_ready = false;
    if (withWm)
        QVERIFY2(m_session->startWindowManager(), "openbox did not start");
    m_desktop = std::make_unique<X11Desktop>(m_session->display().toStdString());
    QVERIFY(m_desktop->isOpen());
    QTRY_COMPARE(m_desktop->windowManagerRunning(), withWm);
    m_helper = std::make_unique<HelperProcess>(m_session->display());
    QVERIFY(m_helper->start());
    if (!withWm) {
        m_ready = true;
        return;
    }
    // A manager that has just claimed the screen may not be handling map requests yet (one
    // that came up in the middle of the last one going lost them): a probe window shows when
    // it does.
    for (int attempt = 0;; ++attempt) {
        const Handle probe = m_helper->create("probe", "Probe", "probe", 0, 0, 10, 10, "ffffff");
        QVERIFY(probe && m_helper->send("map", "probe"));
        const bool managed =
            QTest::qWaitFor([&] { return m_desktop->isWindowVisible(probe); }, 3000);
        const QString state = managed ? QString() : describe(*m_desktop, probe);
        QVERIFY(m_helper->send("destroy", "probe"));
        if (managed) {
            m_ready = true;
            return;
        }
        if (attempt == 2) {
            // Seen now and then on a loaded machine; the rows without a manager still run.
            qWarning("%s", qPrintable(state));
            QSKIP("openbox does not take new windows on this server right now");
        }
        QVERIFY(m_session->startWindowManager());
    }
}

void TestX11Desktop::splitsWindowsCommandLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("closing command") << "\"/opt/poly vane/Tools.exe\" 4194311"
                                     << QStringList{"/opt/poly vane/Tools.exe", "4194311"};
    QTest::newRow("plain") << "prog a  b\tc" << QStringList{"prog", "a", "b", "c"};
    QTest::newRow("windows path kept")
        << "C:\\dir\\prog.exe C:\\x\\y" << QStringList{"C:\\dir\\prog.exe", "C:\\x\\y"};
    QTest::newRow("quoted argument") << "p \"a b\" c" << QStringList{"p", "a b", "c"};
    QTest::newRow("escaped quote") << "p a\\\"b" << QStringList{"p", "a\"b"};
    QTest::newRow("backslashes before quote") << "p \"a\\\\\" b" << QStringList{"p", "a\\", "b"};
    QTest::newRow("empty quoted argument") << "p \"\" x" << QStringList{"p", "", "x"};
    QTest::newRow("blank line") << "   " << QStringList{};
}

void TestX11Desktop::splitsWindowsCommandLines()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QStringList got;
    for (const auto& w : x11::splitCommandLine(line.toStdWString()))
        got << QString::fromStdWString(w);
    QCOMPARE(got, words);
}

void TestX11Desktop::findsExecutablesFromWindowsPaths()
{
    QTemporaryDir dir;
    QFile bare(dir.filePath("WeChat"));
    QVERIFY(bare.open(QIODevice::WriteOnly));
    bare.close();
    QFile exe(dir.filePath("Real.exe"));
    QVERIFY(exe.open(QIODevice::WriteOnly));
    exe.close();
    const QString windowsDir = dir.path().replace('/', '\\');
    // The product composes "<dir>\WeChat.exe": the file without the suffix is found.
    QCOMPARE(QString::fromStdString(
                 x11::posixExecutablePath((windowsDir + "\\WeChat.exe").toStdWString())),
             dir.filePath("WeChat"));
    // A file that really has the suffix is taken as it is.
    QCOMPARE(QString::fromStdString(
                 x11::posixExecutablePath((windowsDir + "\\Real.exe").toStdWString())),
             dir.filePath("Real.exe"));
    // Nothing there: the converted path, which will not start.
    QCOMPARE(QString::fromStdString(x11::posixExecutablePath(L"C:\\Program Files\\x.exe")),
             QString("C:/Program Files/x.exe"));
}

void TestX11Desktop::choosesTheBackend_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("qpa");
    QTest::addColumn<QString>("backend");
    QTest::newRow("x11 session") << "" << true << ""
                                 << "x11";
    QTest::newRow("xcb asked for") << "" << true << "xcb"
                                   << "x11";
    QTest::newRow("offscreen tests") << "" << true << "offscreen"
                                     << "sim";
    QTest::newRow("no display") << "" << false << ""
                                << "sim";
    QTest::newRow("sim wins") << "sim" << true << "xcb"
                              << "sim";
    QTest::newRow("x11 wins") << "x11" << true << "offscreen"
                              << "x11";
    QTest::newRow("x11 without a server") << "x11" << false << ""
                                          << "sim";
}

void TestX11Desktop::choosesTheBackend()
{
    QFETCH(QString, wanted);
    QFETCH(bool, display);
    QFETCH(QString, qpa);
    QFETCH(QString, backend);
    const QByteArray oldDisplay = qgetenv("DISPLAY");
    const QByteArray oldQpa = qgetenv("QT_QPA_PLATFORM");
    const QByteArray oldWanted = qgetenv("POLYVANE_DESKTOP");
    auto set = [](const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("POLYVANE_DESKTOP", wanted.toUtf8());
    set("DISPLAY", display ? m_session->display().toUtf8() : QByteArray());
    set("QT_QPA_PLATFORM", qpa.toUtf8());
    const std::unique_ptr<Desktop> chosen = createDefaultDesktop();
    set("POLYVANE_DESKTOP", oldWanted);
    set("DISPLAY", oldDisplay);
    set("QT_QPA_PLATFORM", oldQpa);
    QCOMPARE(QString(chosen->backendName()), backend);
}

void TestX11Desktop::enumeratesAndDescribesWindows_data()
{
    QTest::addColumn<bool>("withWm");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

void TestX11Desktop::enumeratesAndDescribesWindows()
{
    QFETCH(bool, withWm);
    startSession(withWm);
    if (!m_ready)
        return;
    Desktop& desktop = *m_desktop;
    const Handle shadow =
        m_helper->create("shadow", "popupshadow", "", 81, 101, 318, 438, "000000");
    const Handle login =
        m_helper->create("login", "WeChatLoginWndForPC", "微信", 100, 120, 280, 400, "ffffff");
    QVERIFY(login && shadow);
    QVERIFY(m_helper->send("map", "shadow"));
    QVERIFY(m_helper->send("map", "login"));

    // Made and shown last, on top: listed first. With a window manager the client windows
    // are listed, never their frames.
    QTRY_VERIFY(desktop.isWindowVisible(login) && desktop.isWindowVisible(shadow));
    QTRY_VERIFY(position(desktop, login) >= 0 && position(desktop, shadow) >= 0);
    QTRY_VERIFY(position(desktop, login) < position(desktop, shadow));

    QCOMPARE(classOf(desktop, login), QString("WeChatLoginWndForPC"));
    wchar_t small[6];
    QCOMPARE(desktop.className(login, small, 6), 5);
    QCOMPARE(QString::fromWCharArray(small), QString("WeCha"));
    QCOMPARE(QString::fromStdWString(desktop.windowText(login)), QString("微信"));
    QCOMPARE(desktop.windowProcessId(login), static_cast<std::uint32_t>(m_helper->pid()));
    QCOMPARE(desktop.parent(login), Handle(0));
    if (!withWm)
        QCOMPARE(rectOf(desktop, login), (Rect{100, 120, 380, 520}));
    QCOMPARE(rectOf(desktop, login).width(), 280);
    QCOMPARE(rectOf(desktop, login).height(), 400);
    QCOMPARE(rectOf(desktop, shadow).width() - rectOf(desktop, login).width(), 38);

    // Not shown: still a top-level window, but not visible.
    const Handle hidden = m_helper->create("hidden", "Other", "x", 0, 0, 50, 50, "ffffff");
    QTRY_VERIFY(listed(desktop, hidden));
    QVERIFY(!desktop.isWindowVisible(hidden));

    QVERIFY(m_helper->send("destroy", "login"));
    QTRY_VERIFY(!desktop.isWindow(login));
    QTRY_VERIFY(!listed(desktop, login));
    QVERIFY(desktop.isWindow(shadow));
    QCOMPARE(desktop.windowProcessId(login), 0u);
    QCOMPARE(classOf(desktop, login), QString());
    // Not a window at all.
    QVERIFY(!desktop.isWindow(0x7fffff0));
    QCOMPARE(desktop.windowText(0x7fffff0), std::wstring());
}

void TestX11Desktop::showsAndHides_data()
{
    enumeratesAndDescribesWindows_data();
}

void TestX11Desktop::showsAndHides()
{
    QFETCH(bool, withWm);
    startSession(withWm);
    if (!m_ready)
        return;
    Desktop& desktop = *m_desktop;
    const Handle w =
        m_helper->create("w", "WeChatMainWndForPC", "main", 50, 50, 300, 200, "ffffff");
    QVERIFY(m_helper->send("map", "w"));
    QTRY_VERIFY(desktop.isWindowVisible(w));
    QVERIFY(desktop.windowStyle(w) & WS_VISIBLE);
    QCOMPARE(desktop.windowStyle(w) & WS_CAPTION, WS_CAPTION);

    QVERIFY(desktop.showWindow(w, SW_HIDE)); // was visible
    QTRY_VERIFY(!desktop.isWindowVisible(w));
    QVERIFY(!(desktop.windowStyle(w) & WS_VISIBLE));
    QVERIFY(!desktop.showWindow(w, SW_HIDE)); // was not
    // Withdrawn, a window manager has let it go: it is a child of the root again.
    if (withWm)
        QTRY_VERIFY(listed(desktop, w));

    QVERIFY(!desktop.showWindow(w, SW_SHOWNORMAL));
    QTRY_VERIFY(desktop.isWindowVisible(w));
    QVERIFY(desktop.windowStyle(w) & WS_VISIBLE);

    if (withWm) {
        QVERIFY(desktop.showWindow(w, SW_SHOWMAXIMIZED));
        QTRY_VERIFY(desktop.isZoomed(w));
        QTRY_VERIFY(desktop.windowStyle(w) & WS_MAXIMIZE);
        desktop.showWindow(w, SW_RESTORE);
        QTRY_VERIFY(!desktop.isZoomed(w));
        desktop.showWindow(w, SW_MINIMIZE);
        QTRY_VERIFY(desktop.windowStyle(w) & WS_MINIMIZE);
        // Minimized is still shown, as Windows counts it.
        QVERIFY(desktop.windowStyle(w) & WS_VISIBLE);
        QVERIFY(desktop.isWindowVisible(w));
        desktop.showWindow(w, SW_RESTORE);
        QTRY_VERIFY(desktop.isWindowVisible(w));
        QTRY_VERIFY(!(desktop.windowStyle(w) & WS_MINIMIZE));
    }
}

void TestX11Desktop::embedsIntoAnotherWindow_data()
{
    enumeratesAndDescribesWindows_data();
}

void TestX11Desktop::embedsIntoAnotherWindow()
{
    QFETCH(bool, withWm);
    startSession(withWm);
    if (!m_ready)
        return;
    Desktop& desktop = *m_desktop;
    // The host plays the program's page; the guest the messenger's login window.
    const Handle host = m_helper->create("host", "Host", "host", 200, 200, 400, 300, "0000ff");
    const Handle guest =
        m_helper->create("guest", "WeChatLoginWndForPC", "login", 700, 100, 280, 400, "ff0000");
    QVERIFY(m_helper->send("map", "host"));
    QVERIFY(m_helper->send("map", "guest"));
    QTRY_VERIFY(desktop.isWindowVisible(host) && desktop.isWindowVisible(guest));
    const Rect hostRect = rectOf(desktop, host);

    // As the capture does it: hide, reparent into the host, replace the style, size it.
    desktop.showWindow(guest, SW_HIDE);
    const Handle root = desktop.setParent(guest, host);
    QVERIFY(root != 0 && root != host); // a top-level window's parent is the root
    QCOMPARE(desktop.parent(guest), host);
    QVERIFY(!listed(desktop, guest));
    QVERIFY(desktop.windowStyle(guest) & WS_CHILD);
    const std::uint32_t before = desktop.setWindowStyle(guest, WS_VISIBLE);
    QVERIFY(before & WS_CAPTION);
    QVERIFY(desktop.moveWindow(guest, 10, 20, 100, 80, true));
    QTRY_VERIFY(desktop.isWindowVisible(guest));
    const std::uint32_t style = desktop.windowStyle(guest);
    QVERIFY(style & WS_VISIBLE);
    QVERIFY(style & WS_CHILD);
    QCOMPARE(style & (WS_CAPTION | WS_THICKFRAME), 0u);
    QCOMPARE(rectOf(desktop, guest), (Rect{hostRect.left + 10, hostRect.top + 20,
                                           hostRect.left + 110, hostRect.top + 100}));
    // The window manager keeps its hands off: it stays where it was put.
    QTest::qWait(withWm ? 300 : 0);
    QCOMPARE(desktop.parent(guest), host);
    QVERIFY(desktop.isWindowVisible(guest));
    // Some managers leave WM_STATE withdrawn on a window they let go rather than delete it:
    // inside another window that does not make it a managed top-level window.
    {
        Display* dpy = XOpenDisplay(m_session->display().toLocal8Bit().constData());
        QVERIFY(dpy);
        const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
        const long withdrawn[2] = {WithdrawnState, 0};
        XChangeProperty(dpy, guest, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(withdrawn), 2);
        XSync(dpy, False);
        XCloseDisplay(dpy);
    }
    QTest::qWait(50);
    QCOMPARE(desktop.parent(guest), host);
    QVERIFY(desktop.windowStyle(guest) & WS_CHILD);

    // And back to the desktop.
    const Handle previous = desktop.setParent(guest, 0);
    QCOMPARE(previous, host);
    QCOMPARE(desktop.parent(guest), Handle(0));
    QTRY_VERIFY(listed(desktop, guest));
    QVERIFY(!(desktop.windowStyle(guest) & WS_CHILD));
    // Failures: not a window.
    QCOMPARE(desktop.setParent(0x7fffff0, host), Handle(0));
    QCOMPARE(desktop.setParent(guest, 0x7fffff0), Handle(0));
    QVERIFY(!desktop.moveWindow(0x7fffff0, 0, 0, 10, 10, true));
}

void TestX11Desktop::findsWindowsAndPoints()
{
    startSession(false);
    if (!m_ready)
        return;
    Desktop& desktop = *m_desktop;
    const Handle a = m_helper->create("a", "TrayNotifyWnd", "tray", 300, 300, 200, 200, "ffffff");
    const Handle b = m_helper->create("b", "Other", "other", 400, 400, 200, 200, "ffffff");
    QVERIFY(m_helper->send("map", "a"));
    QVERIFY(m_helper->send("map", "b"));
    QTRY_VERIFY(desktop.isWindowVisible(b));
    QCOMPARE(desktop.findWindow(L"traynotifywnd", nullptr), a); // class without case
    QCOMPARE(desktop.findWindow(nullptr, L"other"), b);
    QCOMPARE(desktop.findWindow(L"Other", L"tray"), Handle(0));
    QCOMPARE(desktop.findChildWindow(0, a, L"TrayNotifyWnd", nullptr), Handle(0));
    QCOMPARE(desktop.findWindow(L"Shell_TrayWnd", nullptr), Handle(0));

    QCOMPARE(desktop.windowFromPoint(310, 310), a);
    QCOMPARE(desktop.windowFromPoint(450, 450), b); // overlap: the one on top
    QCOMPARE(desktop.windowFromPoint(5, 5), Handle(0));
    QVERIFY(m_helper->send("raise", "a"));
    QTRY_COMPARE(desktop.windowFromPoint(450, 450), a);
    QTRY_VERIFY(position(desktop, a) < position(desktop, b));
}

void TestX11Desktop::reportsPixelsOfWindowContent()
{
    startSession(false);
    if (!m_ready)
        return;
    Desktop& desktop = *m_desktop;
    const Handle w =
        m_helper->create("w", "WeChatMainWndForPC", "main", 100, 100, 200, 150, "fa5151");
    QCOMPARE(desktop.clientPixel(w, 40, 80), CLR_INVALID); // not shown
    QVERIFY(m_helper->send("map", "w"));
    QTRY_VERIFY(desktop.isWindowVisible(w));
    QTRY_COMPARE(desktop.clientPixel(w, 40, 80), RGB(0xfa, 0x51, 0x51));
    QCOMPARE(GetRValue(desktop.clientPixel(w, 0, 0)), 0xfa);
    QCOMPARE(desktop.clientPixel(w, 200, 10), CLR_INVALID); // outside
    QCOMPARE(desktop.clientPixel(w, -1, 10), CLR_INVALID);
    QCOMPARE(desktop.clientPixel(0x7fffff0, 1, 1), CLR_INVALID);
}

void TestX11Desktop::foregroundTopMostAndFlashing_data()
{
    enumeratesAndDescribesWindows_data();
}

void TestX11Desktop::foregroundTopMostAndFlashing()
{
    QFETCH(bool, withWm);
    startSession(withWm);
    if (!m_ready)
        return;
    Desktop& desktop = *m_desktop;
    const Handle a = m_helper->create("a", "A", "a", 100, 100, 200, 200, "ffffff");
    const Handle b = m_helper->create("b", "B", "b", 150, 150, 200, 200, "ffffff");
    QVERIFY(m_helper->send("map", "a"));
    QVERIFY(m_helper->send("map", "b"));
    QTRY_VERIFY2(desktop.isWindowVisible(a) && desktop.isWindowVisible(b),
                 qPrintable(describe(desktop, a) + describe(desktop, b)));
    QTRY_VERIFY(position(desktop, b) < position(desktop, a));

    QVERIFY(desktop.setForegroundWindow(a));
    QTRY_VERIFY(position(desktop, a) < position(desktop, b));
    QTRY_COMPARE(desktop.foregroundWindow(), a);
    QVERIFY(desktop.setWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0,
                                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE));
    QTRY_VERIFY(position(desktop, b) < position(desktop, a));
    if (withWm) {
        // Kept above: bringing the other one forward does not cover it.
        desktop.setForegroundWindow(a);
        QTest::qWait(200);
        QVERIFY(position(desktop, b) < position(desktop, a));
        QVERIFY(desktop.setWindowPos(b, HWND_NOTOPMOST, 0, 0, 0, 0,
                                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE));
        desktop.setForegroundWindow(a);
        QTRY_VERIFY(position(desktop, a) < position(desktop, b));
    }

    QVERIFY(desktop.flashWindow(a, FLASHW_TRAY, 3, 0));
    // The urgency hint is what a panel shows; read it back the way a panel would.
    {
        Display* dpy = XOpenDisplay(m_session->display().toLocal8Bit().constData());
        QVERIFY(dpy);
        XWMHints* hints = XGetWMHints(dpy, a);
        QVERIFY(hints && (hints->flags & XUrgencyHint));
        XFree(hints);
        QVERIFY(desktop.flashWindow(a, FLASHW_STOP, 0, 0));
        hints = XGetWMHints(dpy, a);
        QVERIFY(hints && !(hints->flags & XUrgencyHint));
        XFree(hints);
        // The unread badge is the same hint here, held while accounts wait.
        QVERIFY(desktop.setTaskbarBadge(a, 2, L"2 个账号有未读消息"));
        hints = XGetWMHints(dpy, a);
        QVERIFY(hints && (hints->flags & XUrgencyHint));
        XFree(hints);
        QVERIFY(desktop.setTaskbarBadge(a, 0, std::wstring()));
        hints = XGetWMHints(dpy, a);
        QVERIFY(hints && !(hints->flags & XUrgencyHint));
        XFree(hints);
        XCloseDisplay(dpy);
    }
    QVERIFY(!desktop.flashWindow(0x7fffff0, FLASHW_TRAY, 1, 0));
    QVERIFY(!desktop.setTaskbarBadge(0x7fffff0, 1, L"1"));
}

void TestX11Desktop::synthesisesInput()
{
    startSession(false);
    if (!m_ready)
        return;
    Desktop& desktop = *m_desktop;
    const Handle w = m_helper->create("w", "Input", "input", 100, 100, 300, 200, "ffffff");
    QVERIFY(m_helper->send("map", "w"));
    QTRY_VERIFY(desktop.isWindowVisible(w));

    // A click 10 px into the window, as the phrase sender normalises it on a 1280 x 1024
    // screen: truncated going in, the nearest pixel coming out.
    const int ax = static_cast<int>(110.0 / 1280 * 65536);
    const int ay = static_cast<int>(110.0 / 1024 * 65536);
    QCOMPARE(desktop.sendMouseInput(ax, ay, 0,
                                    MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE),
             1u);
    QCOMPARE(desktop.sendMouseInput(ax, ay, 0,
                                    MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE),
             1u);
    QCOMPARE(m_helper->waitForInput("button"), QString("button 1 10 10"));
    int x = 0;
    int y = 0;
    QVERIFY(desktop.cursorPos(&x, &y));
    QCOMPARE(QPoint(x, y), QPoint(110, 110));

    // The click gave the window the focus (no window manager: the focus follows the pointer
    // root-wise), so Ctrl+V lands there with the control key held.
    desktop.setForegroundWindow(w);
    QCOMPARE(desktop.sendKeyboardInput(VK_LCONTROL, 0, 0), 1u);
    QCOMPARE(desktop.sendKeyboardInput('V', 0, 0), 1u);
    QCOMPARE(desktop.sendKeyboardInput('V', 0, KEYEVENTF_KEYUP), 1u);
    QCOMPARE(desktop.sendKeyboardInput(VK_LCONTROL, 0, KEYEVENTF_KEYUP), 1u);
    QCOMPARE(m_helper->waitForInput("key v"), QString("key v ctrl"));
    // A key this desktop cannot type is refused, not sent as something else.
    QCOMPARE(desktop.sendKeyboardInput(0xE7, 0, 0), 0u);
    // An empty input is one input.
    QCOMPARE(desktop.sendMouseInput(0, 0, 0, 0), 1u);
}

void TestX11Desktop::hotKeysReachTheProgramWhereverTheFocusIs()
{
    startSession(false);
    if (!m_ready)
        return;
    Desktop& desktop = *m_desktop;
    const Handle w = m_helper->create("w", "Input", "input", 100, 100, 300, 200, "ffffff");
    QVERIFY(m_helper->send("map", "w"));
    QTRY_VERIFY(desktop.isWindowVisible(w));
    QVERIFY(desktop.setForegroundWindow(w));
    QTRY_COMPARE(desktop.foregroundWindow(), w);

    g_hotKeyLog = HotKeyLog();
    QCOMPARE(desktop.registerHotKey(1, MOD_ALT, 'Q', &recordHotKey, &g_hotKeyLog), 0L);
    QCOMPARE(
        desktop.registerHotKey(2, MOD_CONTROL | MOD_SHIFT, VK_TAB, &recordHotKey, &g_hotKeyLog),
        0L);
    // The focused window of another client does not get the key; the next plain key
    // reaches it first.
    pressKeys(desktop, {0x12, 'Q'});
    QTRY_COMPARE(g_hotKeyLog.ids, std::vector<int>{1});
    pressKeys(desktop, {'W'});
    QCOMPARE(m_helper->waitForInput("key w"), QString("key w"));
    QCOMPARE(m_helper->waitForInput("key q", 0), QString());
    QVERIFY(g_hotKeyLog.onGuiThread);

    pressKeys(desktop, {VK_LCONTROL, 0x10, VK_TAB});
    QTRY_COMPARE(g_hotKeyLog.ids, (std::vector<int>{1, 2}));
    // Shift alone on Tab is not Ctrl+Shift+Tab.
    pressKeys(desktop, {0x10, VK_TAB});
    QCOMPARE(m_helper->waitForInput("key Tab"), QString("key Tab"));

    // With Caps Lock, NumLock or both on, the combination still works.
    const QString display = m_session->display();
    for (unsigned locks : {unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
        lockModifiers(display, locks, true);
        g_hotKeyLog.ids.clear();
        pressKeys(desktop, {0x12, 'Q'});
        QTRY_COMPARE(g_hotKeyLog.ids, std::vector<int>{1});
        lockModifiers(display, locks, false);
    }

    // Another program holding a combination: reported, and what was granted is given back.
    {
        X11Desktop other(display.toStdString());
        QCOMPARE(other.registerHotKey(7, MOD_ALT, 'Q', &recordHotKey, &g_hotKeyLog),
                 ERROR_HOTKEY_ALREADY_REGISTERED);
    }
    Display* holder = XOpenDisplay(display.toLocal8Bit().constData());
    QVERIFY(holder);
    const KeyCode e = XKeysymToKeycode(holder, XK_e);
    XGrabKey(holder, e, Mod1Mask | LockMask, DefaultRootWindow(holder), False, GrabModeAsync,
             GrabModeAsync);
    XSync(holder, False);
    QCOMPARE(desktop.registerHotKey(3, MOD_ALT, 'E', &recordHotKey, &g_hotKeyLog),
             ERROR_HOTKEY_ALREADY_REGISTERED);
    XUngrabKey(holder, e, Mod1Mask | LockMask, DefaultRootWindow(holder));
    XSync(holder, False);
    XCloseDisplay(holder);
    {
        X11Desktop other(display.toStdString());
        QCOMPARE(other.registerHotKey(3, MOD_ALT, 'E', &recordHotKey, &g_hotKeyLog), 0L);
        QVERIFY(other.unregisterHotKey(3));
    }

    // One combination, one id; registering an id again replaces its combination.
    QCOMPARE(desktop.registerHotKey(4, MOD_ALT, 'Q', &recordHotKey, &g_hotKeyLog),
             ERROR_HOTKEY_ALREADY_REGISTERED);
    QCOMPARE(desktop.registerHotKey(1, MOD_ALT, 'R', &recordHotKey, &g_hotKeyLog), 0L);
    g_hotKeyLog.ids.clear();
    pressKeys(desktop, {0x12, 'Q'});
    QCOMPARE(m_helper->waitForInput("key q"), QString("key q"));
    pressKeys(desktop, {0x12, 'R'});
    QTRY_COMPARE(g_hotKeyLog.ids, std::vector<int>{1});

    // Released keys reach the focused window again.
    QVERIFY(desktop.unregisterHotKey(1));
    QVERIFY(desktop.unregisterHotKey(2));
    QVERIFY(!desktop.unregisterHotKey(2));
    QCOMPARE(m_helper->waitForInput("key r", 0), QString());
    pressKeys(desktop, {0x12, 'R'});
    QCOMPARE(m_helper->waitForInput("key r"), QString("key r"));
    QCOMPARE(g_hotKeyLog.ids, std::vector<int>{1});
    // A key the backend cannot name is refused.
    QCOMPARE(desktop.registerHotKey(5, MOD_ALT, 0xE7, &recordHotKey, &g_hotKeyLog),
             ERROR_INVALID_PARAMETER);
}

void TestX11Desktop::mouseHookSeesTheDesktopsClicks()
{
    startSession(false);
    if (!m_ready)
        return;
    Desktop& desktop = *m_desktop;
    g_hookDesktop = &desktop;
    long error = -1;
    g_hook = desktop.installMouseHook(&recordHook, &error);
    QVERIFY(g_hook);
    QCOMPARE(error, ERROR_SUCCESS);
    QVERIFY(!desktop.installMouseHook(nullptr, &error));
    QCOMPARE(error, ERROR_INVALID_PARAMETER);

    // Another client moves and clicks: the hook hears it, on this thread.
    Display* other = XOpenDisplay(m_session->display().toLocal8Bit().constData());
    QVERIFY(other);
    XTestFakeMotionEvent(other, 0, 321, 234, CurrentTime);
    XTestFakeButtonEvent(other, 1, True, CurrentTime);
    XTestFakeButtonEvent(other, 1, False, CurrentTime);
    XSync(other, False);
    XCloseDisplay(other);
    QTRY_VERIFY(hookSaw(WM_LBUTTONUP, QPoint(321, 234)));
    QVERIFY(hookSaw(WM_LBUTTONDOWN, QPoint(321, 234)));
    QVERIFY(hookSaw(WM_MOUSEMOVE, QPoint(321, 234)));
    {
        std::lock_guard<std::mutex> lock(g_hookLog.mutex);
        QCOMPARE(g_hookLog.thread, QThread::currentThreadId());
    }
    // The oldest hook passes on to nothing.
    QCOMPARE(desktop.callNextHook(g_hook, HC_ACTION, WM_MOUSEMOVE, MouseHookEvent{}),
             std::intptr_t(0));

    // A newer hook is called first and passes the event on to the older one.
    static Handle s_newer = 0;
    static std::vector<int> s_order;
    const Handle older = g_hook;
    s_newer = desktop.installMouseHook(
        [](int code, std::uint32_t message, const MouseHookEvent& event) -> std::intptr_t {
            if (message == WM_RBUTTONDOWN)
                s_order.push_back(2);
            return g_hookDesktop->callNextHook(s_newer, code, message, event);
        },
        &error);
    QVERIFY(s_newer && s_newer != older);
    {
        std::lock_guard<std::mutex> lock(g_hookLog.mutex);
        g_hookLog.events.clear();
    }
    other = XOpenDisplay(m_session->display().toLocal8Bit().constData());
    QVERIFY(other);
    XTestFakeButtonEvent(other, 3, True, CurrentTime);
    XTestFakeButtonEvent(other, 3, False, CurrentTime);
    XSync(other, False);
    XCloseDisplay(other);
    QTRY_VERIFY(hookSaw(WM_RBUTTONUP, QPoint(321, 234)));
    QVERIFY(hookSaw(WM_RBUTTONDOWN, QPoint(321, 234)));
    QCOMPARE(s_order, std::vector<int>{2});

    // A thread without an event loop could never be called back.
    long threadError = 0;
    Handle fromThread = 0;
    std::thread([&] { fromThread = desktop.installMouseHook(&recordHook, &threadError); }).join();
    QCOMPARE(fromThread, Handle(0));
    QCOMPARE(threadError, 50L);
    g_hookDesktop = nullptr;
}

void TestX11Desktop::startsAndEndsProcesses()
{
    m_desktop = std::make_unique<X11Desktop>(m_session->display().toStdString());
    Desktop& desktop = *m_desktop;
    QTemporaryDir dir;
    // A messenger registered with a Windows-style path and the ".exe" the product adds.
    const QString script = dir.filePath("WeChat");
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexec sleep 60\n");
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString windowsPath = dir.path().replace('/', '\\') + "\\WeChat.exe";
    const std::uint32_t pid = desktop.createHiddenProcess(windowsPath.toStdWString());
    QVERIFY(pid);
    QVERIFY(desktop.processExists(pid));
    QVERIFY(desktop.endProcess(pid, false));
    QTRY_VERIFY(!desktop.processExists(pid)); // reaped, not a zombie
    QVERIFY(!desktop.endProcess(pid, false));
    QCOMPARE(desktop.createHiddenProcess(L""), 0u);
    QCOMPARE(desktop.createHiddenProcess(L"C:\\nowhere\\WeChat.exe"), 0u);

    // A quoted program with arguments; no shell sees the line.
    const QString out = dir.filePath("out file");
    const QString line =
        QStringLiteral("\"/bin/sh\" -c \"echo started > \\\"$0\\\"\" \"%1\"").arg(out);
    QVERIFY(desktop.startDetached(line.toStdWString()));
    QTRY_VERIFY(QFile::exists(out));
    QVERIFY(!desktop.startDetached(L"  "));
    QVERIFY(!desktop.startDetached(L"\"/no/such/program\" 1"));

    const std::uint32_t forced = desktop.createHiddenProcess(script.toStdWString());
    QVERIFY(forced);
    QVERIFY(desktop.endProcess(forced, true));
    QVERIFY(!desktop.processExists(forced));
    QVERIFY(!desktop.endProcess(static_cast<std::uint32_t>(getpid()), true));
    QVERIFY(!desktop.endProcess(0, true));
}

void TestX11Desktop::readsTheRegistryFile()
{
    m_desktop = std::make_unique<X11Desktop>(m_session->display().toStdString());
    Desktop& desktop = *m_desktop;
    const QString file = QString::fromStdString(bg::dataDirectory()) + "/registry.json";
    QCOMPARE(QString::fromStdString(m_desktop->registryFile()), file);
    QFile::remove(file);
    Handle key = 0;
    const std::wstring uninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    QCOMPARE(desktop.regOpenKey(HKEY_LOCAL_MACHINE, uninstall, KEY_READ, &key),
             ERROR_FILE_NOT_FOUND);

    auto write = [&file](const QByteArray& text) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    write(R"({"registry": [
        // the stand-in registered as the messenger
        {"root": "HKLM", "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\WeChat",
         "view": "32", "values": {"DisplayName": "微信", "InstallLocation": "/opt/standin"}}]})");
    QCOMPARE(desktop.regOpenKey(HKEY_LOCAL_MACHINE, uninstall, KEY_READ | KEY_WOW64_32KEY, &key),
             ERROR_SUCCESS);
    std::wstring name;
    QCOMPARE(desktop.regEnumKey(key, 0, &name), ERROR_SUCCESS);
    QCOMPARE(name, std::wstring(L"WeChat"));
    QCOMPARE(desktop.regEnumKey(key, 1, &name), ERROR_NO_MORE_ITEMS);
    Handle sub = 0;
    QCOMPARE(desktop.regOpenKey(HKEY_LOCAL_MACHINE, uninstall + L"\\WeChat", KEY_READ, &sub),
             ERROR_SUCCESS);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    QCOMPARE(desktop.regQueryValue(sub, L"InstallLocation", &type, &data), ERROR_SUCCESS);
    QCOMPARE(type, REG_SZ);
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(data.data())),
             QString("/opt/standin"));
    desktop.regCloseKey(sub);
    desktop.regCloseKey(key);
    Handle other = 0;
    QCOMPARE(desktop.regOpenKey(HKEY_LOCAL_MACHINE, uninstall, KEY_READ | KEY_WOW64_64KEY, &other),
             ERROR_FILE_NOT_FOUND);

    // A file with anything but the registry in it is not taken at all.
    write(R"({"registry": [], "windows": []})");
    QCOMPARE(desktop.regOpenKey(HKEY_LOCAL_MACHINE, uninstall, KEY_READ, &key),
             ERROR_FILE_NOT_FOUND);
    write("{ not json");
    QCOMPARE(desktop.regOpenKey(HKEY_LOCAL_MACHINE, uninstall, KEY_READ, &key),
             ERROR_FILE_NOT_FOUND);
}

void TestX11Desktop::identityAndSecrets()
{
    m_desktop = std::make_unique<X11Desktop>(m_session->display().toStdString());
    Desktop& desktop = *m_desktop;
    std::wstring user;
    QVERIFY(desktop.userName(&user));
    QVERIFY(!user.empty());
    std::uint32_t eax = 0;
    std::uint32_t edx = 0;
    QVERIFY(desktop.cpuidLeaf1(&eax, &edx));
    QVERIFY(eax != 0);
    std::uint16_t arch = 0;
    QVERIFY(desktop.nativeArchitecture(&arch));
    std::uint32_t serial = 0;
    QVERIFY(desktop.volumeSerialNumber(L"C:\\", &serial));
    std::uint32_t again = 0;
    QVERIFY(desktop.volumeSerialNumber(L"C:\\", &again));
    QCOMPARE(again, serial);

    std::string blob;
    QVERIFY(desktop.protectSecret("token", &blob));
    QVERIFY(blob.find("token") == std::string::npos);
    std::string plain;
    QVERIFY(desktop.unprotectSecret(blob, &plain));
    QCOMPARE(plain, std::string("token"));
    // One implementation and one key file with the simulated desktop.
    SimDesktop sim;
    plain.clear();
    QVERIFY(sim.unprotectSecret(blob, &plain));
    QCOMPARE(plain, std::string("token"));
    blob[blob.size() / 2] ^= 1;
    QVERIFY(!desktop.unprotectSecret(blob, &plain));

    std::vector<TrayButton> buttons{TrayButton{}};
    long error = 0;
    QCOMPARE(desktop.trayButtons(0x1234, &buttons, &error), TrayAccess::OpenProcessFailed);
    QVERIFY(buttons.empty());
}

POLYVANE_TEST_MAIN(TestX11Desktop)
#include "tst_x11desktop.moc"
