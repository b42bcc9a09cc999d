#pragma once

// An in-memory desktop: processes, windows, registry, tray toolbars and input, all
// scriptable by tests, with a journal of everything the program asked of it. Thread-safe.

#include "../desktop.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// What a test gives to create a window.
struct SimWindowSpec
{
    std::uint32_t pid = 0;
    std::wstring className;
    std::wstring title;
    Rect rect;
    bool visible = true;
    std::uint32_t style = WS_OVERLAPPEDWINDOW; // WS_VISIBLE is added when visible
    Handle owner = 0;
    Handle parent = 0;
};

// One line of the journal: what the program did.
struct SimEvent
{
    enum Kind {
        ShowWindow,     // window, a = command
        SetParent,      // window, a = new parent
        SetStyle,       // window, a = new style
        MoveWindow,     // window, a = x, b = y, c = width, d = height
        SetWindowPos,   // window, a = insertAfter, b = flags
        Foreground,     // window
        Flash,          // window, a = flags, b = count
        TaskbarBadge,   // window, a = count, text = description
        KeyInput,       // a = virtual key, b = flags
        MouseInput,     // a = dx, b = dy, c = flags
        ProcessStarted, // a = pid, text = executable
        CommandStarted, // text = command line
        ProcessEnded,   // a = pid, b = force
        HookInstalled,  // window = hook handle
        HookFailed,     // a = error code
    };
    Kind kind;
    Handle window = 0;
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::int64_t c = 0;
    std::int64_t d = 0;
    std::wstring text;
};

// A hot key the program has registered.
struct SimHotKey
{
    int id = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t virtualKey = 0;
};

class POLYPLATFORM_EXPORT SimDesktop final : public Desktop
{
public:
    SimDesktop();
    ~SimDesktop() override;

    // --- Scripting ------------------------------------------------------------------------
    // Adds a process (no windows) and returns its id; pid 0 picks the next free id.
    std::uint32_t addProcess(const std::wstring& executable, std::uint32_t pid = 0);
    // Ends a process: its windows are destroyed (no longer windows).
    void killProcess(std::uint32_t pid);
    // Creates a window on top of the z-order and returns its handle.
    Handle addWindow(const SimWindowSpec& spec);
    void destroyWindow(Handle window);
    void setVisible(Handle window, bool visible);
    void setRect(Handle window, const Rect& rect);
    void setTitle(Handle window, const std::wstring& title);
    // The colour GetPixel reports at a client point of the window (default: white).
    void setPixel(Handle window, int x, int y, ColorRef color);
    // windowFromPoint() answers the top-most visible top-level window whose rectangle holds
    // the point, as a real desktop would; the cursor is wherever the test puts it.
    void setCursorPos(int x, int y);
    // Whether changes of windows are told to window watches (on by default); off, they happen
    // unseen, as with a system that drops an event.
    void setChangesTold(bool told);
    // The screen that absolute mouse input (0..65535) is scaled to; 1920 x 1080 by default.
    void setScreenSize(int width, int height);

    // A registry value in one view (KEY_WOW64_32KEY or KEY_WOW64_64KEY; 0 = both views).
    void setRegistryValue(RegRoot root, const std::wstring& path, const std::wstring& name,
                          std::uint32_t type, const std::vector<std::uint8_t>& data,
                          std::uint32_t view = 0);
    void setRegistryString(RegRoot root, const std::wstring& path, const std::wstring& name,
                           const std::wstring& value, std::uint32_t view = 0);
    void setRegistryDword(RegRoot root, const std::wstring& path, const std::wstring& name,
                          std::uint32_t value, std::uint32_t view = 0);
    // Creates a key with no values (so it enumerates and opens).
    void addRegistryKey(RegRoot root, const std::wstring& path, std::uint32_t view = 0);
    // Makes opening a key fail with `error` (ERROR_SUCCESS removes the failure).
    void failRegistryOpen(RegRoot root, const std::wstring& path, std::uint32_t view, long error);
    // 0 = GetNativeSystemInfo missing; otherwise the architecture reported.
    void setNativeArchitecture(bool available, std::uint16_t architecture);

    // Tray: the toolbar window must exist (add it with addWindow); its buttons are set here.
    void setTrayButtons(Handle toolbar, const std::vector<TrayButton>& buttons);
    // The next `count` reads fail with `access` (and `errorCode`).
    void failTrayAccess(TrayAccess access, long errorCode, int count);

    // The next `count` hook installations fail with `errorCode`.
    void failHookInstall(long errorCode, int count);
    // Delivers a mouse event to the installed hooks (newest first, as Windows chains them);
    // returns true when a hook swallowed it. Call it on the thread that should run the hooks.
    bool simulateMouseEvent(std::uint32_t message, int x, int y);
    bool hookInstalled() const;

    // Hot keys: the ones registered now (by id), a combination another program holds
    // (registering it fails with ERROR_HOTKEY_ALREADY_REGISTERED), and a key press that
    // runs the procedure registered for it. Press on the thread that registered the key;
    // returns false when no hot key of the program has that combination.
    std::vector<SimHotKey> hotKeys() const;
    void setHotKeyTaken(std::uint32_t modifiers, std::uint32_t virtualKey, bool taken);
    bool pressHotKey(std::uint32_t modifiers, std::uint32_t virtualKey);

    // Called (outside the desktop's lock) after createHiddenProcess() made a process, so a
    // test can make the new process's windows appear.
    void
    setProcessStartedHook(std::function<void(std::uint32_t pid, const std::wstring& exe)> hook);
    // Called after startDetached(); by default a command naming a Tools executable with a
    // window handle ends the process owning that window, as the real sibling would.
    void setCommandHook(std::function<void(const std::wstring& commandLine)> hook);
    // createHiddenProcess() fails for an empty path and otherwise makes a new process.
    void setUserName(const std::wstring& name, bool available = true);
    void setVolumeSerial(std::uint32_t serial, bool available = true);
    void setCpuid(std::uint32_t eax, std::uint32_t edx);
    // The folder that holds the per-user key of protectSecret (default: the bridge's data
    // directory).
    void setSecretKeyFolder(const std::string& folder);

    // --- Reading back ---------------------------------------------------------------------
    std::vector<SimEvent> journal() const;
    void clearJournal();
    std::vector<std::uint32_t> processes() const;
    std::vector<Handle> windowsOf(std::uint32_t pid) const;
    std::uint32_t styleOf(Handle window) const;
    Handle parentOf(Handle window) const;
    bool isTopMost(Handle window) const;

    // Seeds the desktop from a JSON description (format: docs/sim-json.md). Returns false with a
    // message on malformed input.
    bool loadJson(const std::string& json, std::string* error);

    // --- Desktop ----------------------------------------------------------------------------
    const char* backendName() const override { return "sim"; }
    bool enumWindows(EnumWindowsProc proc, void* context) override;
    bool isWindow(Handle window) override;
    bool isWindowVisible(Handle window) override;
    int className(Handle window, wchar_t* buffer, int maxChars) override;
    int realClassName(Handle window, wchar_t* buffer, int maxChars) override;
    std::wstring windowText(Handle window) override;
    Handle owner(Handle window) override;
    Handle parent(Handle window) override;
    std::uint32_t windowProcessId(Handle window) override;
    bool windowRect(Handle window, Rect* rect) override;
    bool isZoomed(Handle window) override;
    bool showWindow(Handle window, int command) override;
    Handle setParent(Handle child, Handle newParent) override;
    std::uint32_t windowStyle(Handle window) override;
    std::uint32_t setWindowStyle(Handle window, std::uint32_t style) override;
    bool moveWindow(Handle window, int x, int y, int width, int height, bool repaint) override;
    bool setWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                      std::uint32_t flags) override;
    bool setForegroundWindow(Handle window) override;
    Handle foregroundWindow() override;
    bool flashWindow(Handle window, std::uint32_t flags, std::uint32_t count,
                     std::uint32_t timeout) override;
    bool setTaskbarBadge(Handle window, int count, const std::wstring& description) override;
    Handle windowFromPoint(int x, int y) override;
    Handle findWindow(const wchar_t* className, const wchar_t* title) override;
    Handle findChildWindow(Handle parent, Handle childAfter, const wchar_t* className,
                           const wchar_t* title) override;
    ColorRef clientPixel(Handle window, int x, int y) override;
    // Tells the changes made through this class, by the program and by the test alike.
    int watchWindowChanges(WindowChangeProc proc, void* context) override;
    void unwatchWindowChanges(int watch) override;
    bool cursorPos(int* x, int* y) override;
    unsigned sendKeyboardInput(std::uint16_t virtualKey, std::uint16_t scanCode,
                               std::uint32_t flags) override;
    unsigned sendMouseInput(int dx, int dy, std::uint32_t mouseData, std::uint32_t flags) override;
    Handle installMouseHook(MouseHookProc proc, long* errorCode) override;
    std::intptr_t callNextHook(Handle hook, int code, std::uint32_t message,
                               const MouseHookEvent& event) override;
    long registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey, HotKeyProc proc,
                        void* context) override;
    bool unregisterHotKey(int id) override;
    std::uint32_t createHiddenProcess(const std::wstring& executable) override;
    bool startDetached(const std::wstring& commandLine) override;
    bool endProcess(std::uint32_t pid, bool force) override;
    bool processExists(std::uint32_t pid) override;
    bool nativeArchitecture(std::uint16_t* architecture) override;
    long regOpenKey(RegRoot root, const std::wstring& path, std::uint32_t access,
                    Handle* key) override;
    long regEnumKey(Handle key, std::uint32_t index, std::wstring* name) override;
    long regQueryValue(Handle key, const std::wstring& valueName, std::uint32_t* type,
                       std::vector<std::uint8_t>* data) override;
    void regCloseKey(Handle key) override;
    TrayAccess trayButtons(Handle toolbar, std::vector<TrayButton>* buttons,
                           long* errorCode) override;
    bool userName(std::wstring* name) override;
    bool volumeSerialNumber(const std::wstring& rootPath, std::uint32_t* serial) override;
    bool cpuidLeaf1(std::uint32_t* eax, std::uint32_t* edx) override;
    bool protectSecret(const std::string& plain, std::string* blob) override;
    bool unprotectSecret(const std::string& blob, std::string* plain) override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace platform
