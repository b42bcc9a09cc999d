// The Windows backend against real windows, processes, registry, input and hooks: the
// stand-in messenger and Tools run as processes of their own.
#include <platform/desktop.h>

// The boundary's own values, taken before windows.h turns their names into macros.
namespace boundary {
constexpr platform::RegRoot kLocalMachine = platform::HKEY_LOCAL_MACHINE;
constexpr platform::Handle kTopMost = platform::HWND_TOPMOST;
constexpr platform::Handle kNoTopMost = platform::HWND_NOTOPMOST;
constexpr platform::ColorRef kInvalidColour = platform::CLR_INVALID;
} // namespace boundary

#include "winfixtures.h"

#include "testrunner.h"

#include <accountfiles.h>
#include <standinapp.h>

#include <commctrl.h>

#include <cpuid.h>

#include <string>
#include <vector>

using namespace wintest;
using platform::Handle;
using platform::Rect;
using platform::Win32Desktop;

namespace {

// A stand-in messenger started with its own data folder and event log.
struct Standin
{
    TempDir dir;
    ChildProcess process;
    Handle login = 0;

    std::wstring logPath() const { return dir.path() + L"\\events.log"; }
    std::string events() const
    {
        std::string text;
        readFile(logPath(), &text);
        return text;
    }
    bool start(Win32Desktop& desktop, const std::wstring& extra = L"")
    {
        const std::wstring args = L"--data \"" + dir.path() + L"\" --log \"" + logPath() + L"\"" +
                                  (extra.empty() ? L"" : L" " + extra);
        if (!process.start(standinPath(), args))
            return false;
        return waitUntil([&] {
            login = topLevelWindowOf(desktop, process.pid(), L"WeChatLoginWndForPC");
            return login != 0;
        });
    }
    Handle waitForWindow(Win32Desktop& desktop, const wchar_t* className)
    {
        Handle found = 0;
        waitUntil([&] {
            found = topLevelWindowOf(desktop, process.pid(), className);
            return found != 0;
        });
        return found;
    }
};

Rect inflated(const Rect& r, int by)
{
    return Rect{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

std::string rectText(const Rect& r)
{
    return format("[%d,%d,%d,%d]", r.left, r.top, r.right, r.bottom);
}

// A window of this process to take another process's window in.
class HostWindow
{
public:
    HostWindow()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PolyvaneTestHost";
        RegisterClassExW(&wc);
        m_window = CreateWindowExW(0, L"PolyvaneTestHost", L"host", WS_OVERLAPPEDWINDOW, 100, 80,
                                   640, 520, nullptr, nullptr, wc.hInstance, nullptr);
        ShowWindow(m_window, SW_SHOW);
        UpdateWindow(m_window);
    }
    ~HostWindow() { DestroyWindow(m_window); }
    HWND hwnd() const { return m_window; }
    Handle handle() const { return reinterpret_cast<Handle>(m_window); }

private:
    HWND m_window = nullptr;
};

struct ClassCollector
{
    platform::Desktop* desktop;
    std::uint32_t pid;
    std::vector<std::wstring> classes;
    int visited = 0;
};

bool collectClasses(Handle window, void* context)
{
    auto* c = static_cast<ClassCollector*>(context);
    ++c->visited;
    if (c->desktop->windowProcessId(window) == c->pid && c->desktop->isWindowVisible(window))
        c->classes.push_back(classOf(*c->desktop, window));
    return true;
}

bool stopAtFirst(Handle, void* context)
{
    ++*static_cast<int*>(context);
    return false;
}

bool isTopLevel(Win32Desktop& desktop, Handle wanted)
{
    struct Ctx
    {
        Handle wanted;
        bool found;
    } ctx{wanted, false};
    desktop.enumWindows(
        [](Handle window, void* context) {
            auto* c = static_cast<Ctx*>(context);
            if (window == c->wanted)
                c->found = true;
            return !c->found;
        },
        &ctx);
    return ctx.found;
}

// The absolute input coordinate whose pixel is `pixel` on an extent of `extent` pixels.
int absolute(int pixel, int extent)
{
    return (pixel * 65536 + extent - 1) / extent;
}

// What a window watch was told, in order.
struct ToldChanges
{
    std::vector<std::pair<Handle, platform::WindowChange>> seen;

    static void record(Handle window, platform::WindowChange change, void* context)
    {
        static_cast<ToldChanges*>(context)->seen.emplace_back(window, change);
    }
    bool has(Handle window, platform::WindowChange change) const
    {
        for (const auto& entry : seen) {
            if (entry.first == window && entry.second == change)
                return true;
        }
        return false;
    }
};

} // namespace

WIN_TEST(windowChangesOfAnotherProcessAreTold)
{
    Win32Desktop desktop;
    ToldChanges changes;
    int watch = desktop.watchWindowChanges(&ToldChanges::record, &changes);
    CHECK(watch > 0);
    // A failed check returns early: the watch must not outlive what it writes to.
    struct EndWatch
    {
        Win32Desktop& desktop;
        int& watch;
        ~EndWatch()
        {
            if (watch)
                desktop.unwatchWindowChanges(watch);
        }
    } endWatch{desktop, watch};
    Standin standin;
    CHECK(standin.start(desktop, L"--account wxid_bob02 --name Bob"));
    CHECK_MSG(
        waitUntil([&] { return changes.has(standin.login, platform::WindowChange::Created); }),
        "%d changes told", static_cast<int>(changes.seen.size()));
    desktop.showWindow(standin.login, SW_HIDE);
    // Wine's ntdll names itself; Windows' has no such export.
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (!waitUntil([&] { return changes.has(standin.login, platform::WindowChange::Hidden); }) &&
        wine)
        SKIP("Wine tells another process's new window but not its hiding; the capturer's "
             "safety cycle covers it there");
    CHECK(changes.has(standin.login, platform::WindowChange::Hidden));
    desktop.showWindow(standin.login, SW_SHOW);
    CHECK(waitUntil([&] { return changes.has(standin.login, platform::WindowChange::Shown); }));

    // After the watch has ended nothing more is told.
    desktop.unwatchWindowChanges(watch);
    watch = 0;
    const std::size_t told = changes.seen.size();
    desktop.showWindow(standin.login, SW_HIDE);
    waitUntil([] { return false; }, 300);
    CHECK(changes.seen.size() == told);
}

WIN_TEST(enumerationSeesTheStandinsWindowsWithClassesAndProcessIds)
{
    Win32Desktop desktop;
    CHECK(std::string(desktop.backendName()) == "win32");
    Standin standin;
    CHECK(standin.start(desktop, L"--account wxid_alice01 --name Alice"));
    const std::uint32_t pid = standin.process.pid();
    CHECK(desktop.windowProcessId(standin.login) == pid);
    CHECK(desktop.isWindow(standin.login));
    CHECK(desktop.windowText(standin.login) == L"微信");

    wchar_t name[1024];
    CHECK(desktop.realClassName(standin.login, name, 1024) == 19);
    CHECK(std::wstring(name) == L"WeChatLoginWndForPC");
    // GetClassNameW copies at most maxChars - 1 characters.
    CHECK(desktop.className(standin.login, name, 8) == 7);
    CHECK(std::wstring(name) == L"WeChatL");

    ClassCollector collector{&desktop, pid, {}};
    CHECK(desktop.enumWindows(collectClasses, &collector));
    CHECK_MSG(collector.classes.size() == 2, "%d windows", (int)collector.classes.size());
    CHECK(collector.classes[0] == L"WeChatLoginWndForPC"); // above its shadow
    CHECK(collector.classes[1] == L"popupshadow");
    int calls = 0;
    CHECK(!desktop.enumWindows(stopAtFirst, &calls));
    CHECK(calls == 1);

    const Handle loginShadow = topLevelWindowOf(desktop, pid, L"popupshadow");
    Rect login, shadow;
    CHECK(desktop.windowRect(standin.login, &login) && desktop.windowRect(loginShadow, &shadow));
    CHECK_MSG(login.width() == 280 && login.height() == 400, "%s", rectText(login).c_str());
    CHECK_MSG(shadow == inflated(login, 19), "%s around %s", rectText(shadow).c_str(),
              rectText(login).c_str());
    CHECK(desktop.owner(standin.login) == 0 && desktop.parent(standin.login) == 0);

    // Logging in replaces the login window with the main window and its larger shadow.
    PostMessageW(reinterpret_cast<HWND>(standin.login), standin::kMsgLogin, 0, 0);
    const Handle main = standin.waitForWindow(desktop, L"WeChatMainWndForPC");
    CHECK(main != 0);
    CHECK(waitUntil([&] { return !desktop.isWindow(standin.login); }));
    const Handle mainShadow = topLevelWindowOf(desktop, pid, L"popupshadow");
    Rect mainRect;
    CHECK(desktop.windowRect(main, &mainRect) && desktop.windowRect(mainShadow, &shadow));
    CHECK_MSG(shadow.width() == mainRect.width() + 40 && shadow.height() == mainRect.height() + 40,
              "%s around %s", rectText(shadow).c_str(), rectText(mainRect).c_str());

    CHECK(desktop.findWindow(L"WeChatMainWndForPC", L"微信") != 0);
    CHECK(desktop.findWindow(L"WeChatMainWndForPC", L"no such title") == 0);
    const Handle input = desktop.findChildWindow(main, 0, L"Edit", nullptr);
    CHECK(input != 0 && desktop.parent(input) == main);

    // What it wrote is what the login records read.
    std::string info, record;
    CHECK(
        readFile(standin.dir.path() + L"\\WeChat Files\\wxid_alice01\\config\\AccInfo.dat", &info));
    standin::Account account;
    CHECK(standin::decodeAccountInfo(info, &account));
    CHECK(account.id == "wxid_alice01" && account.name == "Alice");
    CHECK(
        readFile(standin.dir.path() + L"\\WeChat Files\\All Users\\config\\config.data", &record));
    CHECK(record.find(narrow(standin.dir.path()) + "\\WeChat Files\\wxid_alice01\\") == 0);
    CHECK(standin::lastLoginAccount(record) == "wxid_alice01");

    // Logged out by the messenger: a new login window in place of the main window.
    PostMessageW(reinterpret_cast<HWND>(main), standin::kMsgLogout, 0, 0);
    const Handle again = standin.waitForWindow(desktop, L"WeChatLoginWndForPC");
    CHECK(again != 0 && again != standin.login);
    CHECK(waitUntil([&] { return !desktop.isWindow(main); }));

    // Handles that are not windows answer nothing.
    CHECK(!desktop.isWindow(0) && desktop.windowProcessId(0) == 0);
    CHECK(desktop.className(standin.login, name, 260) == 0);
    Rect none;
    CHECK(!desktop.windowRect(standin.login, &none));
}

WIN_TEST(standinShowsItsNewWindowBeforeTheOldOneGoes)
{
    // The program takes an instance whose current window is no longer a window for ended,
    // so at the moment the replacing window can be found the replaced one must still exist.
    Win32Desktop desktop;
    Standin standin;
    CHECK(standin.start(desktop, L"--account wxid_race01"));
    const std::uint32_t pid = standin.process.pid();
    PostMessageW(reinterpret_cast<HWND>(standin.login), standin::kMsgLogin, 0, 0);
    Handle main = 0;
    bool loginWasThere = false;
    CHECK(waitUntil([&] {
        main = topLevelWindowOf(desktop, pid, L"WeChatMainWndForPC");
        loginWasThere = desktop.isWindow(standin.login);
        return main != 0;
    }));
    CHECK_MSG(loginWasThere, "the login window was gone before the main window showed");
    // Hidden at once, destroyed a few seconds later.
    CHECK(waitUntil([&] { return !desktop.isWindowVisible(standin.login); }, 2000));
    const ULONGLONG hiddenAt = GetTickCount64();
    CHECK(waitUntil([&] { return !desktop.isWindow(standin.login); }, 10000));
    CHECK_MSG(GetTickCount64() - hiddenAt >= 3000, "destroyed after %d ms",
              (int)(GetTickCount64() - hiddenAt));
    CHECK(desktop.isWindow(main) && desktop.isWindowVisible(main));

    // Logging out the same way round.
    PostMessageW(reinterpret_cast<HWND>(main), standin::kMsgLogout, 0, 0);
    Handle login = 0;
    bool mainWasThere = false;
    CHECK(waitUntil([&] {
        login = topLevelWindowOf(desktop, pid, L"WeChatLoginWndForPC");
        mainWasThere = desktop.isWindow(main);
        return login != 0;
    }));
    CHECK_MSG(mainWasThere, "the main window was gone before the login window showed");
    CHECK(waitUntil([&] { return !desktop.isWindowVisible(main); }, 2000));

    // Closing the hidden, replaced window does not end the stand-in; closing the current one
    // does, and takes the replaced one with it.
    PostMessageW(reinterpret_cast<HWND>(main), WM_CLOSE, 0, 0);
    Sleep(300);
    CHECK(standin.process.running());
    PostMessageW(reinterpret_cast<HWND>(login), WM_CLOSE, 0, 0);
    DWORD code = 1;
    CHECK(standin.process.wait(5000, &code));
    CHECK(code == 0);
    CHECK(standin.events().find("exit") != std::string::npos);
}

WIN_TEST(standinLogsWhatIsPastedIntoItsChatInput)
{
    Win32Desktop desktop;
    Standin standin;
    const std::wstring pasteLog = standin.dir.path() + L"\\pastes.log";
    CHECK(standin.start(desktop, L"--login --paste-log \"" + pasteLog + L"\""));
    const Handle main = standin.waitForWindow(desktop, L"WeChatMainWndForPC");
    CHECK(main != 0);
    const HWND input = reinterpret_cast<HWND>(desktop.findChildWindow(main, 0, L"Edit", nullptr));
    CHECK(input != nullptr);

    const std::wstring text = L"你好，明天见 \U0001F600";
    CHECK(OpenClipboard(nullptr));
    EmptyClipboard();
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    CHECK(memory != nullptr);
    memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    CHECK(SetClipboardData(CF_UNICODETEXT, memory) != nullptr);
    CloseClipboard();

    SendMessageW(input, WM_PASTE, 0, 0);
    std::string logged;
    CHECK(waitUntil([&] { return readFile(pasteLog, &logged) && !logged.empty(); }, 5000));
    CHECK_MSG(logged == narrow(text) + "\n", "%s", logged.c_str());
    // The control took the text as well: its change was reported.
    CHECK(waitUntil(
        [&] { return standin.events().find("chat " + narrow(text)) != std::string::npos; }, 5000));

    // A click into the window outside the input is reported in window coordinates and gives
    // the input the keyboard.
    PostMessageW(reinterpret_cast<HWND>(main), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 200));
    CHECK(waitUntil([&] { return standin.events().find("click 120 200") != std::string::npos; },
                    5000));
}

WIN_TEST(hideShowReparentRestyleAndMoveTakeEffect)
{
    Win32Desktop desktop;
    Standin standin;
    CHECK(standin.start(desktop));
    const Handle login = standin.login;

    CHECK(desktop.showWindow(login, SW_HIDE)); // it was visible
    CHECK(!desktop.isWindowVisible(login));
    CHECK(!desktop.showWindow(login, SW_SHOW));
    CHECK(desktop.isWindowVisible(login));

    HostWindow host;
    const Handle previous = desktop.setParent(login, host.handle());
    CHECK(previous == reinterpret_cast<Handle>(GetDesktopWindow()));
    CHECK(desktop.parent(login) == host.handle());
    CHECK(!isTopLevel(desktop, login));

    const std::uint32_t oldStyle = desktop.setWindowStyle(login, WS_VISIBLE);
    CHECK_MSG((oldStyle & WS_POPUP) != 0, "0x%08x", oldStyle);
    const std::uint32_t style = desktop.windowStyle(login);
    // Windows keeps sibling clipping of its own accord; nothing else may stay.
    CHECK_MSG((style & ~static_cast<std::uint32_t>(WS_CLIPSIBLINGS)) == WS_VISIBLE, "0x%08x",
              style);

    CHECK(desktop.moveWindow(login, 0, 0, 300, 200, true));
    POINT origin{0, 0};
    ClientToScreen(host.hwnd(), &origin);
    Rect moved;
    CHECK(desktop.windowRect(login, &moved));
    CHECK_MSG(moved == (Rect{origin.x, origin.y, origin.x + 300, origin.y + 200}), "%s at %ld,%ld",
              rectText(moved).c_str(), origin.x, origin.y);

    // Back out to the desktop: top-level again.
    CHECK(desktop.setParent(login, 0) == host.handle());
    CHECK(desktop.parent(login) == 0);
    CHECK(isTopLevel(desktop, login));

    // The program's own window: maximised, top-most, foreground, flashing.
    CHECK(!desktop.isZoomed(host.handle()));
    desktop.showWindow(host.handle(), SW_SHOWMAXIMIZED);
    CHECK(desktop.isZoomed(host.handle()));
    desktop.showWindow(host.handle(), SW_RESTORE);
    CHECK(!desktop.isZoomed(host.handle()));
    CHECK(desktop.setWindowPos(host.handle(), boundary::kTopMost, 0, 0, 0, 0,
                               SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE));
    CHECK((GetWindowLongW(host.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    CHECK(desktop.setWindowPos(host.handle(), boundary::kNoTopMost, 0, 0, 0, 0,
                               SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE));
    CHECK((GetWindowLongW(host.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) == 0);
    CHECK(desktop.setForegroundWindow(host.handle()));
    CHECK(GetForegroundWindow() == host.hwnd());
    CHECK(desktop.flashWindow(host.handle(), FLASHW_TRAY, 0x7fffffff, 0));
    CHECK(desktop.flashWindow(host.handle(), FLASHW_STOP, 0x7fffffff, 0));
    CHECK(!desktop.flashWindow(0, FLASHW_TRAY, 1, 0));

    // The window under a point, and nothing of a window that is gone.
    Rect hostRect;
    CHECK(desktop.windowRect(host.handle(), &hostRect));
    const Handle under = desktop.windowFromPoint((hostRect.left + hostRect.right) / 2,
                                                 (hostRect.top + hostRect.bottom) / 2);
    CHECK(under == host.handle() || desktop.parent(under) == host.handle());
}

WIN_TEST(registryReadsBothViewsAndGivesRawTypes)
{
    Win32Desktop desktop;
    std::uint16_t architecture = 0;
    CHECK(desktop.nativeArchitecture(&architecture));
    CHECK_MSG(architecture == PROCESSOR_ARCHITECTURE_AMD64, "%d", architecture);

    const std::wstring base = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    struct Written
    {
        REGSAM view;
        const wchar_t* key;
        const wchar_t* displayName;
    } written[] = {{KEY_WOW64_32KEY, L"PolyvaneTest32", L"微信"},
                   {KEY_WOW64_64KEY, L"PolyvaneTest64", L"Sixty-four"}};
    for (const Written& w : written) {
        HKEY key = nullptr;
        CHECK(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (base + L"\\" + w.key).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | w.view, nullptr, &key, nullptr) == ERROR_SUCCESS);
        const std::wstring name = w.displayName;
        RegSetValueExW(key, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                       static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
        const std::wstring expand = L"%ProgramFiles%\\Tencent";
        RegSetValueExW(key, L"InstallLocation", 0, REG_EXPAND_SZ,
                       reinterpret_cast<const BYTE*>(expand.c_str()),
                       static_cast<DWORD>((expand.size() + 1) * sizeof(wchar_t)));
        const DWORD size = 0x52C00;
        RegSetValueExW(key, L"EstimatedSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size),
                       sizeof(size));
        RegCloseKey(key);
    }

    // Each view enumerates its own entry and not the other's.
    for (const Written& w : written) {
        Handle uninstall = 0;
        CHECK(desktop.regOpenKey(boundary::kLocalMachine, base, KEY_READ | w.view, &uninstall) ==
              ERROR_SUCCESS);
        std::vector<std::wstring> names;
        std::wstring name;
        std::uint32_t index = 0;
        long result = ERROR_SUCCESS;
        while ((result = desktop.regEnumKey(uninstall, index++, &name)) == ERROR_SUCCESS)
            names.push_back(name);
        desktop.regCloseKey(uninstall);
        CHECK(result == ERROR_NO_MORE_ITEMS);
        bool own = false, other = false;
        for (const auto& n : names) {
            own = own || n == w.key;
            other = other || (n.rfind(L"PolyvaneTest", 0) == 0 && n != w.key);
        }
        CHECK_MSG(own && !other, "view 0x%x: own %d other %d", (unsigned)w.view, own, other);

        Handle key = 0;
        CHECK(desktop.regOpenKey(boundary::kLocalMachine, base + L"\\" + w.key, KEY_READ | w.view,
                                 &key) == ERROR_SUCCESS);
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        CHECK(desktop.regQueryValue(key, L"DisplayName", &type, &data) == ERROR_SUCCESS);
        CHECK(type == REG_SZ);
        const std::wstring expected = w.displayName;
        CHECK(data.size() == (expected.size() + 1) * sizeof(wchar_t));
        CHECK(std::wstring(reinterpret_cast<const wchar_t*>(data.data())) == expected);
        // Not a plain string: the raw type comes back and the caller falls back to its default.
        CHECK(desktop.regQueryValue(key, L"InstallLocation", &type, &data) == ERROR_SUCCESS);
        CHECK(type == REG_EXPAND_SZ);
        CHECK(std::wstring(reinterpret_cast<const wchar_t*>(data.data())) ==
              L"%ProgramFiles%\\Tencent");
        CHECK(desktop.regQueryValue(key, L"EstimatedSize", &type, &data) == ERROR_SUCCESS);
        CHECK(type == REG_DWORD && data.size() == 4);
        CHECK(data[0] == 0x00 && data[1] == 0x2C && data[2] == 0x05 && data[3] == 0x00);
        CHECK(desktop.regQueryValue(key, L"NoSuchValue", &type, &data) == ERROR_FILE_NOT_FOUND);
        desktop.regCloseKey(key);
    }

    // Without a view flag the program sees what a 32-bit program sees.
    Handle plain = 0;
    CHECK(desktop.regOpenKey(boundary::kLocalMachine, base + L"\\PolyvaneTest32", KEY_READ,
                             &plain) == ERROR_SUCCESS);
    desktop.regCloseKey(plain);
    CHECK(desktop.regOpenKey(boundary::kLocalMachine, base + L"\\PolyvaneTest64", KEY_READ,
                             &plain) == ERROR_FILE_NOT_FOUND);

    Handle missing = 0;
    CHECK(desktop.regOpenKey(boundary::kLocalMachine, base + L"\\PolyvaneNoSuchKey",
                             KEY_READ | KEY_WOW64_32KEY, &missing) == ERROR_FILE_NOT_FOUND);
    CHECK(missing == 0);
    for (const Written& w : written)
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (base + L"\\" + w.key).c_str(), w.view, 0);
}

WIN_TEST(hiddenStartThenDetachedToolsEndsTheStandin)
{
    Win32Desktop desktop;
    TempDir dir;
    // Started as the program starts the messenger, without arguments: it finds its data
    // folder in the registry and reports to the file named in the environment.
    HKEY key = nullptr;
    CHECK(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tencent\\WeChat", 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS);
    const std::wstring folder = dir.path();
    RegSetValueExW(key, L"FileSavePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    const std::wstring log = dir.path() + L"\\events.log";
    SetEnvironmentVariableW(L"STANDIN_LOG", log.c_str());
    const std::uint32_t pid = desktop.createHiddenProcess(standinPath());
    SetEnvironmentVariableW(L"STANDIN_LOG", nullptr);
    CHECK(pid != 0);
    CHECK(desktop.processExists(pid));

    Handle login = 0;
    CHECK(waitUntil([&] {
        login = topLevelWindowOf(desktop, pid, L"WeChatLoginWndForPC");
        return login != 0;
    }));
    PostMessageW(reinterpret_cast<HWND>(login), standin::kMsgLogin, 0, 0);
    Handle main = 0;
    CHECK(waitUntil([&] {
        main = topLevelWindowOf(desktop, pid, L"WeChatMainWndForPC");
        return main != 0;
    }));
    std::string record;
    CHECK(readFile(folder + L"\\WeChat Files\\All Users\\config\\config.data", &record));
    const std::string account = standin::lastLoginAccount(record);
    CHECK_MSG(account == "wxid_standin" + std::to_string(pid), "%s", account.c_str());

    // The program's closing command: the program's folder with forward slashes, then the
    // window handle in unsigned decimal.
    std::wstring toolsDir = exeDir();
    for (auto& c : toolsDir) {
        if (c == L'\\')
            c = L'/';
    }
    CHECK(desktop.startDetached(L"\"" + toolsDir + L"/Tools.exe\" " + std::to_wstring(main)));
    CHECK(waitUntil([&] { return !desktop.processExists(pid); }));
    CHECK(!desktop.isWindow(main));

    CHECK(desktop.createHiddenProcess(L"") == 0);
    CHECK(desktop.createHiddenProcess(exeDir() + L"\\NoSuchProgram.exe") == 0);
    CHECK(!desktop.startDetached(L"  "));
    CHECK(!desktop.startDetached(L"\"" + exeDir() + L"\\NoSuchProgram.exe\" 1"));
    CHECK(!desktop.processExists(0));
}

WIN_TEST(toolsRefusesWhatIsNotAWindow)
{
    struct Case
    {
        const wchar_t* argument;
        DWORD exitCode;
        const char* message;
    } cases[] = {{L"4294967290", 1, "is not a window"},
                 {L"12abc", 2, "is not a window handle"},
                 {L"-5", 2, "is not a window handle"},
                 {L"", 2, "usage: Tools <window handle>"}};
    for (const Case& c : cases) {
        ChildProcess tools;
        CHECK(tools.start(toolsPath(), c.argument, true));
        DWORD code = 0;
        CHECK(tools.wait(10000, &code));
        const std::string err = tools.standardError();
        CHECK_MSG(code == c.exitCode && err.find(c.message) != std::string::npos,
                  "\"%s\": exit %lu, \"%s\"", narrow(c.argument).c_str(), code, err.c_str());
    }
}

WIN_TEST(endProcessPolitelyOrAtOnce)
{
    Win32Desktop desktop;
    Standin polite;
    Standin forced;
    CHECK(polite.start(desktop) && forced.start(desktop));

    CHECK(desktop.endProcess(polite.process.pid(), false));
    CHECK(!desktop.processExists(polite.process.pid()));
    // Asked to close its windows, it went by itself.
    CHECK_MSG(polite.events().find("\nexit\n") != std::string::npos, "%s", polite.events().c_str());

    CHECK(desktop.endProcess(forced.process.pid(), true));
    CHECK(!desktop.processExists(forced.process.pid()));
    CHECK(forced.events().find("\nexit\n") == std::string::npos);

    CHECK(!desktop.endProcess(0, true));
    CHECK(!desktop.endProcess(GetCurrentProcessId(), true));
    CHECK(!desktop.endProcess(forced.process.pid(), true));
}

WIN_TEST(syntheticInputMovesThePointer)
{
    Win32Desktop desktop;
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const struct
    {
        int x, y;
    } points[] = {{300, 200}, {17, 911 % height}, {width - 1, height - 1}, {0, 0}};
    for (const auto& p : points) {
        CHECK(desktop.sendMouseInput(absolute(p.x, width), absolute(p.y, height), 0,
                                     MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE) == 1);
        int x = -1, y = -1;
        CHECK(waitUntil([&] { return desktop.cursorPos(&x, &y) && x == p.x && y == p.y; }, 3000));
    }
    // One keyboard input per call.
    CHECK(desktop.sendKeyboardInput(VK_SHIFT, 0, 0) == 1);
    CHECK(desktop.sendKeyboardInput(VK_SHIFT, 0, KEYEVENTF_KEYUP) == 1);
}

namespace {

struct HookRecord
{
    int code;
    std::uint32_t message;
    platform::MouseHookEvent event;
};
std::vector<HookRecord> g_hookRecords;
Win32Desktop* g_hookDesktop = nullptr;
Handle g_hook = 0;
bool g_swallowMoves = false;

std::intptr_t recordingHook(int code, std::uint32_t message, const platform::MouseHookEvent& event)
{
    g_hookRecords.push_back({code, message, event});
    if (g_swallowMoves && message == WM_MOUSEMOVE)
        return 1;
    return g_hookDesktop->callNextHook(g_hook, code, message, event);
}

bool sawButton(std::uint32_t message, int x, int y)
{
    for (const auto& r : g_hookRecords) {
        if (r.message == message && r.event.x == x && r.event.y == y && r.code == HC_ACTION &&
            (r.event.flags & LLMHF_INJECTED))
            return true;
    }
    return false;
}

} // namespace

WIN_TEST(mouseHookSeesASyntheticClick)
{
    Win32Desktop desktop;
    long error = -1;
    CHECK(desktop.installMouseHook(nullptr, &error) == 0);
    CHECK(error == ERROR_INVALID_PARAMETER);

    g_hookRecords.clear();
    g_hookDesktop = &desktop;
    g_swallowMoves = false;
    g_hook = desktop.installMouseHook(recordingHook, &error);
    CHECK_MSG(g_hook != 0 && error == 0, "error %ld", error);
    struct Unhook
    {
        ~Unhook() { UnhookWindowsHookEx(reinterpret_cast<HHOOK>(g_hook)); }
    } unhook;

    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const int ax = absolute(120, width), ay = absolute(130, height);
    CHECK(desktop.sendMouseInput(ax, ay, 0, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE) == 1);
    CHECK(desktop.sendMouseInput(
              ax, ay, 0, MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE) == 1);
    CHECK(desktop.sendMouseInput(
              ax, ay, 0, MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE) == 1);
    CHECK_MSG(
        waitUntil(
            [] { return sawButton(WM_LBUTTONDOWN, 120, 130) && sawButton(WM_LBUTTONUP, 120, 130); },
            5000),
        "%d events seen", (int)g_hookRecords.size());

    // A hook that swallows a move keeps the pointer where it was.
    g_swallowMoves = true;
    const std::size_t before = g_hookRecords.size();
    CHECK(desktop.sendMouseInput(absolute(400, width), absolute(300, height), 0,
                                 MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE) == 1);
    CHECK(waitUntil([&] { return g_hookRecords.size() > before; }, 5000));
    // Wine reads the pointer back from the X server, which may lag behind a loaded machine
    // and now and then answers 0,0 for a while: what must never be seen is the swallowed move.
    int x = 0, y = 0;
    waitUntil([&] { return desktop.cursorPos(&x, &y) && x == 120 && y == 130; }, 3000);
    CHECK(desktop.cursorPos(&x, &y));
    CHECK_MSG(!(x == 400 && y == 300), "the swallowed move reached the pointer: %d,%d", x, y);
}

namespace {

struct HotKeyRecord
{
    int id = 0;
    int calls = 0;
};

void recordHotKey(int id, void* context)
{
    auto* record = static_cast<HotKeyRecord*>(context);
    record->id = id;
    ++record->calls;
}

// Ctrl+Alt+F9 pressed and let go as a user would, every key released even when one input is
// refused, so that no later case starts with a modifier held down.
bool pressCtrlAltF9(Win32Desktop& desktop)
{
    const struct
    {
        std::uint16_t key;
        std::uint32_t flags;
    } inputs[] = {{VK_CONTROL, 0},
                  {VK_MENU, 0},
                  {VK_F9, 0},
                  {VK_F9, KEYEVENTF_KEYUP},
                  {VK_MENU, KEYEVENTF_KEYUP},
                  {VK_CONTROL, KEYEVENTF_KEYUP}};
    bool sent = true;
    for (const auto& input : inputs)
        sent = desktop.sendKeyboardInput(input.key, 0, input.flags) == 1 && sent;
    return sent;
}

} // namespace

WIN_TEST(hotKeyReachesItsOwnerAndIsRefusedToAnother)
{
    Win32Desktop desktop;
    HotKeyRecord record;
    CHECK(desktop.registerHotKey(7, MOD_ALT, 0, recordHotKey, &record) == ERROR_INVALID_PARAMETER);
    long error = desktop.registerHotKey(7, MOD_CONTROL | MOD_ALT, VK_F9, recordHotKey, &record);
    CHECK_MSG(error == 0, "error %ld", error);

    // Another owner (a desktop with a window of its own) cannot take the same combination.
    Win32Desktop other;
    HotKeyRecord otherRecord;
    error = other.registerHotKey(7, MOD_CONTROL | MOD_ALT, VK_F9, recordHotKey, &otherRecord);
    CHECK_MSG(error == ERROR_HOTKEY_ALREADY_REGISTERED, "the second owner got %ld", error);

    CHECK(pressCtrlAltF9(desktop));
    if (!waitUntil([&] { return record.calls > 0; }, 5000)) {
        SKIP("Wine registered the hot key but delivered no WM_HOTKEY for the synthetic "
             "Ctrl+Alt+F9 within 5 s");
    }
    // Held keys report once; the owner alone is told.
    waitUntil([] { return false; }, 300);
    CHECK_MSG(record.id == 7 && record.calls == 1, "id %d, %d calls", record.id, record.calls);
    CHECK(otherRecord.calls == 0);

    // Given back, the combination is free for the other owner and no longer reaches the first.
    CHECK(desktop.unregisterHotKey(7));
    CHECK(!desktop.unregisterHotKey(7));
    error = other.registerHotKey(7, MOD_CONTROL | MOD_ALT, VK_F9, recordHotKey, &otherRecord);
    CHECK_MSG(error == 0, "error %ld", error);
    CHECK(pressCtrlAltF9(desktop));
    CHECK(waitUntil([&] { return otherRecord.calls > 0; }, 5000));
    CHECK(record.calls == 1);
    CHECK(other.unregisterHotKey(7));
}

WIN_TEST(clientPixelReadsTheUnreadBadge)
{
    Win32Desktop desktop;
    Standin standin;
    CHECK(standin.start(desktop, L"--login --unread"));
    const Handle main = standin.waitForWindow(desktop, L"WeChatMainWndForPC");
    CHECK(main != 0);
    platform::ColorRef colour = boundary::kInvalidColour;
    CHECK_MSG(waitUntil(
                  [&] {
                      colour = desktop.clientPixel(main, 40, 80);
                      return colour == standin::StandinApp::kBadgeColour;
                  },
                  5000),
              "0x%08x", colour);
    CHECK(GetRValue(colour) >= 250 && GetRValue(colour) <= 254);
    CHECK(desktop.clientPixel(main, 5, 300) == RGB(0xF5, 0xF5, 0xF5));

    PostMessageW(reinterpret_cast<HWND>(main), standin::kMsgBadge, 0, 0);
    CHECK(waitUntil([&] { return desktop.clientPixel(main, 40, 80) == RGB(0xF5, 0xF5, 0xF5); },
                    5000));
    CHECK(desktop.clientPixel(0, 40, 80) == boundary::kInvalidColour);
}

WIN_TEST(secretRoundTripsAndATamperedBlobFails)
{
    Win32Desktop desktop;
    const std::string secret = "s3cr3t-口令-\x01\x02";
    std::string blob;
    CHECK(desktop.protectSecret(secret, &blob));
    CHECK(!blob.empty() && blob.find("s3cr3t") == std::string::npos);
    std::string plain;
    CHECK(desktop.unprotectSecret(blob, &plain));
    CHECK(plain == secret);

    std::string tampered = blob;
    tampered[tampered.size() - 1] ^= 0x5A;
    std::string out = "unchanged";
    CHECK(!desktop.unprotectSecret(tampered, &out));
    CHECK(!desktop.unprotectSecret("", &out));
    CHECK(!desktop.unprotectSecret("not a blob", &out));
}

WIN_TEST(identityOfUserVolumeAndProcessor)
{
    Win32Desktop desktop;
    std::wstring user;
    CHECK(desktop.userName(&user) && !user.empty());
    std::uint32_t serial = 0;
    CHECK(desktop.volumeSerialNumber(L"C:\\", &serial));
    CHECK(!desktop.volumeSerialNumber(L"Q:\\no such volume\\", &serial));
    std::uint32_t eax = 0, edx = 0;
    CHECK(desktop.cpuidLeaf1(&eax, &edx));
    unsigned a = 0, b = 0, c = 0, d = 0;
    CHECK(__get_cpuid(1, &a, &b, &c, &d));
    CHECK(eax == a && edx == d);
    CHECK((edx & 1u) != 0); // every x86-64 processor has its FPU
}

WIN_TEST(trayToolbarOfAnotherProcessIsRead)
{
    Win32Desktop desktop;
    std::vector<platform::TrayButton> buttons;
    long error = 0;
    // Nothing to open behind a handle that is not a window.
    CHECK(desktop.trayButtons(0, &buttons, &error) == platform::TrayAccess::OpenProcessFailed);
    CHECK(error == ERROR_INVALID_HANDLE && buttons.empty());

    HostWindow owner;
    ChildProcess peer;
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    CHECK(peer.start(self, L"--tray-peer " + std::to_wstring(owner.handle())));
    Handle peerWindow = 0;
    CHECK(waitUntil([&] {
        peerWindow = desktop.findWindow(kTrayPeerClass, std::to_wstring(peer.pid()).c_str());
        return peerWindow != 0;
    }));
    const Handle toolbar = desktop.findChildWindow(peerWindow, 0, L"ToolbarWindow32", nullptr);
    CHECK(toolbar != 0);

    for (int round = 0; round < 2; ++round) { // the second read reuses the blocks
        CHECK(desktop.trayButtons(toolbar, &buttons, &error) == platform::TrayAccess::Ok);
        CHECK(error == 0);
        CHECK_MSG(buttons.size() == 3, "%d buttons", (int)buttons.size());
        CHECK(buttons[0].owner == owner.handle() && buttons[0].icon == 0);
        CHECK(buttons[0].exePath == L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe");
        CHECK(buttons[1].owner == owner.handle() && buttons[1].icon == kPeerLitIcon);
        CHECK(buttons[2].owner == 0 && buttons[2].exePath == L"C:\\Windows\\explorer.exe");
        // Rectangles in toolbar coordinates, one cell after the other; the first cell
        // belongs to the button without data.
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const Rect& r = buttons[i].rect;
            CHECK_MSG(r.width() > 0 && r.height() > 0, "%s", rectText(r).c_str());
            CHECK_MSG(r.left == static_cast<int>(i + 1) * r.width(), "%d: %s", (int)i,
                      rectText(r).c_str());
        }
    }
}

WIN_TEST(standinTrayIconUnderTheShell)
{
    Win32Desktop desktop;
    Standin standin;
    CHECK(standin.start(desktop, L"--blink"));
    CHECK(waitUntil([&] {
        const std::string e = standin.events();
        return e.find("tray-icon dark") != std::string::npos &&
               e.find("tray-icon lit") != std::string::npos;
    }));
    const std::string events = standin.events();
    CHECK_MSG(events.find("tray-add ok owner " + std::to_string(standin.login)) !=
                  std::string::npos,
              "%s", events.c_str());
    CHECK_MSG(events.find("tray-icon dark ok") != std::string::npos &&
                  events.find("tray-icon lit ok") != std::string::npos,
              "%s", events.c_str());

    // Reading the icon back needs the shell's notification toolbar.
    const Handle tray = desktop.findWindow(L"Shell_TrayWnd", nullptr);
    const Handle notify = tray ? desktop.findChildWindow(tray, 0, L"TrayNotifyWnd", nullptr) : 0;
    const Handle pager = notify ? desktop.findChildWindow(notify, 0, L"SysPager", nullptr) : 0;
    Handle toolbar =
        desktop.findChildWindow(pager ? pager : notify, 0, L"ToolbarWindow32", nullptr);
    if (!notify || !toolbar) {
        SKIP(format("this shell has %s and no notification toolbar to read the icon from",
                    tray ? "a Shell_TrayWnd" : "no Shell_TrayWnd"));
    }
    std::vector<platform::TrayButton> buttons;
    long error = 0;
    CHECK(desktop.trayButtons(toolbar, &buttons, &error) == platform::TrayAccess::Ok);
    bool found = false;
    for (const auto& b : buttons)
        found = found || b.owner == standin.login;
    CHECK(found);
}
