#include "standinapp.h"

#include <shlobj.h>

#include <cwchar>
#include <string>
#include <vector>

namespace standin {

namespace {

constexpr wchar_t kLoginClass[] = L"WeChatLoginWndForPC";
constexpr wchar_t kMainClass[] = L"WeChatMainWndForPC";
constexpr wchar_t kShadowClass[] = L"popupshadow";
constexpr wchar_t kTitle[] = L"微信";
constexpr UINT_PTR kBlinkTimer = 1;
constexpr UINT_PTR kRetireTimer = 2;
constexpr UINT kBlinkIntervalMs = 500;
constexpr UINT kTrayId = 1;
constexpr int kLoginButtonId = 100;
constexpr int kChatInputId = 101;

std::string toUtf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

std::wstring fromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

std::string handleText(HWND window)
{
    return std::to_string(reinterpret_cast<std::uintptr_t>(window));
}

bool readFile(const std::wstring& path, std::string* bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes->clear();
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes->append(buffer, read);
    CloseHandle(file);
    return true;
}

bool writeFile(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    CloseHandle(file);
    return ok;
}

// Creates a folder and every missing folder above it.
bool makeFolders(const std::wstring& path)
{
    for (std::size_t at = path.find_first_of(L"\\/", 3);; at = path.find_first_of(L"\\/", at + 1)) {
        const std::wstring part = path.substr(0, at);
        if (!part.empty() && !CreateDirectoryW(part.c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
        if (at == std::wstring::npos)
            return true;
    }
}

std::wstring registryString(const wchar_t* valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tencent\\WeChat", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return {};
    }
    std::wstring value;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size >= sizeof(wchar_t)) {
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &size) == ERROR_SUCCESS) {
            value = buffer.data();
        }
    }
    RegCloseKey(key);
    return value;
}

std::wstring documentsFolder()
{
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return {};
    return path;
}

} // namespace

bool parseOptions(int argc, wchar_t** argv, StandinOptions* options, std::wstring* error)
{
    bool avatarHostGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--login") {
            options->loginAtStart = true;
        } else if (arg == L"--blink") {
            options->blink = true;
        } else if (arg == L"--unread") {
            options->unread = true;
        } else if (arg == L"--data" && hasValue) {
            options->dataFolder = argv[++i];
        } else if (arg == L"--account" && hasValue) {
            options->accountId = toUtf8(argv[++i]);
        } else if (arg == L"--name" && hasValue) {
            options->name = toUtf8(argv[++i]);
        } else if (arg == L"--avatar-host" && hasValue) {
            options->avatarHost = toUtf8(argv[++i]);
            avatarHostGiven = true;
        } else if (arg == L"--log" && hasValue) {
            options->logFile = argv[++i];
        } else if (arg == L"--paste-log" && hasValue) {
            options->pasteLog = argv[++i];
        } else {
            *error = L"unknown or incomplete option: " + arg;
            return false;
        }
    }
    // A stand-in started without arguments (as the program starts the messenger) can still
    // be told where to report.
    const auto fromEnvironment = [](const wchar_t* name, std::wstring* value) {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = GetEnvironmentVariableW(name, path, MAX_PATH);
        if (value->empty() && length > 0 && length < MAX_PATH)
            *value = path;
    };
    fromEnvironment(L"STANDIN_LOG", &options->logFile);
    fromEnvironment(L"STANDIN_PASTE_LOG", &options->pasteLog);
    std::wstring avatarHost;
    fromEnvironment(L"STANDIN_AVATAR_HOST", &avatarHost);
    if (!avatarHostGiven && !avatarHost.empty())
        options->avatarHost = toUtf8(avatarHost);
    if (options->accountId.find_first_of("\\/") != std::string::npos || options->accountId == "." ||
        options->accountId == "..") {
        *error = L"an account id is a folder name: no separators";
        return false;
    }
    if (options->accountId.size() > kMaxIdBytes || options->name.size() > kMaxNameBytes) {
        *error = L"the account id or name is too long for the account file";
        return false;
    }
    return true;
}

StandinApp::StandinApp(const StandinOptions& options)
    : m_options(options)
    , m_unread(options.unread)
{
}

StandinApp::~StandinApp()
{
    removeTrayIcon();
}

int StandinApp::run(HINSTANCE instance)
{
    m_instance = instance;
    if (!registerClasses())
        return 1;
    m_icon = LoadIconW(nullptr, IDI_APPLICATION);
    log("started pid=" + std::to_string(GetCurrentProcessId()));
    showLoginWindow();
    if (m_options.loginAtStart)
        login();
    if (m_options.blink)
        setBlinking(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    log("exit");
    return 0;
}

bool StandinApp::registerClasses()
{
    const wchar_t* classes[] = {kLoginClass, kMainClass, kShadowClass};
    for (const wchar_t* name : classes) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = windowProc;
        wc.hInstance = m_instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = name;
        if (!RegisterClassExW(&wc))
            return false;
    }
    return true;
}

HWND StandinApp::createWindow(const wchar_t* className, DWORD style, DWORD exStyle, int x, int y,
                              int width, int height)
{
    HWND window = CreateWindowExW(exStyle, className, kTitle, style, x, y, width, height, nullptr,
                                  nullptr, m_instance, nullptr);
    if (window)
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return window;
}

// A process started hidden has its first show turned into a hide by the system; the
// messenger shows its windows all the same, so the stand-in shows again when that happened.
static void showForSure(HWND window, int command)
{
    ShowWindow(window, command);
    if (!IsWindowVisible(window))
        ShowWindow(window, command);
}

void StandinApp::showLoginWindow()
{
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kLoginWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kLoginHeight) / 2;
    const DWORD popup = WS_POPUP | WS_CLIPSIBLINGS;
    m_loginShadow =
        createWindow(kShadowClass, popup, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                     x - kLoginShadowMargin, y - kLoginShadowMargin,
                     kLoginWidth + 2 * kLoginShadowMargin, kLoginHeight + 2 * kLoginShadowMargin);
    m_login = createWindow(kLoginClass, popup | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX,
                           WS_EX_APPWINDOW, x, y, kLoginWidth, kLoginHeight);
    if (!m_login || !m_loginShadow)
        return;
    m_loginButton = CreateWindowExW(0, L"BUTTON", L"登录", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                    40, 300, kLoginWidth - 80, 40, m_login,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLoginButtonId)),
                                    m_instance, nullptr);
    showForSure(m_loginShadow, SW_SHOWNOACTIVATE);
    showForSure(m_login, SW_SHOW);
    log("login-window " + handleText(m_login) + " shadow " + handleText(m_loginShadow));
    addTrayIcon(m_login);
}

void StandinApp::login()
{
    if (m_main || !m_login)
        return;
    m_account = accountToLogIn();
    if (!writeAccountFiles(m_account))
        log("account-files failed");

    const int x = (GetSystemMetrics(SM_CXSCREEN) - kMainWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kMainHeight) / 2;
    const DWORD popup = WS_POPUP | WS_CLIPSIBLINGS;
    m_mainShadow =
        createWindow(kShadowClass, popup, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                     x - kMainShadowMargin, y - kMainShadowMargin,
                     kMainWidth + 2 * kMainShadowMargin, kMainHeight + 2 * kMainShadowMargin);
    m_main = createWindow(kMainClass,
                          popup | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                          WS_EX_APPWINDOW, x, y, kMainWidth, kMainHeight);
    if (!m_main || !m_mainShadow)
        return;
    m_chatInput = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 300,
        kMainHeight - 140, kMainWidth - 320, 120, m_main,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kChatInputId)), m_instance, nullptr);
    if (m_chatInput) {
        // Pastes are seen in the input's own procedure, before the control inserts them.
        SetWindowLongPtrW(m_chatInput, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            m_chatInput, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(chatInputProc)));
    }
    showForSure(m_mainShadow, SW_SHOWNOACTIVATE);
    showForSure(m_main, SW_SHOW);
    log("main-window " + handleText(m_main) + " shadow " + handleText(m_mainShadow) + " account " +
        m_account.id);
    // Only now does the login window go: whoever watches the messenger finds its new window
    // before the old one disappears.
    removeTrayIcon();
    HWND login = m_login;
    HWND loginShadow = m_loginShadow;
    m_login = m_loginShadow = m_loginButton = nullptr;
    retire(login, loginShadow);
    addTrayIcon(m_main);
    if (m_blinking)
        SetTimer(m_main, kBlinkTimer, kBlinkIntervalMs, nullptr);
}

void StandinApp::logout()
{
    if (!m_main)
        return;
    removeTrayIcon();
    HWND main = m_main;
    HWND shadow = m_mainShadow;
    KillTimer(main, kBlinkTimer);
    m_main = m_mainShadow = m_chatInput = nullptr;
    showLoginWindow();
    retire(main, shadow);
    if (m_blinking && m_login)
        SetTimer(m_login, kBlinkTimer, kBlinkIntervalMs, nullptr);
}

void StandinApp::retire(HWND window, HWND shadow)
{
    // The replaced window goes out of sight at once but stays a window a while longer, as
    // with the messenger: a watcher that takes an instance whose current window is gone for
    // ended must see the new window first.
    for (HWND replaced : {window, shadow}) {
        if (!replaced)
            continue;
        KillTimer(replaced, kBlinkTimer);
        ShowWindow(replaced, SW_HIDE);
        m_retired.push_back(replaced);
        SetTimer(replaced, kRetireTimer, kRetireDelayMs, nullptr);
    }
}

void StandinApp::destroyRetired(HWND window)
{
    for (auto it = m_retired.begin(); it != m_retired.end(); ++it) {
        if (*it == window) {
            m_retired.erase(it);
            KillTimer(window, kRetireTimer);
            DestroyWindow(window);
            return;
        }
    }
}

void StandinApp::destroyLoginWindows()
{
    HWND login = m_login;
    HWND shadow = m_loginShadow;
    m_login = m_loginShadow = m_loginButton = nullptr;
    if (login)
        DestroyWindow(login);
    if (shadow)
        DestroyWindow(shadow);
}

void StandinApp::destroyMainWindows()
{
    HWND main = m_main;
    HWND shadow = m_mainShadow;
    m_main = m_mainShadow = m_chatInput = nullptr;
    if (main)
        DestroyWindow(main);
    if (shadow)
        DestroyWindow(shadow);
}

void StandinApp::addTrayIcon(HWND owner)
{
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = owner;
    data.uID = kTrayId;
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = kMsgTray;
    data.hIcon = (m_blinking && !m_iconLit) ? nullptr : m_icon;
    wcsncpy(data.szTip, kTitle, sizeof(data.szTip) / sizeof(data.szTip[0]) - 1);
    const bool ok = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    if (ok)
        m_trayOwner = owner;
    log(std::string("tray-add ") + (ok ? "ok" : "failed") + " owner " + handleText(owner));
}

void StandinApp::removeTrayIcon()
{
    if (!m_trayOwner)
        return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = m_trayOwner;
    data.uID = kTrayId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    m_trayOwner = nullptr;
}

void StandinApp::updateTrayIcon(bool lit)
{
    m_iconLit = lit;
    if (!m_trayOwner)
        return;
    // The shell keeps a null icon for the dark phase, which is how a blinking icon is told
    // from a lit one.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = m_trayOwner;
    data.uID = kTrayId;
    data.uFlags = NIF_ICON;
    data.hIcon = lit ? m_icon : nullptr;
    const bool ok = Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    log(std::string("tray-icon ") + (lit ? "lit " : "dark ") + (ok ? "ok" : "failed"));
}

void StandinApp::setBlinking(bool on)
{
    if (on == m_blinking)
        return;
    m_blinking = on;
    HWND timerWindow = m_main ? m_main : m_login;
    if (on) {
        updateTrayIcon(false);
        if (timerWindow)
            SetTimer(timerWindow, kBlinkTimer, kBlinkIntervalMs, nullptr);
    } else {
        if (m_main)
            KillTimer(m_main, kBlinkTimer);
        if (m_login)
            KillTimer(m_login, kBlinkTimer);
        updateTrayIcon(true);
    }
}

void StandinApp::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    removeTrayIcon();
    destroyMainWindows();
    destroyLoginWindows();
    while (!m_retired.empty())
        destroyRetired(m_retired.back());
    PostQuitMessage(0);
}

void StandinApp::paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    COLORREF background = RGB(0xF5, 0xF5, 0xF5);
    if (window == m_loginShadow || window == m_mainShadow)
        background = RGB(0x80, 0x80, 0x80);
    else if (window == m_login)
        background = RGB(0xFF, 0xFF, 0xFF);
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    if (window == m_login || window == m_main) {
        SetBkMode(dc, TRANSPARENT);
        const std::wstring caption =
            window == m_login ? L"微信 (stand-in)" : fromUtf8(m_account.name) + L" (stand-in)";
        TextOutW(dc, 20, 20, caption.c_str(), static_cast<int>(caption.size()));
    }
    if (window == m_main && m_unread) {
        RECT badge{kBadgeX - 10, kBadgeY - 10, kBadgeX + 10, kBadgeY + 10};
        HBRUSH red = CreateSolidBrush(kBadgeColour);
        FillRect(dc, &badge, red);
        DeleteObject(red);
    }
    EndPaint(window, &ps);
}

LRESULT CALLBACK StandinApp::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* app = reinterpret_cast<StandinApp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!app)
        return DefWindowProcW(window, message, wParam, lParam);
    return app->handle(window, message, wParam, lParam);
}

LRESULT CALLBACK StandinApp::chatInputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* app = reinterpret_cast<StandinApp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!app || !app->m_editProc)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_PASTE)
        app->logPaste();
    return CallWindowProcW(app->m_editProc, window, message, wParam, lParam);
}

void StandinApp::logPaste()
{
    if (m_options.pasteLog.empty() || !OpenClipboard(m_main))
        return;
    std::wstring text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (text.empty())
        return;
    HANDLE file = CreateFileW(m_options.pasteLog.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string bytes = toUtf8(text) + "\n";
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

void StandinApp::layoutMainWindow()
{
    // The input keeps to the bottom right as the program resizes the window to its page.
    if (!m_main || !m_chatInput)
        return;
    RECT client;
    GetClientRect(m_main, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    MoveWindow(m_chatInput, 300, height > 140 ? height - 140 : 0, width > 320 ? width - 320 : 0,
               120, TRUE);
}

LRESULT StandinApp::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        if (window == m_main)
            layoutMainWindow();
        break;
    case WM_SETFOCUS:
        // Whatever gives the main window the keyboard, typing goes to the chat input.
        if (window == m_main && m_chatInput) {
            SetFocus(m_chatInput);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
        if (window == m_main) {
            log("click " + std::to_string(static_cast<short>(LOWORD(lParam))) + " " +
                std::to_string(static_cast<short>(HIWORD(lParam))));
            if (m_chatInput)
                SetFocus(m_chatInput);
            return 0;
        }
        break;
    case kMsgLogin:
        login();
        return 0;
    case kMsgLogout:
        logout();
        return 0;
    case kMsgBlink:
        setBlinking(wParam != 0);
        return 0;
    case kMsgBadge:
        m_unread = wParam != 0;
        if (m_main)
            InvalidateRect(m_main, nullptr, TRUE);
        return 0;
    case kMsgTray:
        if (LOWORD(lParam) == WM_LBUTTONUP)
            log("tray-click");
        return 0;
    case WM_TIMER:
        if (wParam == kRetireTimer) {
            destroyRetired(window);
            return 0;
        }
        if (wParam == kBlinkTimer && m_blinking) {
            updateTrayIcon(!m_iconLit);
            return 0;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == kLoginButtonId && HIWORD(wParam) == BN_CLICKED) {
            // Not from inside the button's own notification: the button goes with its window.
            PostMessageW(window, kMsgLogin, 0, 0);
            return 0;
        }
        if (LOWORD(wParam) == kChatInputId && HIWORD(wParam) == EN_CHANGE && m_chatInput) {
            const int length = GetWindowTextLengthW(m_chatInput);
            std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
            GetWindowTextW(m_chatInput, &text[0], length + 1);
            text.resize(static_cast<std::size_t>(length));
            log("chat " + toUtf8(text));
            return 0;
        }
        break;
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_CLOSE:
        // Closing the login or the main window ends the stand-in; the shadows only go with
        // their window.
        if (window == m_login || window == m_main)
            quit();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring StandinApp::dataFolder() const
{
    if (!m_options.dataFolder.empty())
        return m_options.dataFolder;
    std::wstring folder = registryString(L"FileSavePath");
    if (folder.empty())
        folder = registryString(L"FilesSavePath");
    if (folder.empty() || _wcsicmp(folder.c_str(), L"MyDocument:") == 0)
        folder = documentsFolder();
    return folder;
}

Account StandinApp::accountToLogIn() const
{
    const std::wstring folder = dataFolder();
    Account account;
    account.id = m_options.accountId;
    if (account.id.empty()) {
        std::string record;
        if (readFile(folder + L"\\WeChat Files\\All Users\\config\\config.data", &record))
            account.id = lastLoginAccount(record);
    }
    if (account.id.empty() || account.id == "NewChat")
        account.id = "wxid_standin" + std::to_string(GetCurrentProcessId());
    std::string existing;
    Account known;
    if (readFile(folder + L"\\WeChat Files\\" + fromUtf8(account.id) + L"\\config\\AccInfo.dat",
                 &existing) &&
        decodeAccountInfo(existing, &known) && known.id == account.id) {
        account.name = known.name;
    }
    if (!m_options.name.empty())
        account.name = m_options.name;
    if (account.name.empty())
        account.name = account.id.substr(0, kMaxNameBytes);
    account.avatarUrl = "http://" + m_options.avatarHost + "/mmhead/" + account.id + "/132";
    if (account.avatarUrl.size() > kMaxUrlBytes)
        account.avatarUrl.clear();
    return account;
}

bool StandinApp::writeAccountFiles(const Account& account)
{
    std::wstring folder = dataFolder();
    for (auto& c : folder) {
        if (c == L'/')
            c = L'\\';
    }
    const std::wstring files = folder + L"\\WeChat Files\\";
    const std::wstring accountConfig = files + fromUtf8(account.id) + L"\\config";
    const std::wstring shared = files + L"All Users\\config";
    const std::string info = encodeAccountInfo(account);
    if (info.empty() || !makeFolders(accountConfig) || !makeFolders(shared))
        return false;
    return writeFile(accountConfig + L"\\AccInfo.dat", info) &&
           writeFile(shared + L"\\config.data", encodeLastLogin(toUtf8(folder), account.id));
}

void StandinApp::log(const std::string& line) const
{
    if (m_options.logFile.empty())
        return;
    HANDLE file =
        CreateFileW(m_options.logFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace standin
