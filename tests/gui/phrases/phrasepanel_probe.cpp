// A second process for the phrase panel tests: it builds the panel offscreen, makes one edit
// through the panel's slots (a new category holding a new two-line phrase), prints
// "saved <1|0>" once the panel has saved the library, and then keeps running until it is
// killed. The data directory comes from POLYVANE_HOME, shared with the test that starts it.

#include <QApplication>

#include <cstdio>

#include <bg/bridge.h>

#include "phraselibrary.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasesaver.h"
#include "gui/phrases/speechcraftwidget.h"

int main(int argc, char** argv)
{
    bg::InitBridge(argc, argv);
    QApplication app(argc, argv);

    auto* panel = new SpeechcraftWidget();
    QObject::connect(panel->saver(), &PhraseSaver::saved, [](bool ok) {
        std::printf("saved %d\n", ok ? 1 : 0);
        std::fflush(stdout);
    });
    panel->slotAddSpeechTypeName(QString::fromUtf8("探针分类"));
    const int row = DataMgr::instance()->speechTypeCount() - 1;
    panel->slotAddSpeech(row, phrasetest::newSpeech(QString::fromUtf8("探针标题"),
                                                    QString::fromUtf8("第一行\n第二行")));
    std::printf("edited\n");
    std::fflush(stdout);
    // No orderly exit: the test ends this process with SIGKILL.
    return app.exec();
}
