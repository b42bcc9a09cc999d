#pragma once

// Inside the platform library only. createDefaultDesktop() (desktop.h) is defined once per
// system, in defaultdesktop_unix.cpp and defaultdesktop_win.cpp, on these shared helpers of
// desktop.cpp.

#include "desktop.h"

#include <memory>
#include <string>

namespace platform {

// A simulated desktop, seeded from the file named by POLYVANE_SIM when there is one.
std::unique_ptr<Desktop> createSimulatedDesktop();
// Through the bridge's logger when it is up to it, otherwise to standard error: a backend
// that could not be had must reach the user either way.
void reportDesktopProblem(const std::string& message);

} // namespace platform
