#include "processstate.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

std::uint32_t currentProcessId()
{
    return static_cast<std::uint32_t>(GetCurrentProcessId());
}

bool endedButNotReaped(std::uint32_t)
{
    // An ended process that others still hold a handle to already reports its exit code, so
    // the desktop's processExists() tells it is gone.
    return false;
}
