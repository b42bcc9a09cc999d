// Start-up figures of the real program (offscreen): time from process start to the main
// window shown, the second instance's time to exit, and the idle program's peak memory.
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

// Milliseconds until the program logs that its main window is shown, -1 on failure.
double startUntilShown(QProcess& process, const QString& home)
{
    process.setProcessEnvironment(environment(home));
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(POLYVANE_PATH), QStringList());
    QByteArray seen;
    while (timer.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        seen += process.readAllStandardError();
        if (seen.contains("main window shown"))
            return timer.nsecsElapsed() / 1e6;
    }
    return -1;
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

void report(const char* what, std::vector<double> values, const char* goal)
{
    if (values.empty()) {
        std::printf("%s: no successful run\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%s: min %.1f median %.1f max %.1f ms over %zu runs (goal %s)\n", what,
                values.front(), values[values.size() / 2], values.back(), values.size(), goal);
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

    std::vector<double> shown, secondExit;
    long peak = -1;
    for (int i = 0; i < runs; ++i) {
        QProcess first;
        const double ms = startUntilShown(first, home.path());
        if (ms >= 0)
            shown.push_back(ms);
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
    report("start to main window shown", shown, "< 300 ms");
    report("second instance to exit", secondExit, "< 150 ms");
    std::printf("idle program peak resident memory: %.1f MB (goal < 60 MB)\n", peak / 1024.0);
    return 0;
}
