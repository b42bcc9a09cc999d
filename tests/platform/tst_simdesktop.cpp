#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>

#include <platform/desktop.h>
#include <platform/sim/simdesktop.h>
#include <testenv.h>

using namespace platform;

namespace {

std::vector<Handle> topLevel(Desktop& desktop)
{
    std::vector<Handle> out;
    desktop.enumWindows(
        [](Handle h, void* ctx) {
            static_cast<std::vector<Handle>*>(ctx)->push_back(h);
            return true;
        },
        &out);
    return out;
}

Handle window(SimDesktop& sim, const std::wstring& cls, Rect rect = {}, bool visible = true,
              std::uint32_t pid = 0, Handle parent = 0)
{
    SimWindowSpec spec;
    spec.className = cls;
    spec.rect = rect;
    spec.visible = visible;
    spec.pid = pid;
    spec.parent = parent;
    return sim.addWindow(spec);
}

std::vector<std::uint8_t> utf16(const char16_t* text)
{
    std::vector<std::uint8_t> out;
    for (const char16_t* p = text;; ++p) {
        out.push_back(static_cast<std::uint8_t>(*p & 0xFF));
        out.push_back(static_cast<std::uint8_t>(*p >> 8));
        if (!*p)
            break;
    }
    return out;
}

std::vector<SimEvent> eventsOf(const SimDesktop& sim, SimEvent::Kind kind)
{
    std::vector<SimEvent> out;
    for (const auto& e : sim.journal()) {
        if (e.kind == kind)
            out.push_back(e);
    }
    return out;
}

// Hook procedures are plain function pointers, so the chain test talks to them through these.
SimDesktop* g_hookSim = nullptr;
Handle g_hooks[3] = {};
QString g_calls;
int g_swallowAt = -1; // index of the hook that returns 1 without passing on
int g_dropAt = -1;    // index of the hook that returns 0 without passing on
QPoint g_cursorSeen;

std::intptr_t hookAt(int index, int code, std::uint32_t message, const MouseHookEvent& event)
{
    g_calls += QChar('A' + index);
    if (index == 2)
        g_hookSim->cursorPos(&g_cursorSeen.rx(), &g_cursorSeen.ry());
    if (index == g_swallowAt)
        return 1;
    if (index == g_dropAt)
        return 0;
    return g_hookSim->callNextHook(g_hooks[index], code, message, event);
}
std::intptr_t hookA(int c, std::uint32_t m, const MouseHookEvent& e)
{
    return hookAt(0, c, m, e);
}
std::intptr_t hookB(int c, std::uint32_t m, const MouseHookEvent& e)
{
    return hookAt(1, c, m, e);
}
std::intptr_t hookC(int c, std::uint32_t m, const MouseHookEvent& e)
{
    return hookAt(2, c, m, e);
}

} // namespace

class TestSimDesktop : public QObject
{
    Q_OBJECT

private slots:
    void zOrderAndTopLevel();
    void showCommands_data();
    void showCommands();
    void styleDrivesVisibility();
    void classNameTruncation_data();
    void classNameTruncation();
    void windowFromPointAndFind();
    void clientPixels();
    void absoluteMouseInput();
    void registryViewsAndErrors();
    void registryEnumerationAndTypes();
    void processStartHookMakesWindowsAppear();
    void toolsCommandEndsOwningProcess_data();
    void toolsCommandEndsOwningProcess();
    void hookChain();
    void hookInstallFailures();
    void hotKeysAndForeground();
    void trayScriptedFailures();
    void secretRoundTripAndKeyFile();
    void secretTamperAndForeignKey();
    void loadJsonDocumentedExample();
    void loadJsonMalformed_data();
    void loadJsonMalformed();
    void processWideDesktop();
    void concurrentEnumeration();
};

void TestSimDesktop::zOrderAndTopLevel()
{
    SimDesktop sim;
    const Handle a = window(sim, L"A");
    const Handle b = window(sim, L"B");
    const Handle c = window(sim, L"C");
    QCOMPARE(topLevel(sim), (std::vector<Handle>{c, b, a}));

    // Reparented into a: no longer top-level, but found as a's child.
    QVERIFY(sim.setParent(b, a) != 0);
    QCOMPARE(sim.parent(b), a);
    QCOMPARE(topLevel(sim), (std::vector<Handle>{c, a}));
    QCOMPARE(sim.findChildWindow(a, 0, L"b", nullptr), b);
    QCOMPARE(sim.setParent(a, b), Handle(0)); // a loop is refused

    // Back to the desktop: top-level again, on top.
    QCOMPARE(sim.setParent(b, 0), a);
    QCOMPARE(topLevel(sim), (std::vector<Handle>{b, c, a}));

    // A parent that is not simulated (the program's own page) still takes the window away.
    const Handle foreignHost = 0x7F000000;
    QVERIFY(sim.setParent(c, foreignHost) != 0);
    QCOMPARE(sim.parentOf(c), foreignHost);
    QCOMPARE(topLevel(sim), (std::vector<Handle>{b, a}));

    // Top-most windows stay above windows created later.
    QVERIFY(sim.setWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    QVERIFY(sim.isTopMost(a));
    const Handle d = window(sim, L"D");
    QCOMPARE(topLevel(sim), (std::vector<Handle>{a, d, b}));

    // Stopping the enumeration is reported.
    int seen = 0;
    QVERIFY(
        !sim.enumWindows([](Handle, void* ctx) { return ++*static_cast<int*>(ctx) < 2; }, &seen));
    QCOMPARE(seen, 2);

    // Destroying a window takes its children along.
    const Handle child = window(sim, L"Child", {}, true, 0, d);
    sim.destroyWindow(d);
    QVERIFY(!sim.isWindow(d));
    QVERIFY(!sim.isWindow(child));
    QCOMPARE(topLevel(sim), (std::vector<Handle>{a, b}));

    const auto reparents = eventsOf(sim, SimEvent::SetParent);
    QCOMPARE(reparents.size(), std::size_t(4));
    QCOMPARE(reparents[0].window, b);
    QCOMPARE(reparents[0].a, std::int64_t(a));
}

void TestSimDesktop::showCommands_data()
{
    QTest::addColumn<bool>("visibleBefore");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("visibleAfter");

    QTest::newRow("hide") << true << SW_HIDE << false;
    QTest::newRow("show") << false << SW_SHOW << true;
    QTest::newRow("shownormal") << false << SW_SHOWNORMAL << true;
    QTest::newRow("restore") << false << SW_RESTORE << true;
    QTest::newRow("shownoactivate") << false << SW_SHOWNOACTIVATE << true;
    QTest::newRow("minimize keeps it visible") << true << SW_MINIMIZE << true;
    QTest::newRow("showmaximized") << false << SW_SHOWMAXIMIZED << true;
    QTest::newRow("hide hidden") << false << SW_HIDE << false;
}

void TestSimDesktop::showCommands()
{
    QFETCH(bool, visibleBefore);
    QFETCH(int, command);
    QFETCH(bool, visibleAfter);
    SimDesktop sim;
    const Handle w = window(sim, L"W", {0, 0, 10, 10}, visibleBefore);
    QCOMPARE(sim.showWindow(w, command), visibleBefore);
    QCOMPARE(sim.isWindowVisible(w), visibleAfter);
    QCOMPARE((sim.windowStyle(w) & WS_VISIBLE) != 0, visibleAfter);
    const auto shows = eventsOf(sim, SimEvent::ShowWindow);
    QCOMPARE(shows.size(), std::size_t(1));
    QCOMPARE(shows[0].a, std::int64_t(command));
}

void TestSimDesktop::styleDrivesVisibility()
{
    SimDesktop sim;
    const Handle w = window(sim, L"W");
    QCOMPARE(sim.windowStyle(w), WS_OVERLAPPEDWINDOW | WS_VISIBLE);

    // The style is replaced as a whole: caption and frame go, visibility follows the bit.
    QCOMPARE(sim.setWindowStyle(w, WS_VISIBLE), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    QCOMPARE(sim.windowStyle(w), WS_VISIBLE);
    QVERIFY(sim.isWindowVisible(w));
    sim.setWindowStyle(w, WS_POPUP);
    QVERIFY(!sim.isWindowVisible(w));
    QCOMPARE(sim.setWindowStyle(0x1234, WS_VISIBLE), 0u);

    // A child shows only while its parent does.
    sim.setWindowStyle(w, WS_VISIBLE);
    const Handle child = window(sim, L"C", {}, true, 0, w);
    QVERIFY(sim.isWindowVisible(child));
    sim.showWindow(w, SW_HIDE);
    QVERIFY(!sim.isWindowVisible(child));

    // Maximized, minimized, restored back to maximized, then restored to normal.
    QVERIFY(!sim.showWindow(w, SW_SHOWMAXIMIZED));
    QVERIFY(sim.isZoomed(w));
    sim.showWindow(w, SW_MINIMIZE);
    QVERIFY(!sim.isZoomed(w));
    QVERIFY(sim.windowStyle(w) & WS_MINIMIZE);
    sim.showWindow(w, SW_RESTORE);
    QVERIFY(sim.isZoomed(w));
    QVERIFY(!(sim.windowStyle(w) & WS_MINIMIZE));
    sim.showWindow(w, SW_RESTORE);
    QVERIFY(!sim.isZoomed(w));

    sim.destroyWindow(w);
    QVERIFY(!sim.isWindowVisible(w));
    QVERIFY(!sim.showWindow(w, SW_SHOW));
}

void TestSimDesktop::classNameTruncation_data()
{
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");

    QTest::newRow("roomy") << 260 << 19 << "WeChatLoginWndForPC";
    QTest::newRow("exact") << 20 << 19 << "WeChatLoginWndForPC";
    QTest::newRow("one short") << 19 << 18 << "WeChatLoginWndForP";
    QTest::newRow("five") << 5 << 4 << "WeCh";
    QTest::newRow("only the NUL") << 1 << 0 << "";
    QTest::newRow("no room") << 0 << 0 << "untouched";
}

void TestSimDesktop::classNameTruncation()
{
    QFETCH(int, maxChars);
    QFETCH(int, length);
    QFETCH(QString, text);
    SimDesktop sim;
    const Handle w = window(sim, L"WeChatLoginWndForPC");
    wchar_t buffer[300];
    std::wcscpy(buffer, L"untouched");
    QCOMPARE(sim.className(w, buffer, maxChars), length);
    QCOMPARE(QString::fromWCharArray(buffer), text);
    std::wcscpy(buffer, L"untouched");
    QCOMPARE(sim.realClassName(w, buffer, maxChars), length);
    QCOMPARE(QString::fromWCharArray(buffer), text);

    wchar_t other[8] = L"x";
    QCOMPARE(sim.className(w + 0x1000, other, 8), 0);
    QCOMPARE(other[0], L'\0');
}

void TestSimDesktop::windowFromPointAndFind()
{
    SimDesktop sim;
    const Handle back = window(sim, L"Back", {0, 0, 500, 500});
    const Handle front = window(sim, L"Front", {100, 100, 200, 200});
    const Handle hiddenTop = window(sim, L"Hidden", {0, 0, 500, 500}, false);
    const Handle child = window(sim, L"Child", {10, 10, 20, 20}, true, 0, front);

    QCOMPARE(sim.windowFromPoint(50, 50), back);
    QCOMPARE(sim.windowFromPoint(100, 100), front); // edges belong to the window
    QCOMPARE(sim.windowFromPoint(200, 150), front);
    QCOMPARE(sim.windowFromPoint(115, 115), child); // 10..20 inside front's corner
    QCOMPARE(sim.windowFromPoint(600, 600), Handle(0));
    Rect r;
    QVERIFY(sim.windowRect(child, &r));
    QCOMPARE(r, (Rect{110, 110, 120, 120}));

    sim.showWindow(front, SW_HIDE);
    QCOMPARE(sim.windowFromPoint(150, 150), back);
    sim.showWindow(hiddenTop, SW_SHOW);
    QCOMPARE(sim.windowFromPoint(150, 150), hiddenTop);

    // FindWindow: top-level only, hidden windows too, class without case, title exact.
    sim.setTitle(front, L"Mosaiq");
    QCOMPARE(sim.findWindow(L"front", nullptr), front);
    QCOMPARE(sim.findWindow(nullptr, L"Mosaiq"), front);
    QCOMPARE(sim.findWindow(nullptr, L"mosaiq"), Handle(0));
    QCOMPARE(sim.findWindow(L"Child", nullptr), Handle(0));
    QCOMPARE(sim.findChildWindow(front, 0, L"Child", L""), child);
    QCOMPARE(sim.findChildWindow(front, child, L"Child", nullptr), Handle(0));
    QCOMPARE(sim.findChildWindow(0, hiddenTop, nullptr, nullptr), front);
}

void TestSimDesktop::clientPixels()
{
    SimDesktop sim;
    const Handle w = window(sim, L"WeChatMainWndForPC", {100, 100, 900, 700});
    QCOMPARE(sim.clientPixel(w, 40, 80), RGB(255, 255, 255));
    sim.setPixel(w, 40, 80, RGB(250, 81, 81));
    QCOMPARE(GetRValue(sim.clientPixel(w, 40, 80)), 250);
    QCOMPARE(sim.clientPixel(w, 800, 10), CLR_INVALID); // outside the client area
    sim.showWindow(w, SW_HIDE);
    QCOMPARE(sim.clientPixel(w, 40, 80), CLR_INVALID);
    QCOMPARE(sim.clientPixel(0x4242, 1, 1), CLR_INVALID);
}

void TestSimDesktop::absoluteMouseInput()
{
    SimDesktop sim;
    const auto abs = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    int x = 0;
    int y = 0;
    // The paste click into a center area at (130, 60) of a 1920 x 1080 screen.
    QCOMPARE(sim.sendMouseInput(4778, 4247, 0, abs | MOUSEEVENTF_LEFTDOWN), 1u);
    QVERIFY(sim.cursorPos(&x, &y));
    QCOMPARE(QPoint(x, y), QPoint(140, 70));
    sim.sendMouseInput(65535, 65535, 0, abs);
    sim.cursorPos(&x, &y);
    QCOMPARE(QPoint(x, y), QPoint(1919, 1079));
    // Without MOVE the pointer stays; a relative move adds.
    sim.sendMouseInput(0, 0, 0, MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP);
    sim.sendMouseInput(-19, -79, 0, MOUSEEVENTF_MOVE);
    sim.cursorPos(&x, &y);
    QCOMPARE(QPoint(x, y), QPoint(1900, 1000));

    sim.setScreenSize(1000, 500);
    sim.sendMouseInput(32768, 32768, 0, abs);
    sim.cursorPos(&x, &y);
    QCOMPARE(QPoint(x, y), QPoint(500, 250));

    sim.sendKeyboardInput(VK_LCONTROL, 0, KEYEVENTF_KEYUP);
    const auto mouse = eventsOf(sim, SimEvent::MouseInput);
    QCOMPARE(mouse.size(), std::size_t(5));
    QCOMPARE(mouse[0].c, std::int64_t(abs | MOUSEEVENTF_LEFTDOWN));
    const auto keys = eventsOf(sim, SimEvent::KeyInput);
    QCOMPARE(keys.size(), std::size_t(1));
    QCOMPARE(keys[0].a, std::int64_t(VK_LCONTROL));
    QCOMPARE(keys[0].b, std::int64_t(KEYEVENTF_KEYUP));
}

void TestSimDesktop::registryViewsAndErrors()
{
    SimDesktop sim;
    const std::wstring uninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    sim.setRegistryString(HKEY_LOCAL_MACHINE, uninstall + L"\\Only32", L"DisplayName", L"x",
                          KEY_WOW64_32KEY);
    sim.setRegistryString(HKEY_LOCAL_MACHINE, uninstall + L"\\Both", L"DisplayName", L"y");

    Handle key = 0;
    QCOMPARE(sim.regOpenKey(HKEY_LOCAL_MACHINE, uninstall + L"\\Only32", KEY_READ | KEY_WOW64_32KEY,
                            &key),
             ERROR_SUCCESS);
    sim.regCloseKey(key);
    QCOMPARE(sim.regOpenKey(HKEY_LOCAL_MACHINE, uninstall + L"\\Only32", KEY_READ | KEY_WOW64_64KEY,
                            &key),
             ERROR_FILE_NOT_FOUND);
    QCOMPARE(key, Handle(0));
    for (std::uint32_t view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        // Paths compare without case, as on Windows.
        QCOMPARE(sim.regOpenKey(HKEY_LOCAL_MACHINE,
                                L"SOFTWARE\\microsoft\\Windows\\CurrentVersion\\UNINSTALL\\both",
                                KEY_READ | view, &key),
                 ERROR_SUCCESS);
        sim.regCloseKey(key);
    }
    QCOMPARE(sim.regOpenKey(HKEY_CURRENT_USER, uninstall, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // Scripted failures per view, and their removal.
    sim.failRegistryOpen(HKEY_LOCAL_MACHINE, uninstall, KEY_WOW64_64KEY, ERROR_ACCESS_DENIED);
    QCOMPARE(sim.regOpenKey(HKEY_LOCAL_MACHINE, uninstall, KEY_READ | KEY_WOW64_64KEY, &key),
             ERROR_ACCESS_DENIED);
    QCOMPARE(sim.regOpenKey(HKEY_LOCAL_MACHINE, uninstall, KEY_READ | KEY_WOW64_32KEY, &key),
             ERROR_SUCCESS);
    sim.regCloseKey(key);
    sim.failRegistryOpen(HKEY_LOCAL_MACHINE, uninstall, KEY_WOW64_64KEY, ERROR_SUCCESS);
    QCOMPARE(sim.regOpenKey(HKEY_LOCAL_MACHINE, uninstall, KEY_READ | KEY_WOW64_64KEY, &key),
             ERROR_SUCCESS);

    // Closed or made-up handles.
    sim.regCloseKey(key);
    std::wstring name;
    QCOMPARE(sim.regEnumKey(key, 0, &name), ERROR_INVALID_HANDLE);
    QCOMPARE(sim.regOpenKey(0x1234, L"x", KEY_READ, &key), ERROR_INVALID_HANDLE);

    std::uint16_t arch = 0;
    QVERIFY(sim.nativeArchitecture(&arch));
    QCOMPARE(arch, PROCESSOR_ARCHITECTURE_AMD64);
    sim.setNativeArchitecture(false, 0);
    QVERIFY(!sim.nativeArchitecture(&arch));
}

void TestSimDesktop::registryEnumerationAndTypes()
{
    SimDesktop sim;
    const std::wstring base = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    sim.addRegistryKey(HKEY_LOCAL_MACHINE, base + L"\\Zeta");
    sim.setRegistryString(HKEY_LOCAL_MACHINE, base + L"\\WeChat", L"DisplayName", L"微信");
    sim.addRegistryKey(HKEY_LOCAL_MACHINE, base + L"\\Alpha");
    sim.setRegistryDword(HKEY_LOCAL_MACHINE, base + L"\\WeChat", L"EstimatedSize", 0x01020304);
    sim.setRegistryValue(HKEY_LOCAL_MACHINE, base + L"\\WeChat", L"InstallLocation", REG_EXPAND_SZ,
                         utf16(u"%ProgramFiles%"));
    sim.setRegistryString(HKEY_LOCAL_MACHINE, base + L"\\WECHAT", L"displayname", L"微信 2");

    Handle key = 0;
    QCOMPARE(sim.regOpenKey(HKEY_LOCAL_MACHINE, base, KEY_READ | KEY_WOW64_32KEY, &key),
             ERROR_SUCCESS);
    QStringList names;
    std::wstring name;
    std::uint32_t index = 0;
    long rc = ERROR_SUCCESS;
    while ((rc = sim.regEnumKey(key, index++, &name)) == ERROR_SUCCESS)
        names << QString::fromStdWString(name);
    QCOMPARE(rc, ERROR_NO_MORE_ITEMS);
    QCOMPARE(names, QStringList({"Zeta", "WeChat", "Alpha"})); // creation order

    // A subkey opened relative to the open key.
    Handle sub = 0;
    QCOMPARE(sim.regOpenKey(key, L"wechat", KEY_READ, &sub), ERROR_SUCCESS);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    QCOMPARE(sim.regQueryValue(sub, L"DisplayName", &type, &data), ERROR_SUCCESS);
    QCOMPARE(type, REG_SZ);
    QCOMPARE(data, utf16(u"微信 2")); // the later set replaced the value, names without case
    QCOMPARE(sim.regQueryValue(sub, L"EstimatedSize", &type, &data), ERROR_SUCCESS);
    QCOMPARE(type, REG_DWORD);
    QCOMPARE(data, (std::vector<std::uint8_t>{4, 3, 2, 1}));
    QCOMPARE(sim.regQueryValue(sub, L"InstallLocation", &type, &data), ERROR_SUCCESS);
    QCOMPARE(type, REG_EXPAND_SZ);
    QCOMPARE(sim.regQueryValue(sub, L"Publisher", &type, &data), ERROR_FILE_NOT_FOUND);
    QCOMPARE(sim.regEnumKey(sub, 0, &name), ERROR_NO_MORE_ITEMS);
    sim.regCloseKey(sub);
    sim.regCloseKey(key);
}

void TestSimDesktop::processStartHookMakesWindowsAppear()
{
    SimDesktop sim;
    std::uint32_t hookedPid = 0;
    std::wstring hookedExe;
    sim.setProcessStartedHook([&](std::uint32_t pid, const std::wstring& exe) {
        // The hook runs outside the desktop's lock, so it may script the new process.
        hookedPid = pid;
        hookedExe = exe;
        SimWindowSpec login;
        login.pid = pid;
        login.className = L"WeChatLoginWndForPC";
        login.rect = {820, 340, 1100, 740};
        sim.addWindow(login);
    });
    QCOMPARE(sim.createHiddenProcess(L""), 0u);
    QCOMPARE(hookedPid, 0u);

    const std::uint32_t pid =
        sim.createHiddenProcess(L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe");
    QVERIFY(pid != 0);
    QCOMPARE(hookedPid, pid);
    QCOMPARE(hookedExe, std::wstring(L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe"));
    QVERIFY(sim.processExists(pid));
    const auto windows = sim.windowsOf(pid);
    QCOMPARE(windows.size(), std::size_t(1));
    QCOMPARE(topLevel(sim).front(), windows.front());
    QCOMPARE(sim.windowProcessId(windows.front()), pid);

    const auto started = eventsOf(sim, SimEvent::ProcessStarted);
    QCOMPARE(started.size(), std::size_t(1));
    QCOMPARE(started[0].a, std::int64_t(pid));
    QCOMPARE(started[0].text, std::wstring(L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe"));

    const std::uint32_t second = sim.createHiddenProcess(L"C:\\WeChat.exe");
    QVERIFY(second != pid);
}

void TestSimDesktop::toolsCommandEndsOwningProcess_data()
{
    QTest::addColumn<QString>("pattern"); // %1 = the window handle in decimal
    QTest::addColumn<bool>("ends");

    QTest::newRow("program dir") << "\"/opt/polyvane/bin/Tools.exe\" %1" << true;
    QTest::newRow("windows path") << "\"C:\\Polyvane\\TOOLS.EXE\" %1" << true;
    QTest::newRow("linux binary") << "/opt/polyvane/bin/Tools %1" << true;
    QTest::newRow("other program") << "\"/opt/polyvane/bin/Other.exe\" %1" << false;
    QTest::newRow("not a number") << "\"/opt/polyvane/bin/Tools.exe\" 0x%1" << false;
    QTest::newRow("two arguments") << "\"/opt/polyvane/bin/Tools.exe\" %1 %1" << false;
}

void TestSimDesktop::toolsCommandEndsOwningProcess()
{
    QFETCH(QString, pattern);
    QFETCH(bool, ends);
    SimDesktop sim;
    const std::uint32_t pid = sim.addProcess(L"C:\\WeChat\\WeChat.exe");
    const std::uint32_t bystander = sim.addProcess(L"C:\\WeChat\\WeChat.exe");
    SimWindowSpec spec;
    spec.pid = pid;
    spec.className = L"WeChatMainWndForPC";
    const Handle main = sim.addWindow(spec);
    spec.pid = bystander;
    const Handle other = sim.addWindow(spec);

    const QString command = pattern.arg(static_cast<qulonglong>(main));
    QVERIFY(sim.startDetached(command.toStdWString()));
    QCOMPARE(!sim.processExists(pid), ends);
    QCOMPARE(!sim.isWindow(main), ends);
    QVERIFY(sim.isWindow(other));
    QCOMPARE(eventsOf(sim, SimEvent::CommandStarted).front().text, command.toStdWString());
    const auto ended = eventsOf(sim, SimEvent::ProcessEnded);
    QCOMPARE(ended.size(), std::size_t(ends ? 1 : 0));
    if (ends) {
        QCOMPARE(ended[0].a, std::int64_t(pid));
        QCOMPARE(ended[0].b, std::int64_t(0));
    }

    // A test's own command hook replaces the sibling.
    std::wstring seen;
    sim.setCommandHook([&seen](const std::wstring& line) { seen = line; });
    const QString again = pattern.arg(static_cast<qulonglong>(other));
    QVERIFY(sim.startDetached(again.toStdWString()));
    QCOMPARE(seen, again.toStdWString());
    QVERIFY(sim.isWindow(other));
}

void TestSimDesktop::hookChain()
{
    SimDesktop sim;
    g_hookSim = &sim;
    long error = -1;
    g_hooks[0] = sim.installMouseHook(hookA, &error);
    QCOMPARE(error, ERROR_SUCCESS);
    g_hooks[1] = sim.installMouseHook(hookB, &error);
    g_hooks[2] = sim.installMouseHook(hookC, &error);
    QVERIFY(g_hooks[0] && g_hooks[1] && g_hooks[2]);
    QVERIFY(sim.hookInstalled());

    // Newest first, each passing on: every hook once, nothing swallowed.
    g_calls.clear();
    g_swallowAt = g_dropAt = -1;
    QVERIFY(!sim.simulateMouseEvent(WM_LBUTTONDOWN, 30, 40));
    QCOMPARE(g_calls, QString("CBA"));
    QCOMPARE(g_cursorSeen, QPoint(30, 40)); // a button event happens where the pointer is

    // The middle hook swallows: the oldest never sees the event.
    g_calls.clear();
    g_swallowAt = 1;
    QVERIFY(sim.simulateMouseEvent(WM_LBUTTONUP, 30, 40));
    QCOMPARE(g_calls, QString("CB"));

    // A swallowed move leaves the pointer; a passed move moves it after the hooks ran.
    g_calls.clear();
    QVERIFY(sim.simulateMouseEvent(WM_MOUSEMOVE, 300, 400));
    QCOMPARE(g_cursorSeen, QPoint(30, 40));
    int x = 0;
    int y = 0;
    sim.cursorPos(&x, &y);
    QCOMPARE(QPoint(x, y), QPoint(30, 40));
    g_swallowAt = -1;
    QVERIFY(!sim.simulateMouseEvent(WM_MOUSEMOVE, 300, 400));
    sim.cursorPos(&x, &y);
    QCOMPARE(QPoint(x, y), QPoint(300, 400));

    // A hook that neither passes on nor swallows: the older ones still get the event once.
    g_calls.clear();
    g_dropAt = 2;
    QVERIFY(!sim.simulateMouseEvent(WM_LBUTTONDOWN, 1, 1));
    QCOMPARE(g_calls, QString("CBA"));

    // Past the oldest hook the chain answers 0.
    QCOMPARE(sim.callNextHook(g_hooks[0], HC_ACTION, WM_LBUTTONDOWN, MouseHookEvent{}),
             std::intptr_t(0));
    g_hookSim = nullptr;
}

void TestSimDesktop::hookInstallFailures()
{
    SimDesktop sim;
    sim.failHookInstall(ERROR_HOOK_NEEDS_HMOD, 2);
    long error = 0;
    QCOMPARE(sim.installMouseHook(hookA, &error), Handle(0));
    QCOMPARE(error, ERROR_HOOK_NEEDS_HMOD);
    QCOMPARE(sim.installMouseHook(hookA, &error), Handle(0));
    QVERIFY(!sim.hookInstalled());
    const Handle hook = sim.installMouseHook(hookA, &error);
    QVERIFY(hook != 0);
    QCOMPARE(error, ERROR_SUCCESS);

    const auto failed = eventsOf(sim, SimEvent::HookFailed);
    QCOMPARE(failed.size(), std::size_t(2));
    QCOMPARE(failed[1].a, std::int64_t(ERROR_HOOK_NEEDS_HMOD));
    const auto installed = eventsOf(sim, SimEvent::HookInstalled);
    QCOMPARE(installed.size(), std::size_t(1));
    QCOMPARE(installed[0].window, hook);
}

void TestSimDesktop::trayScriptedFailures()
{
    SimDesktop sim;
    const Handle toolbar = window(sim, L"ToolbarWindow32");
    TrayButton button;
    button.owner = window(sim, L"WeChatMainWndForPC");
    button.icon = 0x10041;
    button.exePath = L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe";
    button.rect = {0, 0, 24, 40};
    sim.setTrayButtons(toolbar, {button});

    sim.failTrayAccess(TrayAccess::RectBlockFailed, ERROR_NOT_ENOUGH_MEMORY, 1);
    sim.failTrayAccess(TrayAccess::OpenProcessFailed, ERROR_ACCESS_DENIED, 2);
    std::vector<TrayButton> buttons{button};
    long error = 0;
    // The open failure comes first and lasts two reads; the block failure waits its turn.
    QCOMPARE(sim.trayButtons(toolbar, &buttons, &error), TrayAccess::OpenProcessFailed);
    QCOMPARE(error, ERROR_ACCESS_DENIED);
    QVERIFY(buttons.empty());
    QCOMPARE(sim.trayButtons(toolbar, &buttons, &error), TrayAccess::OpenProcessFailed);
    QCOMPARE(sim.trayButtons(toolbar, &buttons, &error), TrayAccess::RectBlockFailed);
    QCOMPARE(error, ERROR_NOT_ENOUGH_MEMORY);
    QCOMPARE(sim.trayButtons(toolbar, &buttons, &error), TrayAccess::Ok);
    QCOMPARE(error, ERROR_SUCCESS);
    QCOMPARE(buttons.size(), std::size_t(1));
    QCOMPARE(buttons[0].owner, button.owner);
    QCOMPARE(buttons[0].icon, button.icon);
    QCOMPARE(buttons[0].exePath, button.exePath);
    QCOMPARE(buttons[0].rect, button.rect);

    QCOMPARE(sim.trayButtons(toolbar + 0x1000, &buttons, &error), TrayAccess::OpenProcessFailed);
}

void TestSimDesktop::secretRoundTripAndKeyFile()
{
    QTemporaryDir folder;
    SimDesktop sim;
    sim.setSecretKeyFolder(folder.path().toStdString());
    const std::string secret("pass\0word \xE5\xAF\x86", 13);
    std::string blob;
    QVERIFY(sim.protectSecret(secret, &blob));
    QCOMPARE(blob.size(), std::size_t(1 + 12 + secret.size() + 16));
    QVERIFY(blob.find("pass") == std::string::npos);
    std::string other;
    QVERIFY(sim.protectSecret(secret, &other));
    QVERIFY(other != blob); // a fresh nonce every time

    const QString keyPath = folder.filePath("desktop-secret.key");
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(keyPath).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QCOMPARE(st.st_size, off_t(32));

    // Another desktop of the same user and folder reads it; an empty secret works too.
    SimDesktop second;
    second.setSecretKeyFolder(folder.path().toStdString());
    std::string plain;
    QVERIFY(second.unprotectSecret(blob, &plain));
    QCOMPARE(plain, secret);
    QVERIFY(second.protectSecret(std::string(), &other));
    QVERIFY(sim.unprotectSecret(other, &plain));
    QVERIFY(plain.empty());

    // A key file that others may read protects nothing and is refused.
    QVERIFY(::chmod(QFile::encodeName(keyPath).constData(), 0644) == 0);
    QVERIFY(!sim.unprotectSecret(blob, &plain));
    QVERIFY(!sim.protectSecret(secret, &other));
}

void TestSimDesktop::secretTamperAndForeignKey()
{
    QTemporaryDir folder;
    SimDesktop sim;
    sim.setSecretKeyFolder(folder.path().toStdString());
    std::string blob;
    QVERIFY(sim.protectSecret("token-1234", &blob));
    std::string plain = "stale";
    // Version byte, nonce, ciphertext and tag are all covered.
    for (std::size_t at : {std::size_t(0), std::size_t(5), std::size_t(14), blob.size() - 1}) {
        std::string changed = blob;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        QVERIFY2(!sim.unprotectSecret(changed, &plain), qPrintable(QString::number(at)));
        QVERIFY(plain.empty());
    }
    QVERIFY(!sim.unprotectSecret(blob.substr(0, blob.size() - 1), &plain));
    QVERIFY(!sim.unprotectSecret(std::string(), &plain));

    QTemporaryDir otherFolder;
    SimDesktop stranger;
    stranger.setSecretKeyFolder(otherFolder.path().toStdString());
    QVERIFY(!stranger.unprotectSecret(blob, &plain));
    QVERIFY(sim.unprotectSecret(blob, &plain));
    QCOMPARE(plain, std::string("token-1234"));
}

void TestSimDesktop::loadJsonDocumentedExample()
{
    // The example of the format document is loaded as it stands, so the document stays true.
    QFile doc(QFINDTESTDATA("../../docs/sim-json.md"));
    QVERIFY(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    const int exampleAt = text.indexOf("## Example");
    QVERIFY(exampleAt > 0);
    const int start = text.indexOf("```json\n", exampleAt) + 8;
    const int end = text.indexOf("```", start);
    QVERIFY(start > 8 && end > start);

    SimDesktop sim;
    std::string error = "x";
    QVERIFY2(sim.loadJson(text.mid(start, end - start).toStdString(), &error), error.c_str());
    QVERIFY(error.empty());

    QCOMPARE(sim.processes(), (std::vector<std::uint32_t>{3100, 4242}));
    const Handle tray = sim.findWindow(L"Shell_TrayWnd", nullptr);
    const Handle notify = sim.findChildWindow(tray, 0, L"TrayNotifyWnd", nullptr);
    const Handle pager = sim.findChildWindow(notify, 0, L"SysPager", nullptr);
    const Handle toolbar = sim.findChildWindow(pager, 0, L"ToolbarWindow32", nullptr);
    QVERIFY(toolbar);
    Rect r;
    QVERIFY(sim.windowRect(toolbar, &r));
    QCOMPARE(r, (Rect{1700, 1040, 1820, 1080}));
    QVERIFY(!sim.isWindowVisible(sim.findWindow(L"NotifyIconOverflowWindow", nullptr)));

    // The last window of the file is on top.
    const Handle login = sim.findWindow(L"WeChatLoginWndForPC", nullptr);
    QCOMPARE(topLevel(sim).front(), login);
    QCOMPARE(sim.windowProcessId(login), 4242u);
    QCOMPARE(sim.windowText(login), std::wstring(L"微信"));
    QCOMPARE(sim.windowStyle(login), 0x94000000u);
    QCOMPARE(sim.clientPixel(login, 40, 80), RGB(0xFA, 0x51, 0x51));
    QCOMPARE(sim.windowsOf(4242).size(), std::size_t(2));

    std::vector<TrayButton> buttons;
    long code = 0;
    QCOMPARE(sim.trayButtons(toolbar, &buttons, &code), TrayAccess::Ok);
    QCOMPARE(buttons.size(), std::size_t(1));
    QCOMPARE(buttons[0].owner, login);
    QCOMPARE(buttons[0].icon, std::uintptr_t(65601));
    QCOMPARE(buttons[0].exePath, std::wstring(L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe"));

    const std::wstring uninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    Handle key = 0;
    QCOMPARE(sim.regOpenKey(HKEY_LOCAL_MACHINE, uninstall + L"\\WeChat", KEY_READ | KEY_WOW64_64KEY,
                            &key),
             ERROR_FILE_NOT_FOUND);
    QCOMPARE(sim.regOpenKey(HKEY_LOCAL_MACHINE, uninstall + L"\\WeChat", KEY_READ | KEY_WOW64_32KEY,
                            &key),
             ERROR_SUCCESS);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    QCOMPARE(sim.regQueryValue(key, L"DisplayName", &type, &data), ERROR_SUCCESS);
    QCOMPARE(type, REG_SZ);
    QCOMPARE(data, utf16(u"微信"));
    QCOMPARE(sim.regQueryValue(key, L"EstimatedSize", &type, &data), ERROR_SUCCESS);
    QCOMPARE(data, (std::vector<std::uint8_t>{0x00, 0x2C, 0x05, 0x00}));
    QCOMPARE(sim.regOpenKey(HKEY_CURRENT_USER, L"Software\\Tencent\\WeChat", KEY_READ, &key),
             ERROR_SUCCESS);

    std::wstring user;
    QVERIFY(sim.userName(&user));
    QCOMPARE(user, std::wstring(L"alice"));
    std::uint32_t serial = 0;
    QVERIFY(sim.volumeSerialNumber(L"C:\\", &serial));
    QCOMPARE(serial, 0x5A3C9E17u);
    std::uint32_t eax = 0;
    std::uint32_t edx = 0;
    QVERIFY(sim.cpuidLeaf1(&eax, &edx));
    QCOMPARE(eax, 0x000906EAu);
    QCOMPARE(edx, 0xBFEBFBFFu);
    int x = 0;
    int y = 0;
    sim.cursorPos(&x, &y);
    QCOMPARE(QPoint(x, y), QPoint(960, 540));
}

void TestSimDesktop::loadJsonMalformed_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("where");

    QTest::newRow("not json") << R"({"processes": [)"
                              << "not valid JSON";
    QTest::newRow("not an object") << "[1, 2]"
                                   << "the document";
    QTest::newRow("unknown member") << R"({"procesess": []})"
                                    << "procesess";
    QTest::newRow("forward reference")
        << R"({"windows": [{"class": "A", "owner": "b"}, {"id": "b"}]})"
        << "windows[0].owner";
    QTest::newRow("bad rect") << R"({"windows": [{"rect": [1, 2, 3]}]})"
                              << "windows[0].rect";
    QTest::newRow("bad root") << R"({"registry": [{"root": "HKXX", "path": "a"}]})"
                              << "registry[0].root";
    QTest::newRow("bad value type") << R"({"registry": [{"root": "HKLM", "path": "a",)"
                                       R"( "values": {"v": {"type": "qword", "data": 1}}}]})"
                                    << "registry[0].values.v.type";
    QTest::newRow("bad colour")
        << R"({"windows": [{"pixels": [{"x": 1, "y": 2, "color": "red"}]}]})"
        << "windows[0].pixels[0].color";
    QTest::newRow("duplicate pid") << R"({"processes": [{"pid": 7}, {"pid": 7}]})"
                                   << "processes[1].pid";
}

void TestSimDesktop::loadJsonMalformed()
{
    QFETCH(QString, json);
    QFETCH(QString, where);
    SimDesktop sim;
    // A valid process ahead of the fault must not be applied either.
    std::string error;
    QString text = json;
    if (text.startsWith(R"({"windows")") || text.startsWith(R"({"registry")"))
        text.replace(0, 1, R"({"processes": [{"pid": 99, "exe": "a.exe"}], )");
    QVERIFY(!sim.loadJson(text.toStdString(), &error));
    QVERIFY2(QString::fromStdString(error).contains(where), error.c_str());
    QVERIFY(sim.processes().empty());
    QVERIFY(topLevel(sim).empty());
}

void TestSimDesktop::processWideDesktop()
{
    // The test's environment installed a simulated desktop; installing another keeps the old
    // one usable for a thread that still holds it.
    Desktop& before = platform::desktop();
    QCOMPARE(&before, static_cast<Desktop*>(&TestEnv::instance()->desktop()));
    auto replacement = std::make_unique<SimDesktop>();
    SimDesktop* raw = replacement.get();
    platform::install(std::move(replacement));
    QCOMPARE(&platform::desktop(), static_cast<Desktop*>(raw));
    QVERIFY(!before.isWindow(0x10020));
    TestEnv::instance()->resetDesktop();

    // POLYVANE_SIM seeds the default desktop; a bad file gives an empty one.
    QTemporaryDir dir;
    QFile good(dir.filePath("good.json"));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write(R"({"processes": [{"pid": 4242, "exe": "C:\\WeChat.exe"}]})");
    good.close();
    QFile bad(dir.filePath("bad.json"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(R"({"processes": 12})");
    bad.close();

    qputenv("POLYVANE_SIM", QFile::encodeName(good.fileName()));
    auto seeded = createDefaultDesktop();
    QCOMPARE(seeded->backendName(), "sim");
    QVERIFY(seeded->processExists(4242));

    qputenv("POLYVANE_SIM", QFile::encodeName(bad.fileName()));
    qputenv("POLYVANE_DESKTOP", "x11");
    auto fallback = createDefaultDesktop();
    QCOMPARE(fallback->backendName(), "sim");
    QVERIFY(!fallback->processExists(4242));
    QVERIFY(static_cast<SimDesktop&>(*fallback).processes().empty());

    qputenv("POLYVANE_SIM", QFile::encodeName(dir.filePath("missing.json")));
    QVERIFY(static_cast<SimDesktop&>(*createDefaultDesktop()).processes().empty());
    qunsetenv("POLYVANE_SIM");
    qputenv("POLYVANE_DESKTOP", "sim");
}

void TestSimDesktop::concurrentEnumeration()
{
    SimDesktop sim;
    std::atomic<bool> stop{false};
    std::atomic<long> visits{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            struct Ctx
            {
                SimDesktop* sim;
                std::atomic<long>* visits;
            } ctx{&sim, &visits};
            while (!stop.load()) {
                sim.enumWindows(
                    [](Handle h, void* p) {
                        auto* c = static_cast<Ctx*>(p);
                        wchar_t cls[16];
                        c->sim->className(h, cls, 16);
                        c->sim->isWindowVisible(h);
                        Rect r;
                        c->sim->windowRect(h, &r);
                        c->visits->fetch_add(1);
                        return true;
                    },
                    &ctx);
                sim.windowFromPoint(5, 5);
            }
        });
    }
    std::vector<std::uint32_t> pids;
    for (int i = 0; i < 400; ++i) {
        const std::uint32_t pid = sim.addProcess(L"C:\\WeChat.exe");
        const Handle w = window(sim, L"WeChatLoginWndForPC", {0, 0, 10, 10}, true, pid);
        window(sim, L"popupshadow", {0, 0, 12, 12}, i % 2 == 0, pid, i % 3 ? 0 : w);
        sim.showWindow(w, i % 2 ? SW_HIDE : SW_SHOW);
        if (i % 2)
            sim.killProcess(pid);
        else
            sim.destroyWindow(w);
    }
    stop = true;
    for (auto& t : readers)
        t.join();
    QVERIFY(visits.load() > 0);
    QCOMPARE(sim.processes().size(), std::size_t(200));
}

void TestSimDesktop::hotKeysAndForeground()
{
    SimDesktop sim;
    std::vector<int> fired;
    const HotKeyProc record = [](int id, void* context) {
        static_cast<std::vector<int>*>(context)->push_back(id);
    };
    QCOMPARE(sim.registerHotKey(1, MOD_ALT, 'Q', record, &fired), ERROR_SUCCESS);
    // MOD_NOREPEAT and other flags do not make another combination.
    QCOMPARE(sim.registerHotKey(2, MOD_ALT | 0x4000, 'Q', record, &fired),
             ERROR_HOTKEY_ALREADY_REGISTERED);
    sim.setHotKeyTaken(MOD_CONTROL, 'U', true);
    QCOMPARE(sim.registerHotKey(2, MOD_CONTROL, 'U', record, &fired),
             ERROR_HOTKEY_ALREADY_REGISTERED);
    QCOMPARE(sim.registerHotKey(2, MOD_CONTROL, 'U', nullptr, &fired), ERROR_INVALID_PARAMETER);
    sim.setHotKeyTaken(MOD_CONTROL, 'U', false);
    QCOMPARE(sim.registerHotKey(2, MOD_CONTROL, 'U', record, &fired), ERROR_SUCCESS);
    QCOMPARE(int(sim.hotKeys().size()), 2);

    QVERIFY(sim.pressHotKey(MOD_ALT, 'Q'));
    QVERIFY(!sim.pressHotKey(MOD_ALT | MOD_SHIFT, 'Q'));
    QVERIFY(sim.pressHotKey(MOD_CONTROL, 'U'));
    QCOMPARE(fired, (std::vector<int>{1, 2}));

    // An id registered again takes its new combination; the old one is free.
    QCOMPARE(sim.registerHotKey(1, MOD_ALT, 'W', record, &fired), ERROR_SUCCESS);
    QVERIFY(!sim.pressHotKey(MOD_ALT, 'Q'));
    QVERIFY(sim.unregisterHotKey(1));
    QVERIFY(!sim.unregisterHotKey(1));
    QVERIFY(!sim.pressHotKey(MOD_ALT, 'W'));
    QCOMPARE(int(sim.hotKeys().size()), 1);

    QCOMPARE(sim.foregroundWindow(), Handle(0));
    const std::uint32_t pid = sim.addProcess(L"a.exe");
    SimWindowSpec spec;
    spec.pid = pid;
    const Handle w = sim.addWindow(spec);
    QVERIFY(sim.setForegroundWindow(w));
    QCOMPARE(sim.foregroundWindow(), w);
    // A child in front stands for its top-level; one inside an unknown window for nothing.
    spec.parent = w;
    spec.style = WS_CHILD;
    const Handle child = sim.addWindow(spec);
    QVERIFY(sim.setForegroundWindow(child));
    QCOMPARE(sim.foregroundWindow(), w);
    QVERIFY(sim.setParent(child, 0x7777770));
    QCOMPARE(sim.foregroundWindow(), Handle(0));
    QVERIFY(sim.setForegroundWindow(w));
    sim.destroyWindow(w);
    QCOMPARE(sim.foregroundWindow(), Handle(0));
}

POLYVANE_TEST_MAIN_CORE(TestSimDesktop)
#include "tst_simdesktop.moc"
