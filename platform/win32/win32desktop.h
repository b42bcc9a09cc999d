#pragma once

// The live Windows desktop: every operation of platform::Desktop on the Windows API.
// The header stays free of windows.h so that whoever creates the backend does not inherit
// the Windows macros; handles are kept as plain integers here.

#include "../desktop.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class POLYPLATFORM_EXPORT Win32Desktop final : public Desktop
{
public:
    Win32Desktop();
    ~Win32Desktop() override;
    Win32Desktop(const Win32Desktop&) = delete;
    Win32Desktop& operator=(const Win32Desktop&) = delete;

    const char* backendName() const override { return "win32"; }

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
    // SetWinEventHook, out of context: the system posts the events to the watching thread.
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

    // How long a polite endProcess waits for the process to close its windows and go
    // before it ends the process at once.
    static constexpr unsigned kPoliteEndGraceMs = 5000;

    struct HotKeyTable;

private:
    void releaseShellAccess();

    // The registered hot keys and the message-only window their WM_HOTKEY goes to.
    std::unique_ptr<HotKeyTable> m_hotKeys;

    // Access to the shell process whose tray toolbars are read: its handle and the two
    // answer blocks allocated in it. Made by the first read and kept; made again only when
    // the toolbars belong to another process (the shell was restarted).
    std::mutex m_shellMutex;
    std::uint32_t m_shellPid = 0;
    void* m_shellProcess = nullptr;
    std::uintptr_t m_buttonBlock = 0;
    std::uintptr_t m_rectBlock = 0;
};

} // namespace platform
