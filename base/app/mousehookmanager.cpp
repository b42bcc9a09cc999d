#include "mousehookmanager.h"

#include "base/app/mousehookinerface.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
MouseHookManager* g_manager = nullptr;
constexpr int RetryMs = 2000;
} // namespace

MouseHookManager* MouseHookManager::instance()
{
    if (!g_manager)
        g_manager = new MouseHookManager;
    return g_manager;
}

MouseHookManager::MouseHookManager()
{
    install();
}

void MouseHookManager::install()
{
    if (m_hook)
        return;
    long error = 0;
    m_hook = platform::desktop().installMouseHook(&MouseHookManager::hookProcedure, &error);
    if (m_hook)
        return;
    std::fprintf(stderr, "install hook[WH_MOUSE_LL] fail, error [%ld], retry!\n", error);
    // A low-level hook calls back on the thread that installed it, and that thread must run
    // an event loop: the worker only waits, the attempt itself runs on the GUI thread.
    std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(RetryMs));
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [this] { install(); }, Qt::QueuedConnection);
    }).detach();
}

void MouseHookManager::addFilter(MouseHookInerface* filter)
{
    m_filters.push_back(filter);
}

void MouseHookManager::removeFilter(MouseHookInerface* filter)
{
    const auto it = std::find(m_filters.begin(), m_filters.end(), filter);
    if (it != m_filters.end())
        m_filters.erase(it);
}

bool MouseHookManager::dispatch(std::uint32_t message, int x, int y)
{
    // A copy: a filter's handler may register or unregister filters.
    const std::vector<MouseHookInerface*> filters = m_filters;
    for (MouseHookInerface* filter : filters) {
        bool swallowed = false;
        switch (message) {
        case platform::WM_MOUSEMOVE:
            swallowed = filter->onMouseMove(x, y);
            break;
        case platform::WM_LBUTTONDOWN:
            swallowed = filter->onLeftButtonDown(x, y);
            break;
        case platform::WM_LBUTTONUP:
            swallowed = filter->onLeftButtonUp(x, y);
            break;
        default:
            return false;
        }
        if (swallowed)
            return true;
    }
    return false;
}

std::intptr_t MouseHookManager::hookProcedure(int code, std::uint32_t message,
                                              const platform::MouseHookEvent& event)
{
    MouseHookManager* self = g_manager;
    if (self && self->dispatch(message, event.x, event.y))
        return 1;
    return platform::desktop().callNextHook(self ? self->m_hook : 0, code, message, event);
}
