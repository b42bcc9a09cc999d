// A second process for the phrase-store tests. Modes (first argument):
//   seed     save the small seed library and exit
//   bigsave  load, build a large library, print "saving", save it, print "saved"; while
//            the save runs, print "midway" as soon as the store shows a part of the new
//            library, so that a test can kill the process inside the save
//   dump     load and print "digest <hex> <categories>"
// The data directory comes from POLYVANE_HOME, shared with the test that starts it.

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <bg/bridge.h>

#include "phraselibrary.h"

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int run(const char* mode)
{
    DataMgr data;
    if (std::strcmp(mode, "seed") == 0) {
        phrasetest::fillLibrary(data, 3, 4, QStringLiteral("seed"));
        return data.saveToFile() ? 0 : 1;
    }
    if (std::strcmp(mode, "bigsave") == 0) {
        std::printf("loaded %d\n", data.speechTypeCount());
        phrasetest::fillLibrary(data, 100, 100, QStringLiteral("big"), 2);
        std::atomic<bool> done{false};
        // Category 10 of the new library exists only once the old one has been cleared and
        // part of the new one written.
        const std::string marker = PhraseCodec::encode(QStringLiteral("big分类10")).toStdString();
        std::thread watcher([&] {
            std::string value;
            while (!done.load()) {
                if (bg::CD->store->read("10", &value) && value == marker) {
                    say("midway");
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        say("saving");
        const bool saved = data.saveToFile();
        done = true;
        watcher.join();
        say(saved ? "saved" : "failed");
        return saved ? 0 : 1;
    }
    if (std::strcmp(mode, "dump") == 0) {
        std::printf("digest %s %d\n", phrasetest::libraryDigest(data).constData(),
                    data.speechTypeCount());
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    QCoreApplication app(argc, argv);
    bg::InitBridge(argc, argv);
    const int code = run(argv[1]);
    bg::UninitBridge();
    return code;
}
