#include "defaultdesktop.h"

#if defined(POLYVANE_HAVE_X11)
#include "x11/x11desktop.h"
#endif

#include <cstdlib>
#include <string>

namespace platform {

std::unique_ptr<Desktop> createDefaultDesktop()
{
    // The one place that picks the backend. POLYVANE_DESKTOP ("sim", "x11") wins; otherwise
    // the live desktop of the system the program's windows are on, and the simulation where
    // there is none. A live desktop that cannot be reached is answered with the simulation
    // and a warning rather than a program that cannot start.
    const char* env = std::getenv("POLYVANE_DESKTOP");
    const std::string wanted = env ? env : "";
#if defined(POLYVANE_HAVE_X11)
    // The X11 backend is optional in a Unix build (it needs XTest and XInput2).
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
        reportDesktopProblem("cannot connect to the X display; using the simulated desktop");
        return createSimulatedDesktop();
    }
#endif
    if (!wanted.empty() && wanted != "sim") {
        reportDesktopProblem("the desktop backend \"" + wanted +
                             "\" is not available in this build; using the simulated desktop");
    }
    return createSimulatedDesktop();
}

} // namespace platform
