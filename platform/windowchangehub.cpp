#include "windowchangehub.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace platform {

struct WindowChangeHub::Watch
{
    int id = 0;
    WindowChangeProc proc = nullptr;
    void* context = nullptr;
    // Lives on the watching thread; deliveries are queued to it.
    QPointer<QObject> receiver;
    std::vector<std::pair<Handle, WindowChange>> pending;
    bool scheduled = false;
};

namespace {

void dropReceiver(QPointer<QObject>& receiver)
{
    if (!receiver)
        return;
    // A delivery queued to it is cancelled with it; off its own thread it goes through that
    // thread's loop, and a delivery that still runs finds its watch gone.
    if (receiver->thread() == QThread::currentThread())
        delete receiver.data();
    else
        receiver->deleteLater();
    receiver.clear();
}

} // namespace

WindowChangeHub::WindowChangeHub()
    : m_alive(std::make_shared<std::atomic<bool>>(true))
{
}

WindowChangeHub::~WindowChangeHub()
{
    m_alive->store(false);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& watch : m_watches)
        dropReceiver(watch->receiver);
    m_watches.clear();
}

int WindowChangeHub::add(WindowChangeProc proc, void* context)
{
    if (!proc || !QThread::currentThread()->eventDispatcher())
        return 0;
    auto watch = std::make_shared<Watch>();
    watch->proc = proc;
    watch->context = context;
    watch->receiver = new QObject;
    std::lock_guard<std::mutex> lock(m_mutex);
    watch->id = m_nextId++;
    m_watches.push_back(watch);
    m_count.store(static_cast<int>(m_watches.size()), std::memory_order_release);
    return watch->id;
}

bool WindowChangeHub::remove(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_watches.begin(), m_watches.end(),
                           [id](const std::shared_ptr<Watch>& w) { return w->id == id; });
    if (it == m_watches.end())
        return false;
    dropReceiver((*it)->receiver);
    m_watches.erase(it);
    m_count.store(static_cast<int>(m_watches.size()), std::memory_order_release);
    return true;
}

void WindowChangeHub::post(Handle window, WindowChange change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& watch : m_watches) {
        if (watch->pending.size() < kPendingLimit) {
            watch->pending.emplace_back(window, change);
        } else if (watch->pending.back().first != 0) {
            // Too many to tell apart: the watcher is asked to look at everything.
            watch->pending.back() = {0, WindowChange::Changed};
        }
        if (watch->scheduled || !watch->receiver)
            continue;
        watch->scheduled = true;
        const int id = watch->id;
        QMetaObject::invokeMethod(
            watch->receiver.data(),
            [this, id, alive = m_alive] {
                if (alive->load())
                    deliver(id);
            },
            Qt::QueuedConnection);
    }
}

void WindowChangeHub::deliver(int id)
{
    std::vector<std::pair<Handle, WindowChange>> changes;
    WindowChangeProc proc = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find_if(m_watches.begin(), m_watches.end(),
                               [id](const std::shared_ptr<Watch>& w) { return w->id == id; });
        if (it == m_watches.end())
            return;
        changes.swap((*it)->pending);
        (*it)->scheduled = false;
        proc = (*it)->proc;
        context = (*it)->context;
    }
    // Outside the lock: the procedure may ask the desktop anything, or end its watch.
    for (const auto& change : changes) {
        proc(change.first, change.second, context);
        if (!m_alive->load())
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::none_of(m_watches.begin(), m_watches.end(),
                         [id](const std::shared_ptr<Watch>& w) { return w->id == id; }))
            return;
    }
}

} // namespace platform
