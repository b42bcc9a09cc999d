#pragma once

#include <cstdint>

// What Tools needs to know about processes beyond the desktop boundary; one implementation
// per system (processstate_unix.cpp, processstate_win.cpp).

std::uint32_t currentProcessId();
// A process that has ended but whose parent has not yet collected it still has an id (a
// zombie on Unix); it counts as gone all the same.
bool endedButNotReaped(std::uint32_t pid);
