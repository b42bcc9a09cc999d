// A second process for the termination tests. Modes (first argument):
//   hold <title>  run the application as the program does, add a category <title> with one
//                 phrase once the main window is up, print "ready" and wait to be told to
//                 end; the exit code is the event loop's
//   dump          print "category <title>" for every saved category
// The data directory comes from POLYVANE_HOME.

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <bg/bridge.h>

#include "gui/app/wechatapplication.h"
#include "gui/mainwindow/mainwindow.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"

namespace {

int hold(int argc, char** argv)
{
    const QString title = QString::fromUtf8(argv[2]);
    WeChatApplication app(argc, argv);
    // Runs after the application's own first work, which shows the main window.
    QTimer::singleShot(0, &app, [title] {
        auto* speechType = new SPEECHTYPE();
        PhraseCodec::copyToField(speechType->title, SpeechTitleSize, PhraseCodec::encode(title));
        DataMgr::instance()->addSpeechType(speechType);
        auto* speech = new SPEECH();
        PhraseCodec::setSpeechTitle(speech, title + QStringLiteral("-话术"));
        PhraseCodec::setSpeechContent(speech, QStringLiteral("第一行\n第二行"));
        DataMgr::instance()->addSpeech(DataMgr::instance()->speechTypeCount() - 1, speech);
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}

int dump()
{
    DataMgr data;
    for (int k = 0; k < data.speechTypeCount(); ++k) {
        const QString title = PhraseCodec::decode(
            PhraseCodec::fieldBytes(data.speechType(k)->title, SpeechTitleSize));
        std::printf("category %s %d\n", title.toUtf8().constData(), data.speechType(k)->count);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    bg::InitBridge(argc, argv);
    std::atexit(bg::UninitBridge);
    if (std::strcmp(argv[1], "hold") == 0 && argc >= 3)
        return hold(argc, argv);
    if (std::strcmp(argv[1], "dump") == 0) {
        QCoreApplication app(argc, argv);
        return dump();
    }
    return 2;
}
