#include "processstate.h"

#include <fstream>
#include <string>

#include <unistd.h>

std::uint32_t currentProcessId()
{
    return static_cast<std::uint32_t>(::getpid());
}

bool endedButNotReaped(std::uint32_t pid)
{
    // Only systems with /proc tell; elsewhere the process simply still exists.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}
