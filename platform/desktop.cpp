#include "desktop.h"

#include "defaultdesktop.h"
#include "sim/simdesktop.h"

#include <bg/log.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace platform {

namespace {

std::mutex g_installMutex;
std::atomic<Desktop*> g_current{nullptr};

// Every desktop ever installed stays here until the process ends: the capture thread or a
// hook may still be inside a call on the old one when a new one is installed. The list
// itself is never destroyed either, so nothing is torn down under a thread that outlives
// main() during exit.
std::vector<std::unique_ptr<Desktop>>& keptDesktops()
{
    static auto* kept = new std::vector<std::unique_ptr<Desktop>>;
    return *kept;
}

void report(const std::string& message)
{
    // The bridge's logger writes to standard error too; without it (or below its error
    // level) the message still has to reach the user.
    if (bg::CD && bg::CD->log && bg::CD->log->level() >= bg::LevelError)
        BG_LOGE("%s", message.c_str());
    else
        std::fprintf(stderr, "polyvane: %s\n", message.c_str());
}

// Seeds a simulated desktop from the file named by POLYVANE_SIM, so that the program can be
// exercised on a machine without a live backend.
void seedFromEnvironment(SimDesktop& sim)
{
    const char* file = std::getenv("POLYVANE_SIM");
    if (!file || !*file)
        return;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        report(std::string("cannot read the simulated desktop file \"") + file +
               "\"; starting with an empty simulated desktop");
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!sim.loadJson(text.str(), &error)) {
        report(std::string("the simulated desktop file \"") + file + "\" is not valid: " + error +
               "; starting with an empty simulated desktop");
    }
}

} // namespace

Desktop& desktop()
{
    if (Desktop* current = g_current.load(std::memory_order_acquire))
        return *current;
    std::lock_guard<std::mutex> lock(g_installMutex);
    Desktop* current = g_current.load(std::memory_order_acquire);
    if (!current) {
        std::unique_ptr<Desktop> created = createDefaultDesktop();
        current = created.get();
        keptDesktops().push_back(std::move(created));
        g_current.store(current, std::memory_order_release);
    }
    return *current;
}

void install(std::unique_ptr<Desktop> backend)
{
    if (!backend)
        return;
    std::lock_guard<std::mutex> lock(g_installMutex);
    Desktop* next = backend.get();
    keptDesktops().push_back(std::move(backend));
    g_current.store(next, std::memory_order_release);
}

std::unique_ptr<Desktop> createSimulatedDesktop()
{
    auto sim = std::make_unique<SimDesktop>();
    seedFromEnvironment(*sim);
    return sim;
}

void reportDesktopProblem(const std::string& message)
{
    report(message);
}

} // namespace platform
