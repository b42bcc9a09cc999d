#pragma once

// What the Windows tests share: real processes (the stand-in messenger, Tools, a toolbar
// peer), temporary folders, and waiting for something to happen while messages are pumped.

#include <platform/win32/win32desktop.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace wintest {

std::wstring exeDir();
std::wstring standinPath();
std::wstring toolsPath();
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& text);

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& path() const { return m_path; }

private:
    std::wstring m_path;
};

bool readFile(const std::wstring& path, std::string* bytes);

// Waits until `condition` holds, pumping this thread's messages meanwhile (hooks and
// windows of this thread run inside). False when `timeoutMs` passed first.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

// A child process that is ended (if still running) when the object goes.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `executable` with `arguments`; standard error goes to a pipe when `captureErr`.
    bool start(const std::wstring& executable, const std::wstring& arguments,
               bool captureErr = false);
    DWORD pid() const { return m_pid; }
    bool running() const;
    // Waits for the end; false on time-out.
    bool wait(DWORD timeoutMs, DWORD* exitCode);
    std::string standardError();

private:
    HANDLE m_process = nullptr;
    HANDLE m_errRead = nullptr;
    DWORD m_pid = 0;
};

// A visible top-level window of the class that belongs to the process, or 0.
platform::Handle topLevelWindowOf(platform::Desktop& desktop, std::uint32_t pid,
                                  const wchar_t* className);
std::wstring classOf(platform::Desktop& desktop, platform::Handle window);

// The toolbar peer: another process with a real toolbar control whose buttons carry item
// data laid out as the 64-bit shell keeps it. Run as "tst_win32 --tray-peer <owner>".
int runTrayPeer(int argc, char** argv);
constexpr wchar_t kTrayPeerClass[] = L"PolyvaneTrayPeer";
constexpr std::uintptr_t kPeerLitIcon = 0x10041;

} // namespace wintest
