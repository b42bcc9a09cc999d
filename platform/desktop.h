#pragma once

// The operating-system boundary. Everything the program does to other processes' windows,
// to processes, to input, to the registry and to the shell's tray goes through Desktop.
// Plain C++17 on purpose: no Qt, no windows.h, no X11. Constants carry the Windows values so
// that product code reads like the Windows API it was designed against.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32) && defined(POLYPLATFORM_SHARED)
#if defined(POLYPLATFORM_BUILD)
#define POLYPLATFORM_EXPORT __declspec(dllexport)
#else
#define POLYPLATFORM_EXPORT __declspec(dllimport)
#endif
#elif defined(_WIN32)
#define POLYPLATFORM_EXPORT
#else
#define POLYPLATFORM_EXPORT __attribute__((visibility("default")))
#endif

namespace platform {

using Handle = std::uintptr_t;

struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// Window styles (GWL_STYLE).
constexpr std::uint32_t WS_POPUP = 0x80000000u;
constexpr std::uint32_t WS_CHILD = 0x40000000u;
constexpr std::uint32_t WS_MINIMIZE = 0x20000000u;
constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
constexpr std::uint32_t WS_MAXIMIZE = 0x01000000u;
constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
constexpr std::uint32_t WS_BORDER = 0x00800000u;
constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
constexpr std::uint32_t WS_THICKFRAME = 0x00040000u;
constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000u;

// SetWindowPos.
constexpr Handle HWND_TOP = 0;
constexpr Handle HWND_TOPMOST = static_cast<Handle>(-1);
constexpr Handle HWND_NOTOPMOST = static_cast<Handle>(-2);
constexpr std::uint32_t SWP_NOSIZE = 0x0001;
constexpr std::uint32_t SWP_NOMOVE = 0x0002;
constexpr std::uint32_t SWP_NOZORDER = 0x0004;
constexpr std::uint32_t SWP_NOACTIVATE = 0x0010;
constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;

// FlashWindowEx.
constexpr std::uint32_t FLASHW_STOP = 0;
constexpr std::uint32_t FLASHW_CAPTION = 1;
constexpr std::uint32_t FLASHW_TRAY = 2;
constexpr std::uint32_t FLASHW_ALL = 3;

// Window messages seen by the low-level mouse hook and the frameless helper.
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_NCCALCSIZE = 0x0083;
constexpr std::uint32_t WM_NCHITTEST = 0x0084;
constexpr std::uint32_t WM_NCACTIVATE = 0x0086;
constexpr std::uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr std::uint32_t WM_SIZING = 0x0214;
constexpr std::uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr int HC_ACTION = 0;

// Hit-test answers.
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;

// Synthetic input.
constexpr std::uint16_t VK_TAB = 0x09;
constexpr std::uint16_t VK_RETURN = 0x0D;
constexpr std::uint16_t VK_CONTROL = 0x11;
constexpr std::uint16_t VK_LCONTROL = 0xA2;
constexpr std::uint32_t KEYEVENTF_KEYUP = 0x0002;
constexpr std::uint32_t MOUSEEVENTF_MOVE = 0x0001;
constexpr std::uint32_t MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr std::uint32_t MOUSEEVENTF_LEFTUP = 0x0004;
constexpr std::uint32_t MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr std::uint32_t MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr std::uint32_t MOUSEEVENTF_MIDDLEDOWN = 0x0020;
constexpr std::uint32_t MOUSEEVENTF_MIDDLEUP = 0x0040;
constexpr std::uint32_t MOUSEEVENTF_ABSOLUTE = 0x8000;

// RegisterHotKey modifiers.
constexpr std::uint32_t MOD_ALT = 0x0001;
constexpr std::uint32_t MOD_CONTROL = 0x0002;
constexpr std::uint32_t MOD_SHIFT = 0x0004;
constexpr std::uint32_t MOD_WIN = 0x0008;

// Registry.
using RegRoot = std::uintptr_t;
constexpr RegRoot HKEY_CLASSES_ROOT = 0x80000000u;
constexpr RegRoot HKEY_CURRENT_USER = 0x80000001u;
constexpr RegRoot HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr RegRoot HKEY_USERS = 0x80000003u;
constexpr RegRoot HKEY_CURRENT_CONFIG = 0x80000005u;
constexpr std::uint32_t KEY_READ = 0x20019;
constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr std::uint32_t KEY_WOW64_32KEY = 0x0200;
constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_MULTI_SZ = 7;
constexpr std::uint32_t REG_QWORD = 11;

// System error codes the boundary reports.
constexpr long ERROR_SUCCESS = 0;
constexpr long ERROR_FILE_NOT_FOUND = 2;
constexpr long ERROR_ACCESS_DENIED = 5;
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr long ERROR_INVALID_PARAMETER = 87;
constexpr long ERROR_MORE_DATA = 234;
constexpr long ERROR_NO_MORE_ITEMS = 259;
constexpr long ERROR_HOTKEY_ALREADY_REGISTERED = 1409;
constexpr long ERROR_HOOK_NEEDS_HMOD = 1428;

// GetNativeSystemInfo processor architectures.
constexpr std::uint16_t PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr std::uint16_t PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr std::uint16_t PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr std::uint16_t PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr std::uint16_t PROCESSOR_ARCHITECTURE_ARM64 = 12;

// A colour as GetPixel gives it: 0x00BBGGRR; CLR_INVALID when the pixel cannot be read.
using ColorRef = std::uint32_t;
constexpr ColorRef CLR_INVALID = 0xFFFFFFFFu;
inline int GetRValue(ColorRef c)
{
    return static_cast<int>(c & 0xFF);
}
inline int GetGValue(ColorRef c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
inline int GetBValue(ColorRef c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}
inline ColorRef RGB(int r, int g, int b)
{
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// One button of a tray toolbar as the shell keeps it.
struct TrayButton
{
    Handle owner = 0;        // the window that owns the icon
    std::uintptr_t icon = 0; // the icon handle; 0 while a blinking icon is dark
    std::wstring exePath;    // the owner's executable path
    Rect rect;               // the button in toolbar client coordinates
};

// How reading a tray toolbar went. Reading needs the shell's process opened and two blocks
// allocated in it; those are kept once they exist and retried on the next read while missing.
enum class TrayAccess {
    Ok,
    OpenProcessFailed, // the shell process could not be opened
    ButtonBlockFailed, // the 4096-byte answer block could not be allocated
    RectBlockFailed,   // the 16-byte answer block could not be allocated
};

// The data a low-level mouse hook receives for one event.
struct MouseHookEvent
{
    int x = 0;
    int y = 0;
    std::uint32_t mouseData = 0;
    std::uint32_t flags = 0;
    std::uint32_t time = 0;
};

// A low-level mouse hook procedure: code (HC_ACTION), the message (WM_*) and the event.
// It returns what the hook chain returns: non-zero swallows the event.
using MouseHookProc = std::intptr_t (*)(int code, std::uint32_t message,
                                        const MouseHookEvent& event);

// Called on the GUI thread when a registered hot key is pressed.
using HotKeyProc = void (*)(int id, void* context);

// Called for each top-level window; return false to stop the enumeration.
using EnumWindowsProc = bool (*)(Handle window, void* context);

// What happened to a top-level window of some process, as a window watch is told.
enum class WindowChange {
    Created,
    Destroyed,
    Shown,
    Hidden,
    TitleChanged,
    OwnerChanged,
    // Anything else that changes what the desktop answers about the window: its class, its
    // process, its parent or its window-manager state. Window 0: changes were too many to
    // tell one by one; look at every window again.
    Changed,
    // Another window became the foreground window (the handle may be 0: ask
    // foregroundWindow()).
    Foreground,
};

// Called with one change of a window watch; `context` is the watch's.
using WindowChangeProc = void (*)(Handle window, WindowChange change, void* context);

class POLYPLATFORM_EXPORT Desktop
{
public:
    virtual ~Desktop() = default;

    // A short name of the backend ("sim", "x11", "win32").
    virtual const char* backendName() const = 0;

    // --- Windows of any process -------------------------------------------------------
    // Top-level windows from the top of the z-order down (EnumWindows). Returns false when
    // the callback stopped the enumeration.
    virtual bool enumWindows(EnumWindowsProc proc, void* context) = 0;
    virtual bool isWindow(Handle window) = 0;
    virtual bool isWindowVisible(Handle window) = 0;
    // GetClassNameW: copies at most maxChars - 1 characters and a NUL; returns the length.
    virtual int className(Handle window, wchar_t* buffer, int maxChars) = 0;
    // RealGetWindowClassW: the same for the class the window was really created with.
    virtual int realClassName(Handle window, wchar_t* buffer, int maxChars) = 0;
    virtual std::wstring windowText(Handle window) = 0;
    virtual Handle owner(Handle window) = 0;
    virtual Handle parent(Handle window) = 0;
    // GetWindowThreadProcessId; 0 when the handle is not a window.
    virtual std::uint32_t windowProcessId(Handle window) = 0;
    virtual bool windowRect(Handle window, Rect* rect) = 0;
    virtual bool isZoomed(Handle window) = 0;
    // ShowWindow: returns whether the window was visible before.
    virtual bool showWindow(Handle window, int command) = 0;
    // SetParent: returns the previous parent, 0 on failure.
    virtual Handle setParent(Handle child, Handle newParent) = 0;
    virtual std::uint32_t windowStyle(Handle window) = 0;
    // SetWindowLongW(GWL_STYLE): returns the previous style, 0 on failure.
    virtual std::uint32_t setWindowStyle(Handle window, std::uint32_t style) = 0;
    virtual bool moveWindow(Handle window, int x, int y, int width, int height, bool repaint) = 0;
    virtual bool setWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                              std::uint32_t flags) = 0;
    virtual bool setForegroundWindow(Handle window) = 0;
    // GetForegroundWindow: the top-level window the user works in (a window embedded into
    // another counts as that top-level); 0 when there is none or it cannot be told.
    virtual Handle foregroundWindow() = 0;
    // FlashWindowEx with the flags, count and time-out (ms).
    virtual bool flashWindow(Handle window, std::uint32_t flags, std::uint32_t count,
                             std::uint32_t timeout) = 0;
    // The taskbar's sign that `count` accounts wait with unread messages, on the program's
    // own top-level window: the overlay icon of its taskbar button where the taskbar has one
    // (ITaskbarList3::SetOverlayIcon, `description` as its accessible text), the urgency hint
    // where the window manager knows no overlay. A count of 0 takes the sign away. Returns
    // whether the window carries the requested state.
    virtual bool setTaskbarBadge(Handle window, int count, const std::wstring& description) = 0;
    virtual Handle windowFromPoint(int x, int y) = 0;
    // FindWindowW / FindWindowExW: a null or empty text matches anything.
    virtual Handle findWindow(const wchar_t* className, const wchar_t* title) = 0;
    virtual Handle findChildWindow(Handle parent, Handle childAfter, const wchar_t* className,
                                   const wchar_t* title) = 0;
    // GetDC/GetPixel/ReleaseDC on the window's client area.
    virtual ColorRef clientPixel(Handle window, int x, int y) = 0;

    // --- Window changes --------------------------------------------------------------------
    // Starts telling `proc` when top-level windows of any process are created, shown,
    // hidden, destroyed or retitled, change owner, or another window comes to the front
    // (SetWinEventHook). Moves and resizes are not told. The calls come on the thread that
    // started the watch, which must run an event loop, some time after the change: by then
    // the window may have changed again or be gone. Changes this process makes itself are
    // told like any other. Returns the watch (> 0), or 0 when this backend cannot tell
    // changes or the thread runs no event loop: then the caller has to look by itself.
    virtual int watchWindowChanges(WindowChangeProc proc, void* context)
    {
        (void)proc;
        (void)context;
        return 0;
    }
    // Ends a watch. Called on the watch's thread, no call of it comes after this returns.
    virtual void unwatchWindowChanges(int watch) { (void)watch; }

    // --- Input ---------------------------------------------------------------------------
    virtual bool cursorPos(int* x, int* y) = 0;
    // One keyboard input per call (SendInput); returns the number of inputs inserted.
    virtual unsigned sendKeyboardInput(std::uint16_t virtualKey, std::uint16_t scanCode,
                                       std::uint32_t flags) = 0;
    // One mouse input per call; with MOUSEEVENTF_ABSOLUTE the coordinates are 0..65535.
    virtual unsigned sendMouseInput(int dx, int dy, std::uint32_t mouseData,
                                    std::uint32_t flags) = 0;
    // SetWindowsHookExW(WH_MOUSE_LL). Returns the hook, or 0 with the system error code.
    // The procedure is called on the thread that installed the hook.
    virtual Handle installMouseHook(MouseHookProc proc, long* errorCode) = 0;
    virtual std::intptr_t callNextHook(Handle hook, int code, std::uint32_t message,
                                       const MouseHookEvent& event) = 0;
    // RegisterHotKey: a key combination that reaches `proc` whichever window has the
    // keyboard focus, called on the thread that registered it (which must run an event
    // loop). modifiers: MOD_ALT 0x1, MOD_CONTROL 0x2, MOD_SHIFT 0x4, MOD_WIN 0x8;
    // virtualKey: a Windows VK code. Registering an id again replaces its combination.
    // Returns 0, or an error code (1409, ERROR_HOTKEY_ALREADY_REGISTERED, when another
    // program holds it; ERROR_INVALID_PARAMETER for a key the backend cannot grab).
    virtual long registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey,
                                HotKeyProc proc, void* context) = 0;
    // UnregisterHotKey: false when the id was not registered.
    virtual bool unregisterHotKey(int id) = 0;

    // --- Processes -----------------------------------------------------------------------
    // CreateProcessW of `executable` with no arguments, hidden (STARTF_USESHOWWINDOW,
    // SW_HIDE); the handles are closed at once. Gives the process id, 0 on failure.
    virtual std::uint32_t createHiddenProcess(const std::wstring& executable) = 0;
    // Starts a command line detached from this process (the program and its arguments as a
    // shell-style line with double quotes). Returns whether it started.
    virtual bool startDetached(const std::wstring& commandLine) = 0;
    // Ends a process: politely, or at once when `force` is set.
    virtual bool endProcess(std::uint32_t pid, bool force) = 0;
    virtual bool processExists(std::uint32_t pid) = 0;

    // --- Registry ------------------------------------------------------------------------
    // GetNativeSystemInfo, looked up at run time: false when the call does not exist.
    virtual bool nativeArchitecture(std::uint16_t* architecture) = 0;
    // RegOpenKeyExW: returns ERROR_SUCCESS and a key handle, or the error code.
    virtual long regOpenKey(RegRoot root, const std::wstring& path, std::uint32_t access,
                            Handle* key) = 0;
    // RegEnumKeyExW of subkey `index` (names up to 255 characters).
    virtual long regEnumKey(Handle key, std::uint32_t index, std::wstring* name) = 0;
    // RegQueryValueExW: the value's type and raw bytes (REG_SZ: UTF-16LE with its NUL).
    virtual long regQueryValue(Handle key, const std::wstring& valueName, std::uint32_t* type,
                               std::vector<std::uint8_t>* data) = 0;
    virtual void regCloseKey(Handle key) = 0;

    // --- Shell tray ----------------------------------------------------------------------
    // The buttons of a tray toolbar (the notification area's or the overflow's). Buttons
    // whose data cannot be addressed are left out. `errorCode` gets the system error of a
    // failed allocation.
    virtual TrayAccess trayButtons(Handle toolbar, std::vector<TrayButton>* buttons,
                                   long* errorCode) = 0;

    // --- Identity and secrets ------------------------------------------------------------
    // GetUserNameW; false when the system does not tell.
    virtual bool userName(std::wstring* name) = 0;
    virtual bool volumeSerialNumber(const std::wstring& rootPath, std::uint32_t* serial) = 0;
    virtual bool cpuidLeaf1(std::uint32_t* eax, std::uint32_t* edx) = 0;
    // Per-user protection of a secret (CryptProtectData): only this user on this machine
    // can unprotect the blob.
    virtual bool protectSecret(const std::string& plain, std::string* blob) = 0;
    virtual bool unprotectSecret(const std::string& blob, std::string* plain) = 0;
};

// The process-wide desktop. When none was installed, the backend chosen for this machine is
// created on first use (see createDefaultDesktop()).
POLYPLATFORM_EXPORT Desktop& desktop();
// Replaces the process-wide desktop; the previous one stays alive until the process ends, so
// a thread still inside a call is never left with a dangling object.
POLYPLATFORM_EXPORT void install(std::unique_ptr<Desktop> backend);
// The backend for this process: the simulated desktop unless a live one is selected.
POLYPLATFORM_EXPORT std::unique_ptr<Desktop> createDefaultDesktop();

} // namespace platform
