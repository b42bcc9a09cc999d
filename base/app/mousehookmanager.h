#pragma once

#include <platform/desktop.h>

#include <vector>

class MouseHookInerface;

// The one global low-level mouse hook of the program and the filters it feeds, in
// registration order. Created on first use (which installs the hook) and never destroyed.
class MouseHookManager
{
public:
    static MouseHookManager* instance();

    void addFilter(MouseHookInerface* filter);
    // Removes the first equal entry; the others keep their order.
    void removeFilter(MouseHookInerface* filter);

    bool isInstalled() const { return m_hook != 0; }
    const std::vector<MouseHookInerface*>& filters() const { return m_filters; }

    // Runs the filters for one event as the hook procedure does; true when one swallowed it.
    bool dispatch(std::uint32_t message, int x, int y);

private:
    MouseHookManager();
    void install();
    static std::intptr_t hookProcedure(int code, std::uint32_t message,
                                       const platform::MouseHookEvent& event);

    platform::Handle m_hook = 0;
    std::vector<MouseHookInerface*> m_filters;
};
