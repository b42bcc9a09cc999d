// What the single-instance guard costs a start: each figure is measured over fresh processes
// (this executable started again as a child), as the primary, as a secondary beside a running
// primary, and as a copy that hands over to the primary and ends at once. A plain
// QApplication child gives the base line the guard adds to.
//   bench_guard [runs]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "gui/app/singleapplication.h"

namespace {

struct Figures
{
    std::vector<double> wallMs;  // process start to its end
    std::vector<double> innerMs; // construction of the application object, in the child
};

void print(const char* what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("%-34s no data\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values)
        sum += v;
    std::printf("%-34s min %7.2f  median %7.2f  mean %7.2f  max %7.2f ms  (%zu runs)\n", what,
                values.front(), values[values.size() / 2], sum / double(values.size()),
                values.back(), values.size());
}

// The child: builds the application object the way the program does and reports how long
// that took ("inner <ms>"); with "hold" it keeps running until stdin ends.
int child(int argc, char** argv, const char* mode)
{
    QElapsedTimer timer;
    timer.start();
    if (!std::strcmp(mode, "plain")) {
        QApplication app(argc, argv);
        std::printf("inner %.3f\n", timer.nsecsElapsed() / 1e6);
        return 0;
    }
    const bool handover = !std::strcmp(mode, "handover");
    SingleApplication app(argc, argv, !handover, SingleApplication::User, 1000);
    std::printf("inner %.3f\n", timer.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    if (!std::strcmp(mode, "hold")) {
        std::string line;
        std::getline(std::cin, line);
    }
    return 0;
}

QProcessEnvironment environment(const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("POLYVANE_HOME"), home.path());
    env.insert(QStringLiteral("POLYVANE_SIM"), home.filePath(QStringLiteral("sim.json")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

bool runChild(const QString& self, const QTemporaryDir& home, const char* mode, Figures* out)
{
    QProcess process;
    process.setProcessEnvironment(environment(home));
    QElapsedTimer timer;
    timer.start();
    process.start(self, {QStringLiteral("--child"), QString::fromLatin1(mode)});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return false;
    out->wallMs.push_back(timer.nsecsElapsed() / 1e6);
    const QByteArray text = process.readAllStandardOutput();
    const int at = text.indexOf("inner ");
    if (at >= 0)
        out->innerMs.push_back(text.mid(at + 6).trimmed().toDouble());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && !std::strcmp(argv[1], "--child"))
        return child(argc, argv, argv[2]);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const QString self = QString::fromLocal8Bit(argv[0]);

    // A user of its own, so that no running copy of anything else shares the block.
    QTemporaryDir home;
    QFile sim(home.filePath(QStringLiteral("sim.json")));
    if (!sim.open(QIODevice::WriteOnly))
        return 1;
    sim.write(QByteArray("{\"userName\": \"bench-") +
              QByteArray::number(QCoreApplication::applicationPid()) + "\"}\n");
    sim.close();

    Figures plain, primary, secondary, handover;
    for (int i = 0; i < runs; ++i) {
        if (!runChild(self, home, "plain", &plain) || !runChild(self, home, "primary", &primary)) {
            std::fprintf(stderr, "a child failed\n");
            return 1;
        }
    }

    QProcess holder;
    holder.setProcessEnvironment(environment(home));
    holder.start(self, {QStringLiteral("--child"), QStringLiteral("hold")});
    if (!holder.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the primary did not start\n");
        return 1;
    }
    for (int i = 0; i < runs; ++i) {
        if (!runChild(self, home, "secondary", &secondary) ||
            !runChild(self, home, "handover", &handover)) {
            std::fprintf(stderr, "a child failed\n");
            return 1;
        }
    }
    holder.closeWriteChannel();
    holder.waitForFinished(10000);

    print("plain QApplication, constructor", plain.innerMs);
    print("primary, constructor", primary.innerMs);
    print("secondary, constructor", secondary.innerMs);
    print("plain QApplication, process", plain.wallMs);
    print("primary, process", primary.wallMs);
    print("secondary, process", secondary.wallMs);
    print("handover to primary, process", handover.wallMs);
    return 0;
}
