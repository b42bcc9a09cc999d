// The live X11 desktop under the program's load, on a private Xvfb:
//   1. the capture thread's CPU share with 10 messenger instances and 200 other top-level
//      windows (goal: under 2% of one core);
//   2. the time from a messenger's login window appearing to it being embedded in a page
//      (goal: under 50 ms);
//   3. the program's resident memory on X11 without messengers (goal: under 80 MB).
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
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <bg/bridge.h>
#include <platform/x11/x11desktop.h>

#include "messenger/wechatcapturer.h"
#include "phrases/datamgr.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace platform;

constexpr int kInstances = 10;
constexpr int kOtherWindows = 200;
constexpr int kOtherProcesses = 20;
constexpr int kMeasureMs = 10000;

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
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

// The program on the X display, alone: its resident memory once its main window shows.
void measureProgram(const QString& display, X11Desktop& desktop, bool withoutGl)
{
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
    program.setProgram(QStringLiteral(POLYVANE_PROGRAM));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start();
    if (!program.waitForStarted(10000)) {
        std::printf("program: did not start\n");
        return;
    }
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
    const qint64 shownMs = timer.elapsed();
    // Let start-up settle (module loaded, first paints, timers running).
    spin(3000);
    const long rss = statusKb(program.processId(), "VmRSS:");
    const long peak = statusKb(program.processId(), "VmHWM:");
    std::printf("program%s: main window %s after %lld ms; resident %.1f MB (peak %.1f MB); "
                "goal < 80 MB\n",
                withoutGl ? " with QT_XCB_GL_INTEGRATION=none" : "",
                search.found ? "shown" : "NOT shown", static_cast<long long>(shownMs), rss / 1024.0,
                peak / 1024.0);
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(2000);
    }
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
        QElapsedTimer wait;
        wait.start();
        quint64 lastCycle = capturer.cycleCount();
        qint64 lastCycleAt = 0;
        qint64 longestCycle = 0;
        while (!embeddedAt.count(login) && wait.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (capturer.cycleCount() != lastCycle) {
                lastCycle = capturer.cycleCount();
                longestCycle = std::max(longestCycle, wait.elapsed() - lastCycleAt);
                lastCycleAt = wait.elapsed();
            }
        }
        if (trace)
            std::printf("  longest gap between capture cycles meanwhile: %lld ms\n",
                        static_cast<long long>(longestCycle));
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
                    "(includes the helper's own map round trip); goal < 50 ms\n",
                    latencies[latencies.size() / 2], latencies.back(), latencies.size());
    }
    std::sort(embedding.begin(), embedding.end());
    if (!embedding.empty()) {
        std::printf("  of which reparenting, restyling and sizing: median %.1f ms, max %.1f ms\n",
                    embedding[embedding.size() / 2], embedding.back());
    }
    std::printf("instances registered: %d\n", instances->instanceCount());

    // Steady state: the capture thread keeps watching; the rest of this process idles.
    spin(1000);
    const quint64 cycles0 = capturer.cycleCount();
    const double cpu0 = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    spin(kMeasureMs);
    const double cpuMs = processCpuMs() - cpu0;
    const double wallMs = static_cast<double>(wall.elapsed());
    const quint64 cycles = capturer.cycleCount() - cycles0;
    std::printf("capture: %llu cycles in %.0f ms (%.0f per s); CPU %.1f ms = %.2f%% of one "
                "core, %.0f us per cycle; goal < 2%%\n",
                static_cast<unsigned long long>(cycles), wallMs, cycles * 1000.0 / wallMs, cpuMs,
                cpuMs * 100.0 / wallMs, cycles ? cpuMs * 1000.0 / cycles : 0.0);
    capturer.stop();

    messengers.clear();
    others.clear();
    measureProgram(session.display(), desktop, false);
    measureProgram(session.display(), desktop, true);
    return 0;
}
