// Start-up figures of the real program (offscreen): time from process start to the main
// window shown, next to a bare Qt program showing a window of the same size (run in turn
// with it, so both meet the same machine), the second instance's time to exit, and the idle
// program's peak memory. The start is broken down by the program's own timings in its log:
// building the main window, and everything before it (loading, the application object, the
// module).
//   bench_startup [runs]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QProcessEnvironment environment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("POLYVANE_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Milliseconds until the program logs that its main window is shown, -1 on failure. What it
// logged until then goes to `log` when given.
double startUntilShown(QProcess& process, const QString& home,
                       const QString& program = QStringLiteral(POLYVANE_PATH),
                       QByteArray* log = nullptr)
{
    process.setProcessEnvironment(environment(home));
    QElapsedTimer timer;
    timer.start();
    process.start(program, QStringList());
    QByteArray seen;
    while (timer.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        seen += process.readAllStandardError();
        if (seen.contains("main window shown")) {
            if (log)
                *log = seen;
            return timer.nsecsElapsed() / 1e6;
        }
    }
    return -1;
}

// The scope timer's figure for `scope` ("<scope> used <n> us") in milliseconds, -1 if absent.
double scopeMs(const QByteArray& log, const QByteArray& scope)
{
    const QByteArray mark = scope + " used ";
    const int at = log.indexOf(mark);
    if (at < 0)
        return -1;
    bool ok = false;
    const long long us = log.mid(at + mark.size()).split(' ').first().toLongLong(&ok);
    return ok ? us / 1000.0 : -1;
}

long peakRssKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Prints the figures and returns the median (-1 without a run).
double report(const char* what, std::vector<double> values, const char* goal)
{
    if (values.empty()) {
        std::printf("%s: no successful run\n", what);
        return -1;
    }
    std::sort(values.begin(), values.end());
    std::printf("%s: min %.1f median %.1f max %.1f ms over %zu runs (goal %s)\n", what,
                values.front(), values[values.size() / 2], values.back(), values.size(), goal);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir home;
    QFile conf(QDir(home.path()).filePath(QStringLiteral("polyvane.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write("[log]\nlevel=4\n");
    conf.close();

    std::vector<double> shown, bare, secondExit, building, beforeBuilding;
    long peak = -1;
    for (int i = 0; i < runs; ++i) {
        {
            QProcess baseline;
            const double ms =
                startUntilShown(baseline, home.path(), QStringLiteral(BARE_WINDOW_PATH));
            if (ms >= 0)
                bare.push_back(ms);
            stop(baseline);
        }
        QProcess first;
        QByteArray log;
        const double ms = startUntilShown(first, home.path(), QStringLiteral(POLYVANE_PATH), &log);
        if (ms >= 0) {
            shown.push_back(ms);
            const double window = scopeMs(log, "MainWindow");
            if (window >= 0) {
                building.push_back(window);
                beforeBuilding.push_back(ms - window);
            }
        }
        if (i == 0) {
            QThread::msleep(1500);
            peak = peakRssKb(first.processId());
        }
        QProcess second;
        second.setProcessEnvironment(environment(home.path()));
        QElapsedTimer timer;
        timer.start();
        second.start(QStringLiteral(POLYVANE_PATH), QStringList());
        if (second.waitForFinished(30000) && second.exitCode() == 0)
            secondExit.push_back(timer.nsecsElapsed() / 1e6);
        stop(first);
    }
    const double program = report("start to main window shown", shown, "< 300 ms");
    const double floor = report("bare Qt program to its window shown", bare, "the baseline");
    if (program > 0 && floor > 0)
        std::printf("  program / bare = %.2fx (goal <= 4x)\n", program / floor);
    report("  of which building the main window", building, "-");
    report("  of which the rest (loading, application, module, show)", beforeBuilding, "-");
    report("second instance to exit", secondExit, "< 150 ms");
    std::printf("idle program peak resident memory: %.1f MB (goal < 60 MB)\n", peak / 1024.0);
    return 0;
}
