#include "winfixtures.h"

#include <commctrl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace wintest {

std::wstring exeDir()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    const std::size_t slash = dir.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : dir.substr(0, slash);
}

std::wstring standinPath()
{
    return exeDir() + L"\\WeChat.exe";
}
std::wstring toolsPath()
{
    return exeDir() + L"\\Tools.exe";
}

std::wstring widen(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], size);
    return out;
}

std::string narrow(const std::wstring& text)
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

namespace {

void removeTree(const std::wstring& path)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

} // namespace

TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    m_path = std::wstring(base) + L"pvwin32-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++counter);
    CreateDirectoryW(m_path.c_str(), nullptr);
}

TempDir::~TempDir()
{
    removeTree(m_path);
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

bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (condition())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        // Wake up for anything sent or posted to this thread, else look again shortly.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

ChildProcess::~ChildProcess()
{
    if (m_process) {
        if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process, 1);
            WaitForSingleObject(m_process, 5000);
        }
        CloseHandle(m_process);
    }
    if (m_errRead)
        CloseHandle(m_errRead);
}

bool ChildProcess::start(const std::wstring& executable, const std::wstring& arguments,
                         bool captureErr)
{
    std::wstring line = L"\"" + executable + L"\"";
    if (!arguments.empty())
        line += L" " + arguments;
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    HANDLE errWrite = nullptr;
    if (captureErr) {
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        if (!CreatePipe(&m_errRead, &errWrite, &inherit, 0))
            return false;
        SetHandleInformation(m_errRead, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdError = errWrite;
        startup.hStdOutput = errWrite;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION info{};
    const BOOL ok = CreateProcessW(executable.c_str(), buffer.data(), nullptr, nullptr,
                                   captureErr ? TRUE : FALSE, 0, nullptr, nullptr, &startup, &info);
    if (errWrite)
        CloseHandle(errWrite);
    if (!ok)
        return false;
    CloseHandle(info.hThread);
    m_process = info.hProcess;
    m_pid = info.dwProcessId;
    return true;
}

bool ChildProcess::running() const
{
    return m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT;
}

bool ChildProcess::wait(DWORD timeoutMs, DWORD* exitCode)
{
    if (!m_process || WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0)
        return false;
    if (exitCode)
        GetExitCodeProcess(m_process, exitCode);
    return true;
}

std::string ChildProcess::standardError()
{
    std::string text;
    if (!m_errRead)
        return text;
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(m_errRead, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    return text;
}

namespace {

struct FindContext
{
    platform::Desktop* desktop;
    std::uint32_t pid;
    const wchar_t* className;
    platform::Handle found;
};

bool findWindowOfProcess(platform::Handle window, void* context)
{
    auto* ctx = static_cast<FindContext*>(context);
    if (!ctx->desktop->isWindowVisible(window) || ctx->desktop->windowProcessId(window) != ctx->pid)
        return true;
    if (classOf(*ctx->desktop, window) != ctx->className)
        return true;
    ctx->found = window;
    return false;
}

} // namespace

platform::Handle topLevelWindowOf(platform::Desktop& desktop, std::uint32_t pid,
                                  const wchar_t* className)
{
    FindContext ctx{&desktop, pid, className, 0};
    desktop.enumWindows(findWindowOfProcess, &ctx);
    return ctx.found;
}

std::wstring classOf(platform::Desktop& desktop, platform::Handle window)
{
    wchar_t name[260];
    const int length = desktop.className(window, name, 260);
    return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// --- The toolbar peer ---------------------------------------------------------------------

namespace {

LRESULT CALLBACK peerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// One icon's data as the 64-bit shell keeps it: owner window at 0, icon at 24, the owner's
// executable at 48.
void writeItem(unsigned char* item, std::uint64_t owner, std::uint64_t icon,
               const std::wstring& exePath)
{
    std::memset(item, 0, 1024);
    std::memcpy(item + 0, &owner, sizeof(owner));
    std::memcpy(item + 24, &icon, sizeof(icon));
    std::memcpy(item + 48, exePath.c_str(), (exePath.size() + 1) * sizeof(wchar_t));
}

} // namespace

int runTrayPeer(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::uint64_t owner = std::strtoull(argv[2], nullptr, 10);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = peerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTrayPeerClass;
    RegisterClassExW(&wc);
    // Named only once its toolbar is complete: the test looks for it by that name.
    HWND peer = CreateWindowExW(0, kTrayPeerClass, L"", WS_POPUP, 0, 0, 400, 60, nullptr, nullptr,
                                wc.hInstance, nullptr);
    HWND toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                   WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_NORESIZE |
                                       CCS_NODIVIDER | CCS_NOPARENTALIGN,
                                   0, 0, 400, 40, peer, nullptr, wc.hInstance, nullptr);
    if (!peer || !toolbar)
        return 1;
    SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 16));
    SendMessageW(toolbar, TB_SETBUTTONSIZE, 0, MAKELPARAM(24, 40));

    // Two icons of the messenger and the shell's own, plus a button without data.
    static unsigned char items[3][1024];
    writeItem(items[0], owner, 0, L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe");
    writeItem(items[1], owner, kPeerLitIcon, L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe");
    writeItem(items[2], 0, 0x20077, L"C:\\Windows\\explorer.exe");
    TBBUTTON buttons[4] = {};
    const DWORD_PTR data[4] = {static_cast<DWORD_PTR>(-1), reinterpret_cast<DWORD_PTR>(items[0]),
                               reinterpret_cast<DWORD_PTR>(items[1]),
                               reinterpret_cast<DWORD_PTR>(items[2])};
    for (int i = 0; i < 4; ++i) {
        buttons[i].iBitmap = I_IMAGENONE;
        buttons[i].idCommand = 100 + i;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = BTNS_BUTTON;
        buttons[i].dwData = data[i];
        buttons[i].iString = -1;
    }
    SendMessageW(toolbar, TB_ADDBUTTONSW, 4, reinterpret_cast<LPARAM>(buttons));
    ShowWindow(peer, SW_SHOWNOACTIVATE);
    SetWindowTextW(peer, std::to_wstring(GetCurrentProcessId()).c_str());

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

} // namespace wintest
