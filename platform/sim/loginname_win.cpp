#include "loginname.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

std::wstring systemLoginName()
{
    // UNLEN + 1: the longest user name Windows allows, with its terminator.
    wchar_t buffer[257] = {};
    DWORD size = sizeof buffer / sizeof buffer[0];
    if (!GetUserNameW(buffer, &size) || size == 0)
        return std::wstring();
    // The size counts the terminator.
    return std::wstring(buffer, size - 1);
}

} // namespace platform
