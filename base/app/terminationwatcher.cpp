#include "terminationwatcher.h"

#include "base/app/terminationwatcher_p.h"

#include <QCoreApplication>

#include <atomic>

namespace {

// The one watcher of the process. Signal handlers and the console handler find it here.
std::atomic<TerminationWatcher*> g_watcher{nullptr};
// Set once a termination has been passed on; read by the console handler's thread.
std::atomic<bool> g_terminationSent{false};

} // namespace

TerminationWatcher* TerminationWatcher::Native::active()
{
    return g_watcher.load();
}

bool TerminationWatcher::Native::terminationSent()
{
    return g_terminationSent.load();
}

TerminationWatcher::TerminationWatcher(QObject* parent)
    : QObject(parent)
{
}

TerminationWatcher::~TerminationWatcher()
{
    stop();
}

bool TerminationWatcher::start()
{
    if (m_active)
        return true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    TerminationWatcher* expected = nullptr;
    if (!g_watcher.compare_exchange_strong(expected, this))
        return false;
    if (!Native::start(this, app)) {
        g_watcher.store(nullptr);
        return false;
    }
    // The event loop is ending for a reason of its own (the session manager, a module): leave
    // through the exit path all the same. It runs before the application object goes away.
    connect(app, &QCoreApplication::aboutToQuit, this, &TerminationWatcher::requestTermination);

    m_active = true;
    return true;
}

void TerminationWatcher::stop()
{
    if (!m_active)
        return;
    Native::stop();
    if (QCoreApplication* app = QCoreApplication::instance())
        disconnect(app, nullptr, this, nullptr);
    g_watcher.store(nullptr);
    m_active = false;
}

void TerminationWatcher::requestTermination()
{
    if (m_terminationSent)
        return;
    m_terminationSent = true;
    g_terminationSent.store(true);
    emit terminationRequested();
}
