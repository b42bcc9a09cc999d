#include "loginname.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace platform {

std::wstring systemLoginName()
{
    std::string name;
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        name = found->pw_name;
    if (name.empty()) {
        if (const char* user = std::getenv("USER"))
            name = user;
    }
    // Login names are plain ASCII in practice; anything else is kept byte for byte.
    return std::wstring(name.begin(), name.end());
}

} // namespace platform
