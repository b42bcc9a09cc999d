#include "testrunner.h"

#include <cstdarg>
#include <cstring>

namespace wintest {

namespace {

enum class Outcome { Passed, Failed, Skipped };
Outcome g_outcome = Outcome::Passed;

} // namespace

std::vector<TestCase>& registry()
{
    static std::vector<TestCase> cases;
    return cases;
}

std::string format(const char* fmt, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    return buffer;
}

void fail(const char* file, int line, const std::string& what)
{
    const char* base = std::strrchr(file, '/');
    std::printf("    %s:%d: check failed: %s\n", base ? base + 1 : file, line, what.c_str());
    g_outcome = Outcome::Failed;
}

void skip(const std::string& reason)
{
    std::printf("    skipped: %s\n", reason.c_str());
    if (g_outcome == Outcome::Passed)
        g_outcome = Outcome::Skipped;
}

void note(const std::string& text)
{
    std::printf("    note: %s\n", text.c_str());
}

int runAll(int argc, char** argv)
{
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    for (const TestCase& test : registry()) {
        bool wanted = argc <= 1;
        for (int i = 1; i < argc && !wanted; ++i)
            wanted = std::strstr(test.name, argv[i]) != nullptr;
        if (!wanted)
            continue;
        std::printf("[ RUN  ] %s\n", test.name);
        std::fflush(stdout);
        g_outcome = Outcome::Passed;
        test.function();
        switch (g_outcome) {
        case Outcome::Passed:
            ++passed;
            std::printf("[ PASS ] %s\n", test.name);
            break;
        case Outcome::Failed:
            ++failed;
            std::printf("[ FAIL ] %s\n", test.name);
            break;
        case Outcome::Skipped:
            ++skipped;
            std::printf("[ SKIP ] %s\n", test.name);
            break;
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    std::fflush(stdout);
    return failed == 0 && passed + skipped > 0 ? 0 : 1;
}

} // namespace wintest
