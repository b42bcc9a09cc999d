// One watch cycle of the capture thread on the simulated desktop with 300 visible top-level
// windows of other programs and 10 messenger instances whose windows are embedded (the
// steady state of a busy desktop). Goal: under 100 µs per cycle, under 1% of one core at the
// 10 ms period, and no heap allocation per cycle.
//
// Allocations are counted twice: calls of the global operator new (overridden below), and
// calls of malloc itself (interposed below), which also sees Qt's containers and the
// simulated desktop's own bookkeeping.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

#include <bg/bridge.h>
#include <platform/sim/simdesktop.h>

#include "base/messenger/wechatcapturer.h"
#include "base/phrases/datamgr.h"

// --- Counting ------------------------------------------------------------------------------

namespace {
std::atomic<unsigned long long> g_newCalls{0};
std::atomic<unsigned long long> g_mallocCalls{0};
} // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size)
{
    g_mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    g_mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size)
{
    g_mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

void free(void* pointer)
{
    __libc_free(pointer);
}
}

void* operator new(std::size_t size)
{
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* pointer) noexcept
{
    std::free(pointer);
}

void operator delete[](void* pointer) noexcept
{
    std::free(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}

// --- The desktop -----------------------------------------------------------------------------

namespace {

using namespace platform;

constexpr int kOtherWindows = 300;
constexpr int kInstances = 10;
constexpr int kCycles = 2000;
constexpr int kRounds = 7;

// A handle that stands for a page host of the program (not a simulated window).
constexpr Handle kHostBase = 0x7F000000;

Handle addWindow(SimDesktop& sim, std::uint32_t pid, const wchar_t* cls, int x, int y, int w, int h,
                 bool visible = true)
{
    SimWindowSpec spec;
    spec.pid = pid;
    spec.className = cls;
    spec.rect = Rect{x, y, x + w, y + h};
    spec.visible = visible;
    return sim.addWindow(spec);
}

double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool noopWindow(Handle, void*)
{
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("POLYVANE_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    bg::InitBridge(argc, argv);

    auto owned = std::make_unique<SimDesktop>();
    SimDesktop& sim = *owned;
    install(std::move(owned));

    // The messengers come up one after the other: login window and shadow, then the main
    // window and its shadow; the program embeds each window it is told about.
    InstanceTable* instances = InstanceTable::instance();
    WeChatCapturer capturer;
    QObject::connect(&capturer, &WeChatCapturer::sigCapture,
                     [&sim](ulong pid, WId wid, WINDOWTYPE, bool) {
                         sim.setParent(wid, kHostBase + pid);
                         sim.setWindowStyle(wid, WS_VISIBLE);
                     });

    std::vector<std::uint32_t> messengers;
    for (int i = 0; i < kInstances; ++i) {
        const std::uint32_t pid = sim.addProcess(L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe");
        messengers.push_back(pid);
        const Handle login = addWindow(sim, pid, L"WeChatLoginWndForPC", 800, 300, 280, 400);
        addWindow(sim, pid, L"popupshadow", 781, 281, 318, 438);
        capturer.watchOnce();
        addWindow(sim, pid, L"WeChatMainWndForPC", 100, 100, 800, 600);
        addWindow(sim, pid, L"popupshadow", 80, 80, 840, 640);
        capturer.watchOnce();
        // The login window goes once the main window is there.
        sim.destroyWindow(login);
    }

    // 300 visible windows of 60 other programs, above the messengers' windows.
    const wchar_t* classes[] = {L"Chrome_WidgetWin_1", L"Notepad",
                                L"CabinetWClass",      L"Shell_TrayWnd",
                                L"ConsoleWindowClass", L"OpusApp"};
    std::vector<std::uint32_t> others;
    for (int p = 0; p < 60; ++p)
        others.push_back(sim.addProcess(L"C:\\Programs\\other.exe"));
    for (int i = 0; i < kOtherWindows; ++i)
        addWindow(sim, others[i % others.size()], classes[i % 6], (i * 7) % 1600, (i * 5) % 900,
                  300 + i % 50, 200 + i % 40);

    // Settle: shadows hidden, windows embedded, nothing left to do.
    for (int i = 0; i < 20; ++i)
        capturer.watchOnce();
    QCoreApplication::processEvents();
    sim.clearJournal();

    if (instances->instanceCount() != kInstances) {
        std::printf("setup failed: %d instances registered\n", instances->instanceCount());
        return 1;
    }

    // Steady cycles.
    std::vector<double> wall;
    std::vector<double> cpu;
    unsigned long long newCalls = 0;
    unsigned long long mallocCalls = 0;
    for (int round = 0; round < kRounds; ++round) {
        const unsigned long long new0 = g_newCalls.load();
        const unsigned long long malloc0 = g_mallocCalls.load();
        QElapsedTimer timer;
        const double cpu0 = threadCpuMicros();
        timer.start();
        for (int i = 0; i < kCycles; ++i)
            capturer.watchOnce();
        const double elapsed = timer.nsecsElapsed() / 1e3;
        const double cpuElapsed = threadCpuMicros() - cpu0;
        newCalls += g_newCalls.load() - new0;
        mallocCalls += g_mallocCalls.load() - malloc0;
        wall.push_back(elapsed / kCycles);
        cpu.push_back(cpuElapsed / kCycles);
    }
    const double cycles = double(kRounds) * kCycles;

    // What the simulated desktop itself costs: one bare enumeration.
    const unsigned long long enumMalloc0 = g_mallocCalls.load();
    const unsigned long long enumNew0 = g_newCalls.load();
    QElapsedTimer enumTimer;
    enumTimer.start();
    for (int i = 0; i < kCycles; ++i)
        sim.enumWindows(&noopWindow, nullptr);
    const double enumMicros = enumTimer.nsecsElapsed() / 1e3 / kCycles;
    const double enumMalloc = double(g_mallocCalls.load() - enumMalloc0) / kCycles;
    const double enumNew = double(g_newCalls.load() - enumNew0) / kCycles;

    const bool quiet = sim.journal().empty();
    std::printf("watch cycle, %d visible windows of other programs, %d instances "
                "(%d top-level windows in all)\n",
                kOtherWindows, kInstances, [&sim] {
                    int n = 0;
                    sim.enumWindows(
                        [](Handle, void* c) {
                            ++*static_cast<int*>(c);
                            return true;
                        },
                        &n);
                    return n;
                }());
    std::printf("  time per cycle: median %.1f us wall, %.1f us thread CPU (goal < 100 us)\n",
                median(wall), median(cpu));
    std::printf("  share of one core at the 10 ms period: %.2f%%\n", median(cpu) / 100.0);
    std::printf("  operator new calls per cycle: %.3f\n", newCalls / cycles);
    std::printf("  malloc calls per cycle (everything): %.3f\n", mallocCalls / cycles);
    // The cycle enumerates the desktop once; the per-instance scans run over the capturer's
    // own list.
    std::printf("  of which the simulated desktop's enumeration snapshot: %.3f per enumeration"
                " (operator new %.3f), %.1f us per bare enumeration\n",
                enumMalloc, enumNew, enumMicros);
    std::printf("  malloc calls per cycle left for the capture code itself: %.3f\n",
                mallocCalls / cycles - enumMalloc);
    std::printf("  window operations in steady cycles: %s\n", quiet ? "none" : "SOME");

    bg::UninitBridge();
    return 0;
}
