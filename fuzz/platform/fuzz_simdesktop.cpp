// Desktop descriptions (the simulated desktop's JSON, which also carries the registry file's
// keys): a refused description leaves the desktop exactly as it was; a taken one is then read
// through the program's own registry lookups.
#include "base/messenger/softwareregistry.h"

#include <platform/desktop.h>
#include <platform/sim/simdesktop.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Snapshot
{
    std::vector<std::uint32_t> processes;
    std::size_t windows = 0;
    std::wstring registryValue;

    bool operator==(const Snapshot& other) const
    {
        return processes == other.processes && windows == other.windows &&
               registryValue == other.registryValue;
    }
};

Snapshot snapshotOf(platform::SimDesktop& sim)
{
    Snapshot snap;
    snap.processes = sim.processes();
    for (std::uint32_t pid : snap.processes)
        snap.windows += sim.windowsOf(pid).size();
    snap.registryValue = readRegistryString(L"FileSavePath", std::wstring(), std::wstring(), 1,
                                            L"Software\\Tencent\\WeChat");
    return snap;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto owned = std::make_unique<platform::SimDesktop>();
    platform::SimDesktop& sim = *owned;
    platform::install(std::move(owned));

    // Something there before, to see that a refused description leaves it alone.
    const std::uint32_t pid = sim.addProcess(L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe");
    platform::SimWindowSpec spec;
    spec.pid = pid;
    spec.className = L"WeChatMainWndForPC";
    sim.addWindow(spec);
    sim.setRegistryString(platform::HKEY_CURRENT_USER, L"Software\\Tencent\\WeChat",
                          L"FileSavePath", L"MyDocument:");
    const Snapshot before = snapshotOf(sim);

    const std::string json(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (!sim.loadJson(json, &error)) {
        if (error.empty() || !(snapshotOf(sim) == before))
            std::abort();
        return 0;
    }
    std::vector<SoftInfo> list;
    GetSoftInfo(list);
    GetSoftExePathByName(L"微信");
    return 0;
}
