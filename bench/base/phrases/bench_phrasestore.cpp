// Saving and loading a phrase library of 100 categories x 100 phrases through the real
// store (SQLite in a temporary data directory). Goal: under 30 ms each.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

#include <bg/bridge.h>

#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"

namespace {

constexpr int kTypes = 100;
constexpr int kPerType = 100;
constexpr int kRounds = 7;

void fill(DataMgr& data, const QString& tag)
{
    data.clearAll();
    for (int k = 0; k < kTypes; ++k) {
        auto* speechType = new SPEECHTYPE();
        PhraseCodec::copyToField(
            speechType->title, SpeechTitleSize,
            PhraseCodec::encode(QStringLiteral("常用分类%1%2").arg(tag).arg(k)));
        data.addSpeechType(speechType);
        for (int i = 0; i < kPerType; ++i) {
            auto* speech = new SPEECH();
            PhraseCodec::setSpeechTitle(speech,
                                        QStringLiteral("问候语%1%2-%3").arg(tag).arg(k).arg(i));
            PhraseCodec::setSpeechContent(
                speech, QStringLiteral("您好，欢迎光临本店！第%1类第%2条。\n有任何问题请随时联系"
                                       "我们，我们会尽快为您处理，祝您生活愉快😀")
                            .arg(k)
                            .arg(i));
            data.addSpeech(k, speech);
        }
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall time and this thread's CPU time: on a busy machine the second tells what the work
// itself costs.
class Stopwatch
{
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall.start();
        m_cpu = cpuNow();
    }
    double wallMs() const { return double(m_wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return cpuNow() - m_cpu; }

private:
    static double cpuNow()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

struct Figure
{
    std::vector<double> wall;
    std::vector<double> cpu;
    void add(const Stopwatch& watch)
    {
        wall.push_back(watch.wallMs());
        cpu.push_back(watch.cpuMs());
    }
};

void print(const char* what, const Figure& figure, bool goal)
{
    std::printf("  %-28s %8.2f ms wall %8.2f ms cpu%s\n", what, median(figure.wall),
                median(figure.cpu), goal ? "  (goal < 30)" : "");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("POLYVANE_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    bg::InitBridge(argc, argv);

    Figure firstSave, unchanged, changed, load, coldLoad;
    for (int round = 0; round < kRounds; ++round) {
        DataMgr data;
        data.clearAll();
        data.saveToFile(); // start from an empty saved library
        fill(data, QStringLiteral("A"));

        Stopwatch watch;
        data.saveToFile();
        firstSave.add(watch);

        // Quitting after a session that changed nothing.
        watch.restart();
        data.saveToFile();
        unchanged.add(watch);

        // The worst case: every title and content differs from the saved one.
        fill(data, QStringLiteral("B"));
        watch.restart();
        data.saveToFile();
        changed.add(watch);

        watch.restart();
        data.loadFromFile();
        load.add(watch);
        if (data.speechTypeCount() != kTypes || data.speechType(kTypes - 1)->count != kPerType) {
            std::printf("library did not load back\n");
            return 1;
        }

        // What a program start pays: opening the store file and loading from it.
        bg::UninitBridge();
        watch.restart();
        bg::InitBridge(argc, argv);
        DataMgr fresh;
        coldLoad.add(watch);
        if (fresh.speechTypeCount() != kTypes)
            return 1;
    }

    std::printf("phrase library %d x %d, median of %d rounds\n", kTypes, kPerType, kRounds);
    print("save into an empty store", firstSave, true);
    print("save, nothing changed", unchanged, true);
    print("save, every phrase changed", changed, true);
    print("loadFromFile", load, true);
    print("store open + DataMgr load", coldLoad, false);
    bg::UninitBridge();
    return 0;
}
