// Opening the keyboard picker over a library of 10,000 phrases with ten recent ones: indexing
// the library, listing the recent phrases and showing the window, until the first paint is
// done. Goal: under 50 ms. Measured as the usual opening (the library as it was at the last
// one, only counts changed) and after a phrase was edited (everything indexed again); also
// the first keystroke's listing.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"
#include "gui/phrases/phrasepicker.h"

namespace {

constexpr int kTypes = 100;
constexpr int kPerType = 100;
constexpr int kRounds = 15;

void fill(DataMgr& data)
{
    data.clearAll();
    for (int k = 0; k < kTypes; ++k) {
        auto* speechType = new SPEECHTYPE();
        PhraseCodec::copyToField(speechType->title, SpeechTitleSize,
                                 PhraseCodec::encode(QStringLiteral("常用分类%1").arg(k)));
        data.addSpeechType(speechType);
        for (int i = 0; i < kPerType; ++i) {
            auto* speech = new SPEECH();
            PhraseCodec::setSpeechTitle(speech, QStringLiteral("问候语%1-%2").arg(k).arg(i));
            PhraseCodec::setSpeechContent(
                speech, QStringLiteral("您好，欢迎光临本店！第%1类第%2条。\n有任何问题请随时联系"
                                       "我们，我们会尽快为您处理，祝您生活愉快😀")
                            .arg(k)
                            .arg(i));
            data.addSpeech(k, speech);
        }
    }
    for (int n = 0; n < DataMgr::RecentLimit; ++n)
        data.noteSent(n * 7, n);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DataMgr data;
    fill(data);
    PhrasePicker picker;

    std::vector<double> open;
    std::vector<double> edited;
    std::vector<double> firstKey;
    for (int round = 0; round < 2 * kRounds; ++round) {
        const bool edit = round % 2 == 0;
        if (edit)
            PhraseCodec::setSpeechTitle(data.findSpeech(round % kTypes, 0),
                                        QStringLiteral("改过的问候语%1").arg(round));
        else
            data.noteSent(round % kTypes, 1);
        QElapsedTimer watch;
        watch.start();
        picker.open(data, QPoint(200, 700));
        QCoreApplication::processEvents(); // lay out and paint
        picker.repaint();
        (edit ? edited : open).push_back(double(watch.nsecsElapsed()) / 1e6);
        if (picker.list().rows().size() != DataMgr::RecentLimit ||
            (edit && picker.list().rows().isEmpty())) {
            std::printf("the recent phrases are not listed\n");
            return 1;
        }

        watch.restart();
        picker.searchField()->setText(QStringLiteral("h"));
        picker.repaint();
        firstKey.push_back(double(watch.nsecsElapsed()) / 1e6);
        picker.hide();
        QCoreApplication::processEvents();
    }
    std::printf("phrase picker, %d phrases, median of %d:\n", kTypes * kPerType, kRounds);
    std::printf("  open until painted          %8.2f ms  (goal < 50)\n", median(open));
    std::printf("  open after an edit          %8.2f ms  (goal < 50)\n", median(edited));
    std::printf("  first keystroke listed      %8.2f ms\n", median(firstKey));
    return 0;
}
