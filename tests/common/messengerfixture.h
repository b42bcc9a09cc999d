#pragma once

// The messenger installed on the simulated desktop, for the tests of the program's messenger
// side; with the files they write and read.

#include <string>

#include <platform/desktop.h>
#include <platform/sim/simdesktop.h>

#include "testfiles.h"

const std::wstring kUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The messenger's own key: where its data folder is named.
const std::wstring kWeChatKey = L"Software\\Tencent\\WeChat";

// The messenger as its installer leaves it on a 64-bit system: a 32-bit program named 微信 in
// "C:\Program Files\Tencent\WeChat", found through the uninstall entries.
inline void installMessenger(platform::SimDesktop& sim)
{
    using namespace platform;
    sim.setNativeArchitecture(true, PROCESSOR_ARCHITECTURE_AMD64);
    sim.addRegistryKey(HKEY_LOCAL_MACHINE, kUninstall, KEY_WOW64_64KEY);
    sim.setRegistryString(HKEY_LOCAL_MACHINE, kUninstall + L"\\WeChat", L"DisplayName", L"微信",
                          KEY_WOW64_32KEY);
    sim.setRegistryString(HKEY_LOCAL_MACHINE, kUninstall + L"\\WeChat", L"InstallLocation",
                          L"C:\\Program Files\\Tencent\\WeChat", KEY_WOW64_32KEY);
}
