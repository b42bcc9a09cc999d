#pragma once

// A small test runner for the Windows tests: no framework to cross-build, plain output that
// the test script adds up. A check that fails reports its place and ends the test case; a
// case may also skip itself with the reason.
//   WIN_TEST(name) { CHECK(condition); CHECK_MSG(condition, "printf format", ...); }

#include <cstdio>
#include <string>
#include <vector>

namespace wintest {

using TestFunction = void (*)();

struct TestCase
{
    const char* name;
    TestFunction function;
};

std::vector<TestCase>& registry();

struct Registrar
{
    Registrar(const char* name, TestFunction function) { registry().push_back({name, function}); }
};

// Records a failure of the running case (the case returns right after).
void fail(const char* file, int line, const std::string& what);
// Marks the running case as skipped, with the reason.
void skip(const std::string& reason);
// Prints a note under the running case.
void note(const std::string& text);
std::string format(const char* fmt, ...);

// Runs every case (or those whose names contain one of the arguments) and prints the
// closing line "N passed, N failed, N skipped". Returns the process exit code.
int runAll(int argc, char** argv);

} // namespace wintest

#define WIN_TEST(name)                                                                             \
    static void name();                                                                            \
    static const wintest::Registrar name##_registrar(#name, name);                                 \
    static void name()

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            wintest::fail(__FILE__, __LINE__, #condition);                                         \
            return;                                                                                \
        }                                                                                          \
    } while (0)

#define CHECK_MSG(condition, ...)                                                                  \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            wintest::fail(__FILE__, __LINE__,                                                      \
                          std::string(#condition) + ": " + wintest::format(__VA_ARGS__));          \
            return;                                                                                \
        }                                                                                          \
    } while (0)

#define SKIP(reason)                                                                               \
    do {                                                                                           \
        wintest::skip(reason);                                                                     \
        return;                                                                                    \
    } while (0)
