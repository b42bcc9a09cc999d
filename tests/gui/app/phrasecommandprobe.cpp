// One executable for both ends of the command line's phrase jobs, so that both compute the
// same single-instance name (it holds the program's path):
//
//   phrasecommandprobe primary        runs as the program's primary copy with the phrase-job
//                                     server; prints "ready", then "event replaced" for each
//                                     import; ends on "quit" (or the end) of stdin
//   phrasecommandprobe <arguments>    what the program does for --export-phrases and
//                                     --import-phrases

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include <bg/bridge.h>

#include "gui/app/phrasecommand.h"
#include "gui/app/phrasecommandserver.h"
#include "gui/app/singleapplication.h"
#include "base/phrases/datamgr.h"

namespace {

void printLine(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    bg::InitBridge(argc, argv);
    std::atexit(bg::UninitBridge);
    if (argc < 2 || std::strcmp(argv[1], "primary") != 0)
        return PhraseCommand::run(argc, argv);

    SingleApplication app(argc, argv, true, SingleApplication::User, 1000);
    if (app.isSecondary()) {
        printLine("secondary");
        return 3;
    }
    DataMgr::instance();
    PhraseCommandServer server(&app);
    QObject::connect(&server, &PhraseCommandServer::libraryReplaced,
                     [] { printLine("event replaced"); });
    std::thread([]() {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "quit")
                break;
        }
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    printLine("ready");
    const int code = app.exec();
    // What the program does when it quits: the library in memory is saved.
    DataMgr::instance()->saveToFile();
    return code;
}
