#pragma once

#include <string>

namespace platform {

// The name the current user logged in with, as the simulated desktop reports it for
// GetUserName; empty when the system cannot tell. One implementation per system:
// loginname_unix.cpp, loginname_win.cpp.
std::wstring systemLoginName();

} // namespace platform
