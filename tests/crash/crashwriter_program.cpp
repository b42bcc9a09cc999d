// A second process that writes without end what the program writes, so that a test can kill
// it at any moment. Modes (first argument; the data directory comes from POLYVANE_HOME):
//   phrases           load the library, print "ready <generation>", then save generation
//                     after generation of a 100 x 100 library, printing "saved <generation>"
//   phrases-dump      load the library and print "digest <hex> <categories>"
//   record FILE DIR   print "ready", then rewrite the messenger's last-login FILE for the data
//                     folder DIR again and again, alternating between two chosen folders,
//                     with "writing <n>" and "saved <n>" around each rewrite
#include <QCoreApplication>
#include <QRegularExpression>

#include <bg/bridge.h>

#include "base/messenger/recordfile.h"
#include "crashtest.h"
#include "phraselibrary.h"

#include <cstdio>
#include <cstring>

namespace {

int phrases()
{
    DataMgr data;
    // The generation is part of the first category's title: "g<n>分类0".
    int generation = 0;
    if (data.speechTypeCount() > 0) {
        const QString title = PhraseCodec::decode(
            PhraseCodec::fieldBytes(data.speechType(0)->title, SpeechTitleSize));
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^g(\\d+)分类")).match(title);
        if (match.hasMatch())
            generation = match.captured(1).toInt();
    }
    std::printf("ready %d\n", generation);
    std::fflush(stdout);
    for (;;) {
        ++generation;
        phrasetest::fillLibrary(data, 100, 100, QStringLiteral("g%1").arg(generation));
        std::printf("writing %d\n", generation);
        std::fflush(stdout);
        if (!data.saveToFile())
            return 1;
        std::printf("saved %d\n", generation);
        std::fflush(stdout);
    }
}

int record(const QString& file, const QString& folder)
{
    std::printf("ready\n");
    std::fflush(stdout);
    for (unsigned n = 1;; ++n) {
        std::printf("writing %u\n", n);
        std::fflush(stdout);
        if (!RecordFile::rewrite(file, folder, crashtest::chosenRecord(folder, n % 2)))
            return 1;
        std::printf("saved %u\n", n);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    QCoreApplication app(argc, argv);
    if (std::strcmp(argv[1], "record") == 0 && argc == 4)
        return record(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
    bg::InitBridge(argc, argv);
    int code = 2;
    if (std::strcmp(argv[1], "phrases") == 0) {
        code = phrases();
    } else if (std::strcmp(argv[1], "phrases-dump") == 0) {
        DataMgr data;
        std::printf("digest %s %d\n", phrasetest::libraryDigest(data).constData(),
                    data.speechTypeCount());
        code = 0;
    }
    bg::UninitBridge();
    return code;
}
