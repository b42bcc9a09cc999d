// Tools: ends the messenger process that owns the window given in unsigned decimal.
#include <platform/desktop.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: Tools <window handle>\n");
        return 2;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(argv[1], &end, 10);
    if (errno != 0 || end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "Tools: \"%s\" is not a window handle\n", argv[1]);
        return 2;
    }
    auto& desktop = platform::desktop();
    const auto window = static_cast<platform::Handle>(value);
    const std::uint32_t pid = desktop.isWindow(window) ? desktop.windowProcessId(window) : 0;
    if (pid == 0) {
        std::fprintf(stderr, "Tools: %s is not a window\n", argv[1]);
        return 1;
    }
    return desktop.endProcess(pid, false) ? 0 : 1;
}
