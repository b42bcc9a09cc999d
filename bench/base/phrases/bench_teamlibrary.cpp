// Loading a team library of 10,000 phrases (100 categories x 100) from its file, as JSON and
// as CSV: reading, decoding and cutting to the store's fields. Goal: under 100 ms each.
// Measured without the sanitizers on the shared 2-core build machine (load about 9):
// JSON 39-53 ms, CSV 34-40 ms. Under AddressSanitizer it is some ten times slower.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/phrases/phraseexchange.h"

namespace {

constexpr int kTypes = 100;
constexpr int kPerType = 100;
constexpr int kRounds = 9;

PhraseBook makeBook()
{
    PhraseBook book;
    for (int k = 0; k < kTypes; ++k) {
        PhraseBookCategory category{QStringLiteral("团队分类%1").arg(k), {}};
        for (int i = 0; i < kPerType; ++i)
            category.phrases.append(
                {QStringLiteral("标准回复%1-%2").arg(k).arg(i),
                 QStringLiteral("您好，欢迎光临本店！第%1类第%2条。\n有任何问题请随时联系我们，"
                                "我们会尽快为您处理，祝您生活愉快😀")
                     .arg(k)
                     .arg(i)});
        book.categories.append(category);
    }
    return book;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const PhraseBook book = makeBook();
    std::printf("team library load, %d phrases (median of %d)\n", book.phraseCount(), kRounds);
    for (const char* name : {"team.json", "team.csv"}) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
        if (!PhraseExchange::writeFile(book, path, nullptr)) {
            std::printf("could not write %s\n", name);
            return 1;
        }
        std::vector<double> times;
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            const PhraseExchange::ReadResult read = PhraseExchange::readFile(path);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!read.ok || read.book.phraseCount() != book.phraseCount()) {
                std::printf("%s did not load back\n", name);
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        std::printf("  %-10s %8.2f ms  (goal < 100)\n", name, times[times.size() / 2]);
    }
    return 0;
}
