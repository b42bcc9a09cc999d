// Starts the single-instance guard the way the program does and reports what it found, so
// that a test can run several copies as real processes.
//
//   guardprobe [--options N] [--no-secondary] [--timeout MS] [--exit] [--exit-secondary]
//              [--wait MS]
//   guardprobe --name [--options N]
//
// Prints one line "status secondary=<0|1> instance=<n> secondaryCount=<n> hasPrimary=<0|1>
// primaryPid=<pid> user=<name>" after construction, then "event instanceStarted" and
// "event message <instance> <hex bytes>" as the guard emits them. Ends at once with --exit
// (with --exit-secondary only when it is a secondary, as the program does), otherwise on a line
// "quit" (or the end) of stdin, or after --wait ms (default 60000).
// --name only prints "name <block and server name>".

#include <QByteArray>
#include <QCoreApplication>
#include <QSharedMemory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include <bg/bridge.h>

#include "gui/app/singleapplication.h"
#include "gui/app/singleapplication_p.h"

namespace {

void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct Args
{
    int options = SingleApplication::User;
    bool allowSecondary = true;
    int timeout = 1000;
    bool exitNow = false;
    bool exitSecondary = false;
    int waitMs = 60000;
    bool nameOnly = false;
};

Args parseArgs(int argc, char** argv)
{
    Args args;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(a, "--options") && hasValue)
            args.options = std::atoi(argv[++i]);
        else if (!std::strcmp(a, "--timeout") && hasValue)
            args.timeout = std::atoi(argv[++i]);
        else if (!std::strcmp(a, "--wait") && hasValue)
            args.waitMs = std::atoi(argv[++i]);
        else if (!std::strcmp(a, "--no-secondary"))
            args.allowSecondary = false;
        else if (!std::strcmp(a, "--exit"))
            args.exitNow = true;
        else if (!std::strcmp(a, "--exit-secondary"))
            args.exitSecondary = true;
        else if (!std::strcmp(a, "--name"))
            args.nameOnly = true;
    }
    return args;
}

QString blockName(int options)
{
    return SingleApplicationPrivate::computeBlockServerName(
        options, SingleApplicationPrivate::currentUserName());
}

// Reads the shared block as any other process would: attach, lock, copy.
QByteArray blockStatus(const SingleApplication& app, int options)
{
    QSharedMemory memory(blockName(options));
    InstancesBlock block{};
    if (memory.attach(QSharedMemory::ReadOnly) && memory.lock()) {
        std::memcpy(&block, memory.constData(), sizeof block);
        memory.unlock();
    }
    block.primaryUserName[sizeof block.primaryUserName - 1] = '\0';
    return QByteArray("status secondary=") + (app.isSecondary() ? "1" : "0") +
           " instance=" + QByteArray::number(app.instanceId()) +
           " secondaryCount=" + QByteArray::number(block.secondaryCount) +
           " hasPrimary=" + (block.hasPrimary ? "1" : "0") +
           " primaryPid=" + QByteArray::number(block.primaryPid) +
           " user=" + QByteArray(block.primaryUserName);
}

} // namespace

int main(int argc, char** argv)
{
    const Args args = parseArgs(argc, argv);

    bg::InitBridge(argc, argv);
    std::atexit(bg::UninitBridge);

    if (args.nameOnly) {
        QCoreApplication core(argc, argv);
        printLine("name " + blockName(args.options).toLatin1());
        return 0;
    }

    SingleApplication app(argc, argv, args.allowSecondary, args.options, args.timeout);
    QObject::connect(&app, &SingleApplication::instanceStarted,
                     []() { printLine("event instanceStarted"); });
    QObject::connect(
        &app, &SingleApplication::receivedMessage, [](uint instanceId, const QByteArray& message) {
            printLine("event message " + QByteArray::number(instanceId) + ' ' + message.toHex());
        });

    printLine(blockStatus(app, args.options));
    if (args.exitNow || (args.exitSecondary && app.isSecondary()))
        return 0;

    // Blocks on stdin off the event loop; the end of stdin (the test went away) also ends us.
    std::thread([]() {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "quit")
                break;
        }
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    QTimer::singleShot(args.waitMs, &app, &QCoreApplication::quit);
    return app.exec();
}
