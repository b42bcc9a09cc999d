// What one tick of the main window's watch timer costs in the tray watcher: the scan of both
// tray toolbars and the unread check of every instance with the dots of its entries, on the
// simulated desktop. Ten messenger instances whose icons blink (dark and lit in turn), with
// the other buttons belonging to other programs.
//   bench_traywatch [iterations]
#include <QApplication>
#include <QElapsedTimer>

#include <bg/bridge.h>
#include <platform/sim/simdesktop.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/messenger/instancetable.h"
#include "gui/messenger/traywatcher.h"
#include "gui/messenger/wechatimage.h"
#include "base/phrases/datamgr.h"
#include "widgetbench.h"

namespace {

constexpr int Instances = 10;

struct Desk
{
    platform::SimDesktop* sim = nullptr;
    platform::Handle toolbar = 0;
    platform::Handle overflowBar = 0;
    std::vector<platform::Handle> mainWindows;
    std::vector<std::uint32_t> pids;
};

platform::Handle addWindow(platform::SimDesktop& sim, std::uint32_t pid, const wchar_t* cls,
                           platform::Handle parent, const platform::Rect& rect, bool visible)
{
    platform::SimWindowSpec spec;
    spec.pid = pid;
    spec.className = cls;
    spec.parent = parent;
    spec.rect = rect;
    spec.visible = visible;
    spec.style = parent ? platform::WS_CHILD : platform::WS_POPUP;
    return sim.addWindow(spec);
}

Desk buildDesk()
{
    auto owned = std::make_unique<platform::SimDesktop>();
    Desk desk;
    desk.sim = owned.get();
    platform::install(std::move(owned));
    platform::SimDesktop& sim = *desk.sim;
    const std::uint32_t explorer = sim.addProcess(L"C:\\Windows\\explorer.exe");
    const platform::Handle shell =
        addWindow(sim, explorer, L"Shell_TrayWnd", 0, {0, 1040, 1920, 1080}, true);
    const platform::Handle notify =
        addWindow(sim, explorer, L"TrayNotifyWnd", shell, {1400, 0, 1880, 40}, true);
    const platform::Handle pager =
        addWindow(sim, explorer, L"SysPager", notify, {0, 0, 480, 40}, true);
    desk.toolbar = addWindow(sim, explorer, L"ToolbarWindow32", pager, {0, 0, 480, 40}, true);
    const platform::Handle overflow =
        addWindow(sim, explorer, L"NotifyIconOverflowWindow", 0, {1500, 800, 1740, 1030}, false);
    desk.overflowBar =
        addWindow(sim, explorer, L"ToolbarWindow32", overflow, {0, 0, 240, 230}, true);
    // Other programs' windows on the desktop, as a real one has.
    for (int i = 0; i < 40; ++i)
        addWindow(sim, explorer, L"SomeAppWindow", 0, {i, i, 300 + i, 200 + i}, true);
    for (int i = 0; i < Instances; ++i) {
        const std::uint32_t pid = sim.addProcess(L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe");
        const platform::Handle main =
            addWindow(sim, pid, L"WeChatMainWndForPC", 0, {100, 100, 900, 700}, true);
        WeChatInstance record;
        record.pid = pid;
        record.type = WINDOW_MAIN;
        record.mainWnd = main;
        InstanceTable::instance()->addInstance(record);
        desk.mainWindows.push_back(main);
        desk.pids.push_back(pid);
        if (i % 3 == 0)
            sim.setPixel(main, 40, 80, platform::RGB(252, 80, 80));
    }
    return desk;
}

// `total` buttons over both toolbars, split 60/40; the first ten are the instances' icons.
void setButtons(Desk& desk, int total, bool lit)
{
    std::vector<platform::TrayButton> bar;
    std::vector<platform::TrayButton> over;
    const int inBar = total * 6 / 10;
    for (int i = 0; i < total; ++i) {
        platform::TrayButton b;
        const bool ours = i < Instances;
        b.owner = ours ? desk.mainWindows[std::size_t(i)] : platform::Handle(0x9000 + i);
        b.icon = ours && !lit ? 0 : std::uintptr_t(0x100 + i);
        b.exePath = ours ? L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe"
                         : L"C:\\Program Files\\Vendor\\Some Tray Tool\\tool.exe";
        std::vector<platform::TrayButton>& target = i < inBar ? bar : over;
        const int cell = int(target.size());
        b.rect = {cell * 24, 0, cell * 24 + 24, 40};
        target.push_back(b);
    }
    desk.sim->setTrayButtons(desk.toolbar, bar);
    desk.sim->setTrayButtons(desk.overflowBar, over);
}

void report(const char* what, std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us)
        sum += v;
    std::printf("%-44s median %7.2f  mean %7.2f  p99 %7.2f  max %8.2f us  (%zu ticks)\n", what,
                us[us.size() / 2], sum / double(us.size()), us[us.size() * 99 / 100], us.back(),
                us.size());
}

void measure(Desk& desk, int total, int iterations, const std::vector<WeChatImage*>& entries)
{
    // The entries stand in the order of the instances' processes.
    auto entryOf = [&](quint32 pid) -> WeChatImage* {
        for (std::size_t i = 0; i < desk.pids.size() && i < entries.size(); ++i) {
            if (desk.pids[i] == pid)
                return entries[i];
        }
        return nullptr;
    };
    std::vector<double> scanOnly;
    std::vector<double> tick;
    QElapsedTimer clock;
    for (int i = 0; i < iterations; ++i) {
        // The icons go dark every sixth tick, as a blinking icon would be caught.
        setButtons(desk, total, i % 6 != 0);
        clock.start();
        TrayWatcher::scanTray();
        const qint64 scanned = clock.nsecsElapsed();
        bool anyBlink = false;
        TrayWatcher::updateUnread(0, entryOf, &anyBlink);
        const qint64 done = clock.nsecsElapsed();
        scanOnly.push_back(scanned / 1000.0);
        tick.push_back(done / 1000.0);
    }
    char label[96];
    std::snprintf(label, sizeof label, "tray scan, %d buttons", total);
    report(label, scanOnly);
    std::snprintf(label, sizeof label, "tray scan + unread check (10), %d buttons", total);
    report(label, tick);
}

} // namespace

int main(int argc, char** argv)
{
    const int iterations = WidgetBench::iterations(argc, argv, 5000);
    WidgetBench bench(argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        Desk desk = buildDesk();
        std::vector<std::unique_ptr<WeChatImage>> owned;
        std::vector<WeChatImage*> entries;
        for (int i = 0; i < Instances; ++i) {
            owned.push_back(std::make_unique<WeChatImage>());
            entries.push_back(owned.back().get());
        }
        // Warm up the first visit, which sets up the shell access.
        setButtons(desk, 20, true);
        TrayWatcher::scanTray();
        measure(desk, 20, iterations, entries);
        measure(desk, 40, iterations, entries);
    }
    return result;
}
