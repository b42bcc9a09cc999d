// The live X11 desktop under the program's load, on a private Xvfb. Each figure is printed
// beside a baseline measured in the same run:
//   1. the time from a messenger's login window appearing to it being embedded in a page
//      (goal: median <= 10 ms, max <= 20 ms);
//   2. the time from a window change to the capture decision it makes (goal: p99 <= 15 ms);
//   3. the capture thread's CPU share with 10 messenger instances and 200 other top-level
//      windows while nothing changes (goal: <= 0.1% of one core), and one capture cycle next
//      to a bare enumeration of the same windows, XQueryTree and the attributes of each
//      (goal: <= 1.5x);
//   4. the idle program without accounts: wake-ups per second and CPU share (goal: <= 5 and
//      <= 0.05%) and resident memory (goal: under 80 MB), next to a bare Qt program showing a
//      window of the same size.
// The messengers are played by helper processes with windows of the messenger's classes and
// sizes (a login window and its shadow each); the embedding is what the main window's
// capture slot asks of the desktop (reparent into the page, replace the style, size it).
//
//   bench_x11 [--wm]        --wm runs everything under the openbox window manager
//
// Build without the sanitizers for figures that mean something.

#include "xsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <bg/bridge.h>
#include <platform/x11/x11desktop.h>

#include "base/messenger/wechatcapturer.h"
#include "base/phrases/datamgr.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace platform;

constexpr int kInstances = 10;
constexpr int kOtherWindows = 200;
constexpr int kOtherProcesses = 20;
constexpr int kMeasureMs = 10000;
constexpr int kLatencySamples = 100;
constexpr int kCycleSamples = 200;

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs the event loop until `done` holds or `ms` have passed; `done` is asked after every
// event the loop handles, and the loop sleeps in between.
template <typename Done> void waitFor(Done done, int ms)
{
    QElapsedTimer wait;
    wait.start();
    // So that the time limit is seen when nothing else comes.
    QTimer tick;
    tick.start(50);
    while (!done() && !wait.hasExpired(ms))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

long statusKb(qint64 pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLong();
    }
    return -1;
}

// What the scheduler counts for every thread of a process: time on a CPU (ns) and the
// number of times a thread was put on one, which is how often the process woke.
struct SchedTotals
{
    double runNs = 0;
    double wakeups = 0;
};

SchedTotals schedTotals(qint64 pid)
{
    SchedTotals totals;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
        if (fields.size() >= 3) {
            totals.runNs += fields[0].toDouble();
            totals.wakeups += fields[2].toDouble();
        }
    }
    return totals;
}

struct IdleFigures
{
    bool shown = false;
    qint64 shownMs = 0;
    double wakeupsPerS = 0;
    double cpuPercent = 0;
    long rssKb = 0;
    long peakKb = 0;
};

// A program on the X display, alone: once its window shows and start-up has settled, how
// often it wakes and how much CPU it takes while nothing happens, and its memory.
IdleFigures measureIdle(const QString& display, X11Desktop& desktop, const QString& path,
                        bool withoutGl)
{
    IdleFigures figures;
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("POLYVANE_DESKTOP"));
    env.insert(QStringLiteral("POLYVANE_HOME"), home.path());
    // Qt's xcb platform sets up OpenGL by default, which on a machine without a GPU maps
    // Mesa's software renderer and LLVM; the program draws no OpenGL at all.
    if (withoutGl)
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    else
        env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    program.setProcessEnvironment(env);
    program.setProgram(path);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start();
    if (!program.waitForStarted(10000))
        return figures;
    const auto pid = static_cast<std::uint32_t>(program.processId());
    struct Search
    {
        X11Desktop* desktop;
        std::uint32_t pid;
        bool found;
    } search{&desktop, pid, false};
    QElapsedTimer timer;
    timer.start();
    while (!search.found && timer.elapsed() < 30000) {
        desktop.enumWindows(
            [](Handle w, void* ctx) {
                auto* s = static_cast<Search*>(ctx);
                if (s->desktop->windowProcessId(w) == s->pid && s->desktop->isWindowVisible(w))
                    s->found = true;
                return !s->found;
            },
            &search);
        spin(50);
    }
    figures.shown = search.found;
    figures.shownMs = timer.elapsed();
    // Let start-up settle (module loaded, first paints, the login's own requests).
    spin(5000);
    const SchedTotals before = schedTotals(program.processId());
    QElapsedTimer wall;
    wall.start();
    spin(kMeasureMs);
    const SchedTotals after = schedTotals(program.processId());
    const double seconds = wall.nsecsElapsed() / 1e9;
    figures.wakeupsPerS = (after.wakeups - before.wakeups) / seconds;
    figures.cpuPercent = (after.runNs - before.runNs) / 1e9 / seconds * 100.0;
    figures.rssKb = statusKb(program.processId(), "VmRSS:");
    figures.peakKb = statusKb(program.processId(), "VmHWM:");
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(2000);
    }
    return figures;
}

void printIdle(const char* what, const IdleFigures& f)
{
    std::printf("%s: window %s after %lld ms; idle %.1f wake-ups/s, CPU %.3f%% of one core; "
                "resident %.1f MB (peak %.1f MB)\n",
                what, f.shown ? "shown" : "NOT shown", static_cast<long long>(f.shownMs),
                f.wakeupsPerS, f.cpuPercent, f.rssKb / 1024.0, f.peakKb / 1024.0);
}

// The baseline of a capture cycle: the top-level windows as the server knows them, and the
// attributes of each, on a connection of its own. Microseconds per pass, best of `passes`.
double bareEnumerationUs(const QString& display, int passes)
{
    Display* dpy = XOpenDisplay(display.toLocal8Bit().constData());
    if (!dpy)
        return -1;
    const Window root = DefaultRootWindow(dpy);
    double best = 1e18;
    for (int pass = 0; pass < passes; ++pass) {
        QElapsedTimer timer;
        timer.start();
        Window rootReturn = 0;
        Window parentReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        unsigned int viewable = 0;
        if (XQueryTree(dpy, root, &rootReturn, &parentReturn, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attr;
                if (XGetWindowAttributes(dpy, children[i], &attr) && attr.map_state == IsViewable)
                    ++viewable;
            }
        }
        if (children)
            XFree(children);
        best = std::min(best, timer.nsecsElapsed() / 1e3);
        if (viewable == 0)
            std::printf("  (bare enumeration found no window on show)\n");
    }
    XCloseDisplay(dpy);
    return best;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at =
        std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    const bool withWm = argc > 1 && QByteArray(argv[1]) == "--wm";
    QTemporaryDir home;
    qputenv("POLYVANE_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    bg::InitBridge(argc, argv);

    XSession session;
    if (!session.start(1920, 1080)) {
        std::printf("Xvfb did not start\n");
        return 1;
    }
    if (withWm && !session.startWindowManager()) {
        std::printf("openbox did not start\n");
        return 1;
    }
    std::printf("X display %s, %s\n", qPrintable(session.display()),
                withWm ? "openbox" : "no window manager");

    auto owned = std::make_unique<X11Desktop>(session.display().toStdString());
    X11Desktop& desktop = *owned;
    if (!desktop.isOpen()) {
        std::printf("cannot open the display\n");
        return 1;
    }
    install(std::move(owned));

    // 200 windows of 20 other programs, and the program's page host.
    std::vector<std::unique_ptr<HelperProcess>> others;
    const char* classes[] = {"Chrome_WidgetWin_1", "Gedit", "Nautilus", "XTerm", "Firefox"};
    for (int p = 0; p < kOtherProcesses; ++p) {
        others.push_back(std::make_unique<HelperProcess>(session.display()));
        others.back()->start();
    }
    for (int i = 0; i < kOtherWindows; ++i) {
        HelperProcess& h = *others[static_cast<std::size_t>(i % kOtherProcesses)];
        const QString name = QStringLiteral("w%1").arg(i);
        h.create(name, QString::fromLatin1(classes[i % 5]), QStringLiteral("window %1").arg(i),
                 (i * 7) % 1600, (i * 5) % 900, 300 + i % 50, 200 + i % 40, "e0e0e0");
        h.send(QStringLiteral("map"), name);
    }
    HelperProcess pages(session.display());
    pages.start();
    const Handle host = pages.create("host", "Polyvane", "page", 200, 100, 280, 400, "ffffff");
    pages.send("map", "host");

    // The capture thread as the program runs it, and the slot's desktop calls.
    InstanceTable* instances = InstanceTable::instance();
    WeChatCapturer capturer;
    QElapsedTimer clock;
    clock.start();
    std::map<Handle, qint64> embeddedAt;
    std::map<Handle, qint64> reportedAt;
    const bool trace = qEnvironmentVariableIsSet("BENCH_X11_TRACE");
    QObject::connect(&capturer, &WeChatCapturer::sigCapture, [&](ulong, WId wid, WINDOWTYPE, bool) {
        const auto window = static_cast<Handle>(wid);
        const qint64 reported = clock.nsecsElapsed() / 1000;
        desktop.setParent(window, host);
        desktop.setWindowStyle(window, WS_VISIBLE);
        desktop.moveWindow(window, 0, 0, 280, 400, true);
        reportedAt[window] = reported;
        embeddedAt[window] = clock.nsecsElapsed() / 1000;
        if (trace)
            std::printf("  report %lx at %lld us, embedded in %lld us\n",
                        static_cast<unsigned long>(window), static_cast<long long>(reported),
                        static_cast<long long>(embeddedAt[window] - reported));
    });
    // The first cycle meets every window for the first time (each is looked at and watched
    // from then on); the program pays this once, when it starts on a busy desktop.
    const qint64 started = clock.nsecsElapsed();
    capturer.start();
    while (capturer.cycleCount() < 1)
        QThread::msleep(1);
    const double firstCycleMs = (clock.nsecsElapsed() - started) / 1e6;
    std::printf("first capture cycle (meets %d windows): %.1f ms\n", kOtherWindows + 1,
                firstCycleMs);
    spin(500);

    // One messenger after the other: shadow and login window appear; how long until the
    // login window sits in its page.
    std::vector<std::unique_ptr<HelperProcess>> messengers;
    std::vector<double> latencies;
    std::vector<double> embedding; // of that, the embedding calls themselves
    for (int i = 0; i < kInstances; ++i) {
        messengers.push_back(std::make_unique<HelperProcess>(session.display()));
        HelperProcess& m = *messengers.back();
        m.start();
        m.create("shadow", "popupshadow", "", 781, 281, 318, 438, "808080");
        const Handle login =
            m.create("login", "WeChatLoginWndForPC", "微信", 800, 300, 280, 400, "f5f5f5");
        const qint64 before = clock.nsecsElapsed() / 1000;
        if (trace)
            std::printf("  instance %d: login %lx shown at %lld us\n", i,
                        static_cast<unsigned long>(login), static_cast<long long>(before));
        m.send("map", "shadow");
        m.send("map", "login");
        // Waits in the event loop as the program does; a loop that spins here would take a
        // core from the X server and the capture thread and measure itself.
        waitFor([&] { return embeddedAt.count(login) != 0; }, 5000);
        if (!embeddedAt.count(login)) {
            std::printf("instance %d: login window not embedded within 5 s\n", i);
            continue;
        }
        latencies.push_back((embeddedAt[login] - before) / 1000.0);
        embedding.push_back((embeddedAt[login] - reportedAt[login]) / 1000.0);
        spin(100);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        std::printf("login window shown -> embedded: median %.1f ms, max %.1f ms over %zu "
                    "(includes the helper's own map round trip); goal: median <= 10 ms, "
                    "max <= 20 ms\n",
                    latencies[latencies.size() / 2], latencies.back(), latencies.size());
    }
    std::sort(embedding.begin(), embedding.end());
    if (!embedding.empty()) {
        std::printf("  of which reparenting, restyling and sizing: median %.1f ms, max %.1f ms\n",
                    embedding[embedding.size() / 2], embedding.back());
    }
    std::printf("instances registered: %d\n", instances->instanceCount());

    // A window change to the capture decision it makes: a messenger shows one new login
    // window after the other (each a forced logout to be reported), far enough apart that
    // every one is a change of its own. The decision is timed where it is made, on the
    // capture thread; the start is taken before the helper is asked to map the window, so the
    // helper's round trip is in the figure. Its baseline is that round trip alone.
    spin(1500);
    std::mutex decidedMutex;
    std::map<Handle, qint64> decidedAt;
    const QMetaObject::Connection decisions = QObject::connect(
        &capturer, &WeChatCapturer::sigCapture, &capturer,
        [&](ulong, WId wid, WINDOWTYPE, bool) {
            {
                std::lock_guard<std::mutex> lock(decidedMutex);
                decidedAt.emplace(static_cast<Handle>(wid), clock.nsecsElapsed() / 1000);
            }
            // Wakes the waiting event loop on the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    std::vector<double> decisionMs;
    std::vector<double> roundTripMs;
    if (!messengers.empty()) {
        HelperProcess& m = *messengers.front();
        for (int i = 0; i < kLatencySamples; ++i) {
            const QString name = QStringLiteral("again%1").arg(i);
            const Handle login =
                m.create(name, "WeChatLoginWndForPC", "微信", 800, 300, 280, 400, "f5f5f5");
            spin(20);
            const qint64 before = clock.nsecsElapsed() / 1000;
            m.send("map", name);
            roundTripMs.push_back((clock.nsecsElapsed() / 1000 - before) / 1000.0);
            // The changes reach the capture thread through this thread's event loop, as they
            // reach it through the program's; the decision wakes the loop.
            qint64 decided = -1;
            waitFor(
                [&] {
                    std::lock_guard<std::mutex> lock(decidedMutex);
                    auto it = decidedAt.find(login);
                    if (it != decidedAt.end())
                        decided = it->second;
                    return decided >= 0;
                },
                3000);
            if (decided < 0) {
                std::printf("  change %d: no decision within 3 s\n", i);
                continue;
            }
            decisionMs.push_back((decided - before) / 1000.0);
            if (trace)
                std::printf("  change %d: map round trip %.2f ms, decided after %.2f ms\n", i,
                            roundTripMs.back(), (decided - before) / 1000.0);
            spin(10);
        }
    }
    QObject::disconnect(decisions);
    if (!decisionMs.empty()) {
        std::printf("window change -> capture decision: median %.2f ms, p99 %.2f ms, max %.2f ms "
                    "over %zu; goal p99 <= 15 ms\n",
                    percentile(decisionMs, 0.5), percentile(decisionMs, 0.99),
                    percentile(decisionMs, 1.0), decisionMs.size());
        std::printf("  baseline, the helper's map round trip alone: median %.2f ms, p99 %.2f ms\n",
                    percentile(roundTripMs, 0.5), percentile(roundTripMs, 0.99));
    }
    spin(500);
    QCoreApplication::processEvents();

    // Steady state: nothing changes; the capture thread waits for changes and runs only its
    // safety cycle, and the rest of this process idles.
    spin(1500);
    const quint64 cycles0 = capturer.cycleCount();
    const double cpu0 = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    spin(kMeasureMs);
    const double cpuMs = processCpuMs() - cpu0;
    const double wallMs = static_cast<double>(wall.elapsed());
    const quint64 cycles = capturer.cycleCount() - cycles0;
    std::printf("capture, nothing changing (%s, safety cycle every %d ms): %llu cycles in %.0f ms "
                "(%.1f per s); CPU %.1f ms = %.3f%% of one core; goal <= 0.1%%\n",
                capturer.isEventDriven() ? "told of changes" : "looking every 10 ms",
                capturer.safetyInterval(), static_cast<unsigned long long>(cycles), wallMs,
                cycles * 1000.0 / wallMs, cpuMs, cpuMs * 100.0 / wallMs);
    capturer.stop();

    // One cycle next to the bare enumeration of the same desktop.
    double bestCycleUs = 1e18;
    for (int i = 0; i < kCycleSamples; ++i) {
        QElapsedTimer t;
        t.start();
        capturer.watchOnce();
        bestCycleUs = std::min(bestCycleUs, t.nsecsElapsed() / 1e3);
    }
    QCoreApplication::processEvents();
    const double bareUs = bareEnumerationUs(session.display(), kCycleSamples);
    std::printf("capture cycle over %d windows: best %.0f us; bare XQueryTree + attributes: best "
                "%.0f us; cycle / bare = %.2fx (goal <= 1.5x)\n",
                kOtherWindows + 2 * kInstances + 1, bestCycleUs, bareUs,
                bareUs > 0 ? bestCycleUs / bareUs : 0.0);

    messengers.clear();
    others.clear();
    const IdleFigures bare =
        measureIdle(session.display(), desktop, QStringLiteral(BARE_WINDOW_PATH), true);
    const IdleFigures program =
        measureIdle(session.display(), desktop, QStringLiteral(POLYVANE_PROGRAM), true);
    const IdleFigures withGl =
        measureIdle(session.display(), desktop, QStringLiteral(POLYVANE_PROGRAM), false);
    printIdle("bare Qt program (baseline), QT_XCB_GL_INTEGRATION=none", bare);
    printIdle("program without accounts, QT_XCB_GL_INTEGRATION=none", program);
    printIdle("program without accounts, default GL", withGl);
    std::printf("  idle program: %.1f wake-ups/s (goal <= 5; bare %.1f), CPU %.3f%% (goal <= "
                "0.05%%; bare %.3f%%); resident goal < 80 MB\n",
                program.wakeupsPerS, bare.wakeupsPerS, program.cpuPercent, bare.cpuPercent);
    return 0;
}
