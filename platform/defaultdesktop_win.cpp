#include "defaultdesktop.h"

#include "win32/win32desktop.h"

#include <cstdlib>
#include <string>

namespace platform {

std::unique_ptr<Desktop> createDefaultDesktop()
{
    // The live Windows desktop unless POLYVANE_DESKTOP asks for the simulation ("sim"), which
    // is how the program is tried without touching the user's windows.
    const char* env = std::getenv("POLYVANE_DESKTOP");
    const std::string wanted = env ? env : "";
    if (wanted.empty() || wanted == "win32")
        return std::make_unique<Win32Desktop>();
    if (wanted != "sim") {
        reportDesktopProblem("the desktop backend \"" + wanted +
                             "\" is not available in this build; using the simulated desktop");
    }
    return createSimulatedDesktop();
}

} // namespace platform
