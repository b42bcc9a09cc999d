// Tools: ends the messenger process that owns the window given in unsigned decimal. The
// program starts it detached with one argument and never waits for it.
#include "processstate.h"

#include <platform/desktop.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// How long a politely asked process gets to end before it is ended by force; 0 ends it by
// force at once (set per system in CMakeLists.txt).
#ifndef TOOLS_GRACE_MS
#define TOOLS_GRACE_MS 3000
#endif
constexpr int kGraceMs = TOOLS_GRACE_MS;
constexpr int kForcedWaitMs = 2000;
constexpr int kPollMs = 20;

bool hasEnded(platform::Desktop& desktop, std::uint32_t pid)
{
    return !desktop.processExists(pid) || endedButNotReaped(pid);
}

bool waitForEnd(platform::Desktop& desktop, std::uint32_t pid, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!hasEnded(desktop, pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: Tools <window handle>\n");
        return 2;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(argv[1], &end, 10);
    if (errno != 0 || end == argv[1] || *end != '\0' || argv[1][0] == '-' || value > UINTPTR_MAX ||
        value == 0) {
        std::fprintf(stderr, "Tools: \"%s\" is not a window handle\n", argv[1]);
        return 2;
    }
    platform::Desktop& desktop = platform::desktop();
    const auto window = static_cast<platform::Handle>(value);
    const std::uint32_t pid = desktop.isWindow(window) ? desktop.windowProcessId(window) : 0;
    if (pid == 0) {
        std::fprintf(stderr, "Tools: %s is not a window (desktop \"%s\")\n", argv[1],
                     desktop.backendName());
        return 1;
    }
    if (pid == currentProcessId()) {
        std::fprintf(stderr, "Tools: %s is a window of Tools itself\n", argv[1]);
        return 1;
    }
    if (kGraceMs > 0) {
        if (desktop.endProcess(pid, false) && waitForEnd(desktop, pid, kGraceMs))
            return 0;
    }
    if (!desktop.endProcess(pid, true) && !hasEnded(desktop, pid)) {
        std::fprintf(stderr, "Tools: cannot end process %lu\n", static_cast<unsigned long>(pid));
        return 1;
    }
    if (!waitForEnd(desktop, pid, kForcedWaitMs)) {
        std::fprintf(stderr, "Tools: process %lu did not end\n", static_cast<unsigned long>(pid));
        return 1;
    }
    return 0;
}
