#pragma once

// Carries window changes from whichever thread sees them to the threads that watch them.
// A backend posts each change it notices (from any thread, also while it holds its own lock);
// every watch gets it later on its own thread, through that thread's event loop. Changes
// gathered before a watch's thread comes round are delivered together, in order, with one
// wake-up of that thread.

#include "desktop.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

class WindowChangeHub
{
public:
    WindowChangeHub();
    // Watches still open are dropped; deliveries already queued find the hub gone.
    ~WindowChangeHub();
    WindowChangeHub(const WindowChangeHub&) = delete;
    WindowChangeHub& operator=(const WindowChangeHub&) = delete;

    // A watch delivered on the calling thread; 0 when that thread runs no event loop (or
    // there is no procedure).
    int add(WindowChangeProc proc, void* context);
    // Ends a watch; false when there was no such watch.
    bool remove(int watch);
    // Whether any watch is open: a backend may skip noticing changes nobody asked for.
    bool watched() const { return m_count.load(std::memory_order_acquire) > 0; }
    // Tells every watch about one change. Safe from any thread.
    void post(Handle window, WindowChange change);

    // Changes kept for one watch before they are merged into a single "look at everything".
    static constexpr std::size_t kPendingLimit = 4096;

private:
    struct Watch;
    void deliver(int watch);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Watch>> m_watches;
    std::atomic<int> m_count{0};
    int m_nextId = 1;
    std::shared_ptr<std::atomic<bool>> m_alive;
};

} // namespace platform
