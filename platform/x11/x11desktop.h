#pragma once

// The live desktop of an X11 session: platform::Desktop over Xlib with the XTest and XInput2
// extensions. Window handles are X window ids. The header stays free of Xlib so that whoever
// creates the backend does not inherit its macros (None, Status, Window …).
//
// What each operation does on X11, and which ones X11 cannot do, is written down in
// docs/platform-x11.md.

#include "../desktop.h"

#include <memory>
#include <string>

namespace platform {

class POLYPLATFORM_EXPORT X11Desktop final : public Desktop
{
public:
    // Connects to `displayName` (empty: $DISPLAY). The connection is the backend's own, so it
    // does not share a request queue with the toolkit's. isOpen() tells whether it worked.
    explicit X11Desktop(const std::string& displayName = std::string());
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool isOpen() const;
    // Whether an EWMH window manager runs on the screen (checked again on every call).
    bool windowManagerRunning();
    // The registry file this desktop reads (<data dir>/registry.json unless set).
    std::string registryFile() const;
    void setRegistryFile(const std::string& path);

    const char* backendName() const override { return "x11"; }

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
    // Structure and property changes of the root's children and of every window looked at.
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

    // How long a polite endProcess waits for the process to go after SIGTERM before it is
    // killed.
    static constexpr unsigned kPoliteEndGraceMs = 5000;
    // How long taking a window out of a window manager's frame waits for the manager to let
    // it go.
    static constexpr unsigned kReleaseWaitMs = 500;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace platform
