#include "win32desktop.h"

// windows.h comes after the boundary's header: it defines SW_HIDE, WS_VISIBLE, RGB and the
// other names the boundary declares as constants, as macros. Below, the Windows macros are
// used; they carry the same values.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commctrl.h>
#include <shobjidl.h>
#include <wincrypt.h>

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace {

HWND toHwnd(Handle h)
{
    return reinterpret_cast<HWND>(h);
}
Handle fromHwnd(HWND h)
{
    return reinterpret_cast<Handle>(h);
}

// The predefined registry roots are 32-bit values that Windows sign-extends into a handle
// (HKEY_LOCAL_MACHINE is (HKEY)(LONG_PTR)(LONG)0x80000002). The boundary keeps the 32-bit
// value, so it is widened the same way here; any other value is a key this backend opened.
HKEY toHkey(std::uintptr_t key)
{
    if (key >= 0x80000000u && key <= 0x80000006u)
        return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(key)));
    return reinterpret_cast<HKEY>(key);
}

// --- The low-level mouse hook ---------------------------------------------------------------

// The one procedure the system calls for every low-level mouse event of this process's
// hooks. A low-level hook has no place for a context, so the product's procedure is kept
// here; installing a hook again (a retry after a failure) replaces it.
std::atomic<MouseHookProc> g_hookProc{nullptr};

// While the product's procedure runs, the event it was handed and the system's original
// data: passing that very event on hands the system its own data back, with the fields the
// boundary does not carry (dwExtraInfo).
struct HookCall
{
    const MouseHookEvent* event = nullptr;
    LPARAM original = 0;
};
thread_local HookCall t_hookCall;

LRESULT CALLBACK mouseHookTrampoline(int code, WPARAM wParam, LPARAM lParam)
{
    MouseHookProc proc = g_hookProc.load(std::memory_order_acquire);
    if (code != HC_ACTION || !proc || !lParam)
        return CallNextHookEx(nullptr, code, wParam, lParam);
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    MouseHookEvent event;
    event.x = info->pt.x;
    event.y = info->pt.y;
    event.mouseData = info->mouseData;
    event.flags = info->flags;
    event.time = info->time;
    const HookCall outer = t_hookCall;
    t_hookCall = HookCall{&event, lParam};
    const std::intptr_t result = proc(code, static_cast<std::uint32_t>(wParam), event);
    t_hookCall = outer;
    return static_cast<LRESULT>(result);
}

// --- Enumeration ---------------------------------------------------------------------------

struct EnumContext
{
    EnumWindowsProc proc;
    void* context;
    bool stopped;
};

BOOL CALLBACK enumTrampoline(HWND window, LPARAM lParam)
{
    auto* ctx = reinterpret_cast<EnumContext*>(lParam);
    if (ctx->proc(fromHwnd(window), ctx->context))
        return TRUE;
    ctx->stopped = true;
    return FALSE;
}

struct CloseContext
{
    DWORD pid;
    int posted;
};

BOOL CALLBACK postCloseToProcessWindows(HWND window, LPARAM lParam)
{
    auto* ctx = reinterpret_cast<CloseContext*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != ctx->pid)
        return TRUE;
    // Every GUI thread has top-level input-method windows of the system's; closing one takes
    // the thread's input method away (under Wine the thread then hangs in the shell calls it
    // makes while closing), and the program never asked for them.
    wchar_t name[32];
    const int length = GetClassNameW(window, name, 32);
    if ((length == 3 && wcscmp(name, L"IME") == 0) || wcscmp(name, L"MSCTFIME UI") == 0)
        return TRUE;
    if (PostMessageW(window, WM_CLOSE, 0, 0))
        ++ctx->posted;
    return TRUE;
}

// Waits for a process to end. Messages sent to this thread's windows are answered meanwhile:
// a process that goes may first send to them (a window of it embedded in one of ours tells
// its parent it is being destroyed), and would otherwise wait for us while we wait for it.
// Posted messages stay queued for the caller's own loop.
bool waitForProcess(HANDLE process, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD remaining = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        const DWORD result =
            MsgWaitForMultipleObjects(1, &process, FALSE, remaining, QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0)
            return true;
        if (result != WAIT_OBJECT_0 + 1)
            return false;
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// --- Tray toolbars ---------------------------------------------------------------------------

// Where the shell keeps what it knows of an icon, in the layout of the 64-bit shell: the
// data pointer of a toolbar button, and in the data the owner window, the icon and the
// owner's executable path.
constexpr std::size_t kButtonBlockSize = 4096;
constexpr std::size_t kRectBlockSize = 16;
constexpr std::size_t kButtonDataOffset = 16;
constexpr std::size_t kItemDataSize = 1024;
constexpr std::size_t kItemOwnerOffset = 0;
constexpr std::size_t kItemIconOffset = 24;
constexpr std::size_t kItemPathOffset = 48;

template <typename T> T readAt(const unsigned char* bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// Pointer-sized fields of the shell's records: a 64-bit build reads them whole (the shell
// keeps its data above 4 GiB as often as not); a 32-bit build can only address the low half.
#if defined(_WIN64)
using RemoteWord = std::uint64_t;
#else
using RemoteWord = std::uint32_t;
#endif

// --- The taskbar badge ------------------------------------------------------------------------

// The taskbar's interface, made once on the thread that first asks (the user-interface
// thread, where Qt has initialised COM) and kept for the life of the process.
ITaskbarList3* taskbarList()
{
    static ITaskbarList3* list = [] {
        // Harmless when COM is already up on this thread; the reference is kept, as the
        // interface is.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ITaskbarList3* made = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskbarList3, reinterpret_cast<void**>(&made))) ||
            !made)
            return static_cast<ITaskbarList3*>(nullptr);
        if (FAILED(made->HrInit())) {
            made->Release();
            return static_cast<ITaskbarList3*>(nullptr);
        }
        return made;
    }();
    return list;
}

// A 16 x 16 red disc with the count in white ("9+" above nine), as the overlay icon.
HICON badgeIcon(int count)
{
    constexpr int size = 16;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour || !bits)
        return nullptr;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const auto inDisc = [](int x, int y) {
        const double dx = x + 0.5 - size / 2.0;
        const double dy = y + 0.5 - size / 2.0;
        return dx * dx + dy * dy <= (size / 2.0) * (size / 2.0);
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            pixels[y * size + x] = inDisc(x, y) ? 0x00E53935u : 0u;

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, colour);
    HFONT font =
        CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    wchar_t text[4] = {};
    if (count > 9)
        std::wcscpy(text, L"9+");
    else
        text[0] = static_cast<wchar_t>(L'0' + count);
    RECT area{0, 0, size, size};
    DrawTextW(dc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    GdiFlush();
    if (oldFont)
        SelectObject(dc, oldFont);
    if (font)
        DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    // GDI leaves the alpha of what it drew undefined: the disc is opaque, the rest clear.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint32_t& p = pixels[y * size + x];
            p = inDisc(x, y) ? (p | 0xFF000000u) : 0u;
        }

    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmColor = colour;
    icon.hbmMask = mask;
    HICON made = mask ? CreateIconIndirect(&icon) : nullptr;
    if (mask)
        DeleteObject(mask);
    DeleteObject(colour);
    return made;
}

// --- Window changes --------------------------------------------------------------------------

// A WinEvent procedure has no place for a context either: the watches are kept here, each
// with the hooks made for it, and an event is handed to the watch whose hook it came through.
// Out-of-context events are posted to the thread that set the hook, so the procedure runs
// there, from its message loop.
struct ChangeWatch
{
    int id = 0;
    WindowChangeProc proc = nullptr;
    void* context = nullptr;
    std::vector<HWINEVENTHOOK> hooks;
};
std::mutex g_watchMutex;
std::vector<ChangeWatch> g_watches;
int g_nextWatch = 1;

bool changeOf(DWORD event, WindowChange* change)
{
    switch (event) {
    case EVENT_OBJECT_CREATE:
        *change = WindowChange::Created;
        return true;
    case EVENT_OBJECT_DESTROY:
        *change = WindowChange::Destroyed;
        return true;
    case EVENT_OBJECT_SHOW:
        *change = WindowChange::Shown;
        return true;
    case EVENT_OBJECT_HIDE:
        *change = WindowChange::Hidden;
        return true;
    case EVENT_OBJECT_NAMECHANGE:
        *change = WindowChange::TitleChanged;
        return true;
    case EVENT_OBJECT_PARENTCHANGE:
        *change = WindowChange::Changed;
        return true;
    case EVENT_SYSTEM_FOREGROUND:
        *change = WindowChange::Foreground;
        return true;
    default:
        return false;
    }
}

void CALLBACK winEventTrampoline(HWINEVENTHOOK hook, DWORD event, HWND window, LONG idObject,
                                 LONG idChild, DWORD, DWORD)
{
    WindowChange change;
    // Only windows themselves, not the objects inside them (carets, cursors, list items).
    if (!window || idObject != OBJID_WINDOW || idChild != CHILDID_SELF || !changeOf(event, &change))
        return;
    // Child windows come and go by the thousand; only top-level ones are told. A destroyed
    // window can no longer be asked, so it is told whatever it was.
    if (event != EVENT_OBJECT_DESTROY && GetAncestor(window, GA_PARENT) != GetDesktopWindow())
        return;
    WindowChangeProc proc = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        for (const ChangeWatch& watch : g_watches) {
            if (std::find(watch.hooks.begin(), watch.hooks.end(), hook) != watch.hooks.end()) {
                proc = watch.proc;
                context = watch.context;
                break;
            }
        }
    }
    if (proc)
        proc(fromHwnd(window), change, context);
}

} // namespace

// --- Hot keys --------------------------------------------------------------------------------

// WM_HOTKEY goes to the window the key was registered for. A message-only window of our own,
// made on the registering thread, gets it from that thread's message loop (Qt's), so the
// procedure runs there without the toolkit having to know about hot keys.
struct Win32Desktop::HotKeyTable
{
    struct Entry
    {
        HotKeyProc proc;
        void* context;
    };
    std::mutex mutex;
    HWND window = nullptr;
    std::map<int, Entry> entries;

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_HOTKEY) {
            auto* table = reinterpret_cast<HotKeyTable*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (table) {
                const int id = static_cast<int>(wParam);
                Entry entry{nullptr, nullptr};
                {
                    std::lock_guard<std::mutex> lock(table->mutex);
                    auto it = table->entries.find(id);
                    if (it != table->entries.end())
                        entry = it->second;
                }
                // Outside the lock: the procedure may register or unregister keys.
                if (entry.proc)
                    entry.proc(id, entry.context);
            }
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    bool ensureWindow()
    {
        if (window)
            return true;
        static const wchar_t* const kClass = L"PolyvaneHotKeyWindow";
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &HotKeyTable::windowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        // A second desktop in the process finds the class registered already.
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
        window = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (!window)
            return false;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return true;
    }

    ~HotKeyTable()
    {
        if (!window)
            return;
        // A window can only be destroyed by its own thread; elsewhere it goes with the
        // process, and no longer calls back into this table.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
            for (const auto& entry : entries)
                UnregisterHotKey(window, entry.first);
            DestroyWindow(window);
        }
    }
};

Win32Desktop::Win32Desktop()
    : m_hotKeys(std::make_unique<HotKeyTable>())
{
}

Win32Desktop::~Win32Desktop()
{
    std::lock_guard<std::mutex> lock(m_shellMutex);
    releaseShellAccess();
}

long Win32Desktop::registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey,
                                  HotKeyProc proc, void* context)
{
    if (!proc || virtualKey == 0 || virtualKey > 0xFE)
        return ERROR_INVALID_PARAMETER;
    HotKeyTable& table = *m_hotKeys;
    std::lock_guard<std::mutex> lock(table.mutex);
    if (!table.ensureWindow())
        return static_cast<long>(GetLastError());
    // Windows keeps both when an id is registered twice; the boundary replaces.
    if (table.entries.count(id)) {
        UnregisterHotKey(table.window, id);
        table.entries.erase(id);
    }
    // A held key reports once, as the other backends do.
    const UINT flags = (modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN)) | MOD_NOREPEAT;
    if (!RegisterHotKey(table.window, id, flags, virtualKey))
        return static_cast<long>(GetLastError());
    table.entries[id] = HotKeyTable::Entry{proc, context};
    return ERROR_SUCCESS;
}

bool Win32Desktop::unregisterHotKey(int id)
{
    HotKeyTable& table = *m_hotKeys;
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.entries.find(id);
    if (it == table.entries.end())
        return false;
    table.entries.erase(it);
    return UnregisterHotKey(table.window, id) != FALSE;
}

// --- Window changes --------------------------------------------------------------------------

int Win32Desktop::watchWindowChanges(WindowChangeProc proc, void* context)
{
    if (!proc)
        return 0;
    // Separate ranges, so that the flood in between (location, focus, selection, state
    // changes) never reaches this process at all.
    static const DWORD kRanges[][2] = {
        {EVENT_OBJECT_CREATE, EVENT_OBJECT_HIDE},
        {EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE},
        {EVENT_OBJECT_PARENTCHANGE, EVENT_OBJECT_PARENTCHANGE},
        {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND},
    };
    ChangeWatch watch;
    watch.proc = proc;
    watch.context = context;
    for (const auto& range : kRanges) {
        HWINEVENTHOOK hook = SetWinEventHook(range[0], range[1], nullptr, &winEventTrampoline, 0, 0,
                                             WINEVENT_OUTOFCONTEXT);
        if (!hook) {
            for (HWINEVENTHOOK made : watch.hooks)
                UnhookWinEvent(made);
            return 0;
        }
        watch.hooks.push_back(hook);
    }
    std::lock_guard<std::mutex> lock(g_watchMutex);
    watch.id = g_nextWatch++;
    g_watches.push_back(watch);
    return watch.id;
}

void Win32Desktop::unwatchWindowChanges(int watch)
{
    std::vector<HWINEVENTHOOK> hooks;
    {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        auto it = std::find_if(g_watches.begin(), g_watches.end(),
                               [watch](const ChangeWatch& w) { return w.id == watch; });
        if (it == g_watches.end())
            return;
        hooks = it->hooks;
        g_watches.erase(it);
    }
    for (HWINEVENTHOOK hook : hooks)
        UnhookWinEvent(hook);
}

// --- Windows of any process -----------------------------------------------------------------

bool Win32Desktop::enumWindows(EnumWindowsProc proc, void* context)
{
    if (!proc)
        return false;
    EnumContext ctx{proc, context, false};
    EnumWindows(enumTrampoline, reinterpret_cast<LPARAM>(&ctx));
    return !ctx.stopped;
}

bool Win32Desktop::isWindow(Handle window)
{
    return window && IsWindow(toHwnd(window));
}

bool Win32Desktop::isWindowVisible(Handle window)
{
    return window && IsWindowVisible(toHwnd(window));
}

int Win32Desktop::className(Handle window, wchar_t* buffer, int maxChars)
{
    if (!buffer || maxChars <= 0)
        return 0;
    buffer[0] = L'\0';
    return GetClassNameW(toHwnd(window), buffer, maxChars);
}

int Win32Desktop::realClassName(Handle window, wchar_t* buffer, int maxChars)
{
    if (!buffer || maxChars <= 0)
        return 0;
    buffer[0] = L'\0';
    return static_cast<int>(
        RealGetWindowClassW(toHwnd(window), buffer, static_cast<UINT>(maxChars)));
}

std::wstring Win32Desktop::windowText(Handle window)
{
    const int length = GetWindowTextLengthW(toHwnd(window));
    if (length <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(toHwnd(window), &text[0], length + 1);
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return text;
}

Handle Win32Desktop::owner(Handle window)
{
    return fromHwnd(GetWindow(toHwnd(window), GW_OWNER));
}

Handle Win32Desktop::parent(Handle window)
{
    // GetParent answers the owner for a top-level window; the boundary means the window
    // that contains this one, and none for a top-level window.
    HWND up = GetAncestor(toHwnd(window), GA_PARENT);
    if (!up || up == GetDesktopWindow())
        return 0;
    return fromHwnd(up);
}

std::uint32_t Win32Desktop::windowProcessId(Handle window)
{
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(toHwnd(window), &pid))
        return 0;
    return pid;
}

bool Win32Desktop::windowRect(Handle window, Rect* rect)
{
    RECT r{};
    if (!rect || !GetWindowRect(toHwnd(window), &r))
        return false;
    rect->left = r.left;
    rect->top = r.top;
    rect->right = r.right;
    rect->bottom = r.bottom;
    return true;
}

bool Win32Desktop::isZoomed(Handle window)
{
    return IsZoomed(toHwnd(window)) != FALSE;
}

bool Win32Desktop::showWindow(Handle window, int command)
{
    return ShowWindow(toHwnd(window), command) != FALSE;
}

Handle Win32Desktop::setParent(Handle child, Handle newParent)
{
    return fromHwnd(SetParent(toHwnd(child), toHwnd(newParent)));
}

std::uint32_t Win32Desktop::windowStyle(Handle window)
{
    return static_cast<std::uint32_t>(GetWindowLongW(toHwnd(window), GWL_STYLE));
}

std::uint32_t Win32Desktop::setWindowStyle(Handle window, std::uint32_t style)
{
    return static_cast<std::uint32_t>(
        SetWindowLongW(toHwnd(window), GWL_STYLE, static_cast<LONG>(style)));
}

bool Win32Desktop::moveWindow(Handle window, int x, int y, int width, int height, bool repaint)
{
    return MoveWindow(toHwnd(window), x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
}

bool Win32Desktop::setWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                                std::uint32_t flags)
{
    return SetWindowPos(toHwnd(window), toHwnd(insertAfter), x, y, cx, cy, flags) != FALSE;
}

bool Win32Desktop::setForegroundWindow(Handle window)
{
    return SetForegroundWindow(toHwnd(window)) != FALSE;
}

Handle Win32Desktop::foregroundWindow()
{
    return fromHwnd(GetForegroundWindow());
}

bool Win32Desktop::flashWindow(Handle window, std::uint32_t flags, std::uint32_t count,
                               std::uint32_t timeout)
{
    FLASHWINFO info{};
    info.cbSize = sizeof(info);
    info.hwnd = toHwnd(window);
    info.dwFlags = flags;
    info.uCount = count;
    info.dwTimeout = timeout;
    // The answer is the window's previous active state, not whether flashing worked.
    FlashWindowEx(&info);
    return window != 0 && IsWindow(info.hwnd);
}

bool Win32Desktop::setTaskbarBadge(Handle window, int count, const std::wstring& description)
{
    HWND hwnd = toHwnd(window);
    if (!window || !IsWindow(hwnd))
        return false;
    ITaskbarList3* list = taskbarList();
    if (!list)
        return false;
    if (count <= 0)
        return SUCCEEDED(list->SetOverlayIcon(hwnd, nullptr, nullptr));
    HICON icon = badgeIcon(count);
    if (!icon)
        return false;
    // The taskbar keeps its own copy of the icon.
    const HRESULT result = list->SetOverlayIcon(hwnd, icon, description.c_str());
    DestroyIcon(icon);
    return SUCCEEDED(result);
}

Handle Win32Desktop::windowFromPoint(int x, int y)
{
    POINT pt{x, y};
    return fromHwnd(WindowFromPoint(pt));
}

Handle Win32Desktop::findWindow(const wchar_t* className, const wchar_t* title)
{
    return fromHwnd(FindWindowW(className && *className ? className : nullptr,
                                title && *title ? title : nullptr));
}

Handle Win32Desktop::findChildWindow(Handle parent, Handle childAfter, const wchar_t* className,
                                     const wchar_t* title)
{
    return fromHwnd(FindWindowExW(toHwnd(parent), toHwnd(childAfter),
                                  className && *className ? className : nullptr,
                                  title && *title ? title : nullptr));
}

ColorRef Win32Desktop::clientPixel(Handle window, int x, int y)
{
    // GetDC(0) would be the whole screen: a handle that is not a window reads nothing.
    if (!window || !IsWindow(toHwnd(window)))
        return CLR_INVALID;
    HDC dc = GetDC(toHwnd(window));
    if (!dc)
        return CLR_INVALID;
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(toHwnd(window), dc);
    return static_cast<ColorRef>(colour);
}

// --- Input ------------------------------------------------------------------------------------

bool Win32Desktop::cursorPos(int* x, int* y)
{
    POINT pt{};
    if (!GetCursorPos(&pt))
        return false;
    if (x)
        *x = pt.x;
    if (y)
        *y = pt.y;
    return true;
}

unsigned Win32Desktop::sendKeyboardInput(std::uint16_t virtualKey, std::uint16_t scanCode,
                                         std::uint32_t flags)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = scanCode;
    input.ki.dwFlags = flags;
    return SendInput(1, &input, sizeof(INPUT));
}

unsigned Win32Desktop::sendMouseInput(int dx, int dy, std::uint32_t mouseData, std::uint32_t flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.mouseData = mouseData;
    input.mi.dwFlags = flags;
    return SendInput(1, &input, sizeof(INPUT));
}

Handle Win32Desktop::installMouseHook(MouseHookProc proc, long* errorCode)
{
    if (errorCode)
        *errorCode = ERROR_SUCCESS;
    if (!proc) {
        if (errorCode)
            *errorCode = ERROR_INVALID_PARAMETER;
        return 0;
    }
    g_hookProc.store(proc, std::memory_order_release);
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, mouseHookTrampoline, GetModuleHandleW(nullptr), 0);
    if (!hook) {
        if (errorCode)
            *errorCode = static_cast<long>(GetLastError());
        return 0;
    }
    return reinterpret_cast<Handle>(hook);
}

std::intptr_t Win32Desktop::callNextHook(Handle hook, int code, std::uint32_t message,
                                         const MouseHookEvent& event)
{
    if (t_hookCall.event == &event) {
        return CallNextHookEx(reinterpret_cast<HHOOK>(hook), code, message, t_hookCall.original);
    }
    MSLLHOOKSTRUCT info{};
    info.pt.x = event.x;
    info.pt.y = event.y;
    info.mouseData = event.mouseData;
    info.flags = event.flags;
    info.time = event.time;
    return CallNextHookEx(reinterpret_cast<HHOOK>(hook), code, message,
                          reinterpret_cast<LPARAM>(&info));
}

// --- Processes --------------------------------------------------------------------------------

std::uint32_t Win32Desktop::createHiddenProcess(const std::wstring& executable)
{
    if (executable.empty())
        return 0;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(executable.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return 0;
    }
    // Nothing is kept of the process: it is found again by its windows.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}

bool Win32Desktop::startDetached(const std::wstring& commandLine)
{
    if (commandLine.find_first_not_of(L" \t") == std::wstring::npos)
        return false;
    // CreateProcessW may write into the command line it is given.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

bool Win32Desktop::endProcess(std::uint32_t pid, bool force)
{
    if (pid == 0 || pid == GetCurrentProcessId())
        return false;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!process)
        return false;
    // An id whose process has already ended (someone still holds it open) is not ended again.
    if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) {
        CloseHandle(process);
        return false;
    }
    bool ended = false;
    if (!force) {
        // Politely first: a program closes its windows and goes when asked to close them.
        CloseContext ctx{pid, 0};
        EnumWindows(postCloseToProcessWindows, reinterpret_cast<LPARAM>(&ctx));
        ended = ctx.posted > 0 && waitForProcess(process, kPoliteEndGraceMs);
    }
    if (!ended) {
        ended = TerminateProcess(process, 1) != FALSE;
        if (ended)
            waitForProcess(process, kPoliteEndGraceMs);
    }
    CloseHandle(process);
    return ended;
}

bool Win32Desktop::processExists(std::uint32_t pid)
{
    if (pid == 0)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (!process)
        process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        // A process of another user or a protected one cannot be opened, but it is there.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    // A process that ended with the code 259 reads as still active: waiting tells them apart
    // where the handle allows it.
    if (running && WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
        running = false;
    CloseHandle(process);
    return running;
}

// --- Registry ---------------------------------------------------------------------------------

bool Win32Desktop::nativeArchitecture(std::uint16_t* architecture)
{
    using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel)
        return false;
    auto fn = reinterpret_cast<GetNativeSystemInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetNativeSystemInfo")));
    if (!fn)
        return false;
    SYSTEM_INFO info{};
    fn(&info);
    if (architecture)
        *architecture = info.wProcessorArchitecture;
    return true;
}

long Win32Desktop::regOpenKey(RegRoot root, const std::wstring& path, std::uint32_t access,
                              Handle* key)
{
    if (!key)
        return ERROR_INVALID_PARAMETER;
    *key = 0;
    // The program was made as a 32-bit program and reads the registry as one: without a view
    // flag it sees the 32-bit view, whatever this build's own bitness.
    if (!(access & (KEY_WOW64_32KEY | KEY_WOW64_64KEY)))
        access |= KEY_WOW64_32KEY;
    HKEY opened = nullptr;
    const LONG result = RegOpenKeyExW(toHkey(root), path.c_str(), 0, access, &opened);
    if (result == ERROR_SUCCESS)
        *key = reinterpret_cast<Handle>(opened);
    return result;
}

long Win32Desktop::regEnumKey(Handle key, std::uint32_t index, std::wstring* name)
{
    wchar_t buffer[256];
    DWORD length = 256;
    const LONG result =
        RegEnumKeyExW(toHkey(key), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_SUCCESS && name)
        name->assign(buffer, length);
    return result;
}

long Win32Desktop::regQueryValue(Handle key, const std::wstring& valueName, std::uint32_t* type,
                                 std::vector<std::uint8_t>* data)
{
    DWORD valueType = REG_NONE;
    DWORD size = 0;
    LONG result =
        RegQueryValueExW(toHkey(key), valueName.c_str(), nullptr, &valueType, nullptr, &size);
    std::vector<std::uint8_t> bytes;
    // The value may grow between asking its size and reading it.
    for (int attempt = 0; result == ERROR_SUCCESS && attempt < 4; ++attempt) {
        bytes.resize(size);
        DWORD read = size;
        result = RegQueryValueExW(toHkey(key), valueName.c_str(), nullptr, &valueType,
                                  bytes.empty() ? nullptr : bytes.data(), &read);
        if (result == ERROR_MORE_DATA) {
            size = read > size ? read : size * 2 + 2;
            result = ERROR_SUCCESS;
            continue;
        }
        if (result == ERROR_SUCCESS)
            bytes.resize(read);
        break;
    }
    if (result != ERROR_SUCCESS)
        return result;
    if (type)
        *type = valueType;
    if (data)
        *data = std::move(bytes);
    return ERROR_SUCCESS;
}

void Win32Desktop::regCloseKey(Handle key)
{
    if (key)
        RegCloseKey(toHkey(key));
}

// --- Shell tray -------------------------------------------------------------------------------

void Win32Desktop::releaseShellAccess()
{
    if (m_shellProcess) {
        if (m_buttonBlock)
            VirtualFreeEx(m_shellProcess, reinterpret_cast<void*>(m_buttonBlock), 0, MEM_RELEASE);
        if (m_rectBlock)
            VirtualFreeEx(m_shellProcess, reinterpret_cast<void*>(m_rectBlock), 0, MEM_RELEASE);
        CloseHandle(m_shellProcess);
    }
    m_shellProcess = nullptr;
    m_buttonBlock = 0;
    m_rectBlock = 0;
    m_shellPid = 0;
}

TrayAccess Win32Desktop::trayButtons(Handle toolbar, std::vector<TrayButton>* buttons,
                                     long* errorCode)
{
    if (buttons)
        buttons->clear();
    if (errorCode)
        *errorCode = ERROR_SUCCESS;
    HWND bar = toHwnd(toolbar);

    std::lock_guard<std::mutex> lock(m_shellMutex);
    DWORD pid = 0;
    GetWindowThreadProcessId(bar, &pid);
    if (m_shellProcess && pid != 0 && pid != m_shellPid) {
        // The toolbars now belong to another process: the shell was restarted.
        releaseShellAccess();
    }
    if (!m_shellProcess) {
        HANDLE process =
            pid ? OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid)
                : nullptr;
        if (!process) {
            if (errorCode)
                *errorCode = pid ? static_cast<long>(GetLastError()) : ERROR_INVALID_HANDLE;
            return TrayAccess::OpenProcessFailed;
        }
        m_shellProcess = process;
        m_shellPid = pid;
    }
    if (!m_buttonBlock) {
        void* block =
            VirtualAllocEx(m_shellProcess, nullptr, kButtonBlockSize, MEM_COMMIT, PAGE_READWRITE);
        if (!block) {
            if (errorCode)
                *errorCode = static_cast<long>(GetLastError());
            return TrayAccess::ButtonBlockFailed;
        }
        m_buttonBlock = reinterpret_cast<std::uintptr_t>(block);
    }
    if (!m_rectBlock) {
        void* block =
            VirtualAllocEx(m_shellProcess, nullptr, kRectBlockSize, MEM_COMMIT, PAGE_READWRITE);
        if (!block) {
            if (errorCode)
                *errorCode = static_cast<long>(GetLastError());
            return TrayAccess::RectBlockFailed;
        }
        m_rectBlock = reinterpret_cast<std::uintptr_t>(block);
    }

    const LRESULT count = SendMessageW(bar, TB_BUTTONCOUNT, 0, 0);
    unsigned char record[kButtonDataOffset + sizeof(RemoteWord)];
    unsigned char item[kItemDataSize];
    for (LRESULT i = 0; i < count; ++i) {
        if (!SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(i),
                          static_cast<LPARAM>(m_buttonBlock))) {
            continue;
        }
        SIZE_T read = 0;
        if (!ReadProcessMemory(m_shellProcess, reinterpret_cast<void*>(m_buttonBlock), record,
                               sizeof(record), &read) ||
            read != sizeof(record)) {
            continue;
        }
        const RemoteWord data = readAt<RemoteWord>(record, kButtonDataOffset);
        if (data == static_cast<RemoteWord>(-1) || data == 0)
            continue;

        // The item data may end close to the end of the shell's mapping: a partial read is
        // good enough as long as it covers the fields.
        std::memset(item, 0, sizeof(item));
        read = 0;
        ReadProcessMemory(m_shellProcess,
                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(data)), item,
                          sizeof(item), &read);
        if (read < kItemPathOffset)
            continue;

        RECT rect{};
        if (SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(i),
                         static_cast<LPARAM>(m_rectBlock))) {
            ReadProcessMemory(m_shellProcess, reinterpret_cast<void*>(m_rectBlock), &rect,
                              sizeof(rect), nullptr);
        }

        TrayButton button;
        button.owner = static_cast<Handle>(readAt<RemoteWord>(item, kItemOwnerOffset));
        button.icon = static_cast<std::uintptr_t>(readAt<RemoteWord>(item, kItemIconOffset));
        const std::size_t pathEnd = read < sizeof(item) ? read : sizeof(item);
        for (std::size_t at = kItemPathOffset; at + 1 < pathEnd; at += 2) {
            const wchar_t c = static_cast<wchar_t>(readAt<std::uint16_t>(item, at));
            if (c == L'\0')
                break;
            button.exePath.push_back(c);
        }
        button.rect.left = rect.left;
        button.rect.top = rect.top;
        button.rect.right = rect.right;
        button.rect.bottom = rect.bottom;
        if (buttons)
            buttons->push_back(std::move(button));
    }
    return TrayAccess::Ok;
}

// --- Identity and secrets ---------------------------------------------------------------------

bool Win32Desktop::userName(std::wstring* name)
{
    wchar_t buffer[257];
    DWORD length = 257;
    if (!GetUserNameW(buffer, &length) || length == 0)
        return false;
    if (name)
        name->assign(buffer);
    return true;
}

bool Win32Desktop::volumeSerialNumber(const std::wstring& rootPath, std::uint32_t* serial)
{
    DWORD value = 0;
    if (!GetVolumeInformationW(rootPath.c_str(), nullptr, 0, &value, nullptr, nullptr, nullptr,
                               0)) {
        return false;
    }
    if (serial)
        *serial = value;
    return true;
}

bool Win32Desktop::cpuidLeaf1(std::uint32_t* eax, std::uint32_t* edx)
{
#if defined(_MSC_VER)
    int regs[4] = {0, 0, 0, 0};
    __cpuid(regs, 1);
    const unsigned a = static_cast<unsigned>(regs[0]);
    const unsigned d = static_cast<unsigned>(regs[3]);
#else
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
#endif
    if (eax)
        *eax = a;
    if (edx)
        *edx = d;
    return true;
}

bool Win32Desktop::protectSecret(const std::string& plain, std::string* blob)
{
    if (!blob)
        return false;
    DATA_BLOB in{};
    in.cbData = static_cast<DWORD>(plain.size());
    in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()));
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
        return false;
    }
    blob->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool Win32Desktop::unprotectSecret(const std::string& blob, std::string* plain)
{
    if (!plain)
        return false;
    DATA_BLOB in{};
    in.cbData = static_cast<DWORD>(blob.size());
    in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()));
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
        return false;
    }
    plain->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

} // namespace platform
