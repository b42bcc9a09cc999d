#pragma once

// A shell with its tray toolbars and messenger instances on the simulated desktop, for the
// tray watcher's tests and benchmark.

#include <platform/sim/simdesktop.h>

#include <string>
#include <vector>

#include "base/phrases/datamgr.h"

struct TrayShell
{
    platform::SimDesktop* sim = nullptr;
    std::uint32_t explorer = 0;
    platform::Handle shell = 0;
    platform::Handle notifyWnd = 0;
    platform::Handle pager = 0;
    platform::Handle toolbar = 0;
    platform::Handle overflowWnd = 0;
    platform::Handle overflowBar = 0;

    static constexpr int CellWidth = 24;
    static constexpr int CellHeight = 40;

    platform::Handle addWindow(const wchar_t* cls, platform::Handle parent,
                               const platform::Rect& rect, bool visible = true,
                               std::uint32_t pid = 0)
    {
        platform::SimWindowSpec spec;
        spec.pid = pid ? pid : explorer;
        spec.className = cls;
        spec.rect = rect;
        spec.parent = parent;
        spec.visible = visible;
        spec.style = parent ? platform::WS_CHILD : platform::WS_POPUP;
        return sim->addWindow(spec);
    }

    // The taskbar across the bottom of a 1920 x 1080 screen; its notification toolbar sits
    // at (1600, 1040) - (1800, 1080) on the screen, in "SysPager" unless `withPager` is false.
    // The overflow window (hidden until shown) spans (1560, 900) - (1720, 1030).
    void build(platform::SimDesktop& desktop, bool withPager = true)
    {
        sim = &desktop;
        explorer = sim->addProcess(L"C:\\Windows\\explorer.exe");
        shell = addWindow(L"Shell_TrayWnd", 0, {0, 1040, 1920, 1080});
        notifyWnd = addWindow(L"TrayNotifyWnd", shell, {1600, 0, 1880, 40});
        if (withPager) {
            pager = addWindow(L"SysPager", notifyWnd, {0, 0, 200, 40});
            toolbar = addWindow(L"ToolbarWindow32", pager, {0, 0, 200, 40});
        } else {
            toolbar = addWindow(L"ToolbarWindow32", notifyWnd, {0, 0, 200, 40});
        }
        overflowWnd = addWindow(L"NotifyIconOverflowWindow", 0, {1560, 900, 1720, 1030}, false);
        overflowBar = addWindow(L"ToolbarWindow32", overflowWnd, {0, 0, 160, 130});
    }

    // The button in cell `cell` (toolbar client coordinates).
    static platform::TrayButton button(platform::Handle owner, std::uintptr_t icon, int cell,
                                       const std::wstring& exe)
    {
        platform::TrayButton b;
        b.owner = owner;
        b.icon = icon;
        b.exePath = exe;
        b.rect = {cell * CellWidth, 0, cell * CellWidth + CellWidth, CellHeight};
        return b;
    }
};

// One messenger process with its main window, registered in the instance table.
struct Messenger
{
    std::uint32_t pid = 0;
    platform::Handle mainWnd = 0;
    std::wstring exe;

    static Messenger
    start(platform::SimDesktop& sim, bool inTable = true,
          const std::wstring& exe = L"C:\\Program Files (x86)\\Tencent\\WeChat\\WeChat.exe")
    {
        Messenger m;
        m.exe = exe;
        m.pid = sim.addProcess(exe);
        platform::SimWindowSpec spec;
        spec.pid = m.pid;
        spec.className = L"WeChatMainWndForPC";
        spec.rect = {100, 100, 900, 700};
        m.mainWnd = sim.addWindow(spec);
        if (inTable) {
            WeChatInstance record;
            record.pid = m.pid;
            record.type = WINDOW_MAIN;
            record.mainWnd = m.mainWnd;
            InstanceTable::instance()->addInstance(record);
        }
        return m;
    }

    platform::TrayButton icon(bool lit, int cell) const
    {
        return TrayShell::button(mainWnd, lit ? 0x1000 + pid : 0, cell, exe);
    }
};

inline void clearInstances()
{
    InstanceTable* instances = InstanceTable::instance();
    while (instances->instanceCount() > 0)
        instances->removeInstanceAt(0);
}
