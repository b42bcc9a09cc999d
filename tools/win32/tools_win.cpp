// Tools for Windows: ends the messenger process that owns the window given in unsigned
// decimal. Started detached by the program with one argument and never waited for.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <cstdint>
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
    if (errno != 0 || end == argv[1] || *end != '\0' || argv[1][0] == '-' || value > UINTPTR_MAX) {
        std::fprintf(stderr, "Tools: \"%s\" is not a window handle\n", argv[1]);
        return 2;
    }
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
    DWORD pid = 0;
    if (!IsWindow(window) || !GetWindowThreadProcessId(window, &pid) || pid == 0) {
        std::fprintf(stderr, "Tools: %s is not a window\n", argv[1]);
        return 1;
    }
    if (pid == GetCurrentProcessId()) {
        std::fprintf(stderr, "Tools: %s is a window of Tools itself\n", argv[1]);
        return 1;
    }
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!process) {
        std::fprintf(stderr, "Tools: cannot open process %lu (error %lu)\n",
                     static_cast<unsigned long>(pid), GetLastError());
        return 1;
    }
    // The messenger hides to the tray when asked to close, so it is ended at once.
    const bool ended = TerminateProcess(process, 1) != FALSE;
    const DWORD error = ended ? 0 : GetLastError();
    if (ended)
        WaitForSingleObject(process, 5000);
    CloseHandle(process);
    if (!ended) {
        std::fprintf(stderr, "Tools: cannot end process %lu (error %lu)\n",
                     static_cast<unsigned long>(pid), error);
        return 1;
    }
    return 0;
}
