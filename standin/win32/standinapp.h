#pragma once

// The stand-in messenger for Windows: a small program that shows the windows, the tray icon
// and the data files the program expects of the messenger, and that tests steer through
// window messages. Its behaviour is described in standin/README.md.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include "accountfiles.h"

#include <string>
#include <vector>

namespace standin {

// Messages a test (or another program) posts to any of the stand-in's windows.
constexpr UINT kMsgLogin =
    WM_APP + 1; // log the account in: the main window replaces the login window
constexpr UINT kMsgBlink = WM_APP + 2;  // wParam 1 starts the tray icon blinking, 0 stops it
constexpr UINT kMsgBadge = WM_APP + 3;  // wParam 1 shows the red unread badge, 0 hides it
constexpr UINT kMsgLogout = WM_APP + 4; // back to the login window (the account was logged out)
constexpr UINT kMsgTray = WM_APP + 10;  // the tray icon's own notifications

struct StandinOptions
{
    std::wstring dataFolder; // empty: from the registry, else the Documents folder
    std::string accountId;   // empty: the last login of config.data, else a new id
    std::string name;        // empty: the account file's name, else the id
    std::string avatarHost = "wx.qlogo.cn";
    std::wstring logFile;  // where events are appended as UTF-8 lines; empty: none
    std::wstring pasteLog; // where every paste into the chat input is appended; empty: none
    bool loginAtStart = false;
    bool blink = false;
    bool unread = false;
};

// Reads the command line; false with a message for anything it does not understand.
bool parseOptions(int argc, wchar_t** argv, StandinOptions* options, std::wstring* error);

class StandinApp
{
public:
    explicit StandinApp(const StandinOptions& options);
    ~StandinApp();
    StandinApp(const StandinApp&) = delete;
    StandinApp& operator=(const StandinApp&) = delete;

    // Shows the login window (or logs in at once) and runs until a window is closed.
    int run(HINSTANCE instance);

    static constexpr int kLoginWidth = 280;
    static constexpr int kLoginHeight = 400;
    static constexpr int kLoginShadowMargin = 19; // the login shadow is 38 px larger
    static constexpr int kMainWidth = 850;
    static constexpr int kMainHeight = 600;
    static constexpr int kMainShadowMargin = 20; // the main shadow is 40 px larger
    static constexpr int kBadgeX = 40;
    static constexpr int kBadgeY = 80;
    static constexpr COLORREF kBadgeColour = RGB(0xFA, 0x51, 0x51);
    static constexpr UINT kRetireDelayMs = 5000; // a replaced window lives on this long, hidden

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK chatInputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool registerClasses();
    HWND createWindow(const wchar_t* className, DWORD style, DWORD exStyle, int x, int y, int width,
                      int height);
    void showLoginWindow();
    void login();
    void logout();
    void retire(HWND window, HWND shadow);
    void destroyRetired(HWND window);
    void destroyLoginWindows();
    void destroyMainWindows();
    void layoutMainWindow();
    void logPaste();
    void setBlinking(bool on);
    void addTrayIcon(HWND owner);
    void removeTrayIcon();
    void updateTrayIcon(bool lit);
    void quit();
    void paint(HWND window);

    std::wstring dataFolder() const;
    Account accountToLogIn() const;
    bool writeAccountFiles(const Account& account);
    void log(const std::string& line) const;

    StandinOptions m_options;
    HINSTANCE m_instance = nullptr;
    HWND m_login = nullptr;
    HWND m_loginShadow = nullptr;
    HWND m_loginButton = nullptr;
    HWND m_main = nullptr;
    HWND m_mainShadow = nullptr;
    HWND m_chatInput = nullptr;
    HWND m_trayOwner = nullptr;
    std::vector<HWND> m_retired; // replaced windows, hidden, destroyed after kRetireDelayMs
    WNDPROC m_editProc = nullptr;
    HICON m_icon = nullptr;
    bool m_blinking = false;
    bool m_iconLit = true;
    bool m_unread = false;
    bool m_quitting = false;
    Account m_account;
};

} // namespace standin
