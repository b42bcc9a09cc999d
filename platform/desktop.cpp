#include "desktop.h"

#include "sim/simdesktop.h"
#if defined(_WIN32)
#  include "win32/win32desktop.h"
#endif
#if defined(POLYVANE_HAVE_X11)
#  include "x11/x11desktop.h"
#endif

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

std::unique_ptr<Desktop> createDefaultDesktop()
{
    // The one place that picks the backend. POLYVANE_DESKTOP ("sim", "x11", "win32") wins;
    // otherwise the live desktop of the system the program's windows are on, and the
    // simulation where there is none. A live desktop that cannot be reached is answered with
    // the simulation and a warning rather than a program that cannot start.
    const char* env = std::getenv("POLYVANE_DESKTOP");
    const std::string wanted = env ? env : "";
#if defined(_WIN32)
    if (wanted.empty() || wanted == "win32")
        return std::make_unique<Win32Desktop>();
#endif
#if defined(POLYVANE_HAVE_X11)
    bool useX11 = wanted == "x11";
    if (wanted.empty()) {
        // The toolkit draws on X11 when it was asked for xcb or left to its default, which
        // is xcb wherever DISPLAY is set; tests run offscreen and stay simulated.
        const char* display = std::getenv("DISPLAY");
        const char* qpa = std::getenv("QT_QPA_PLATFORM");
        useX11 = display && *display && (!qpa || !*qpa || std::string(qpa).rfind("xcb", 0) == 0);
    }
    if (useX11) {
        auto live = std::make_unique<X11Desktop>();
        if (live->isOpen())
            return live;
        report("cannot connect to the X display; using the simulated desktop");
        auto sim = std::make_unique<SimDesktop>();
        seedFromEnvironment(*sim);
        return sim;
    }
#endif
    if (!wanted.empty() && wanted != "sim") {
        std::fprintf(stderr,
                     "polyvane: the desktop backend \"%s\" is not available in this build; "
                     "using the simulated desktop\n",
                     wanted.c_str());
    }
    auto sim = std::make_unique<SimDesktop>();
    seedFromEnvironment(*sim);
    return sim;
}

} // namespace platform
