// The phrase search against a large library, one query per keystroke as a user types.
// Prints the median and worst time per query, wall clock and processor time (the latter stays
// meaningful on a busy machine), and the allocations made per query (which must not grow
// with the number of phrases).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/phrases/phrasematcher.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Common characters of customer-service replies, Latin words and digits among them.
const QString kPool = QStringLiteral(
    "您好欢迎光临请问有什么可以帮您的吗亲我们的快递已经发出预计三天内到达如果有问题随时联系客服"
    "谢谢支持本店商品质量保证七天无理由退换货优惠活动正在进行中满减包邮会员积分兑换礼品订单号码"
    "银行卡转账微信支付宝付款发票开具地址修改尺码颜色库存售后服务评价好评返现重新长时间行业");

QString randomText(QRandomGenerator& random, int minLength, int maxLength)
{
    const int length = minLength + int(random.bounded(maxLength - minLength + 1));
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        if (random.bounded(20) == 0)
            text += QStringLiteral(" OK ");
        else
            text += kPool.at(int(random.bounded(kPool.size())));
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int phrases = argc > 1 ? std::atoi(argv[1]) : 10000;
    QRandomGenerator random(20261215);
    QVector<PhraseMatcher::Phrase> library;
    library.reserve(phrases);
    for (int i = 0; i < phrases; ++i)
        library.append({randomText(random, 4, 12), randomText(random, 20, 120)});

    PhraseMatcher matcher;
    QElapsedTimer indexTimer;
    indexTimer.start();
    matcher.setPhrases(library);
    const double indexMs = indexTimer.nsecsElapsed() / 1e6;

    // What a user types, keystroke by keystroke.
    const QStringList typed = {"huanying", "hygl", "kdyjfc",  "欢迎光临", "zhongxin",
                               "yhk",      "OK",   "tuihuan", "qing"};
    QStringList queries;
    for (const QString& word : typed)
        for (int n = 1; n <= word.size(); ++n)
            queries << word.left(n);

    QVector<PhraseMatcher::Hit> hits;
    matcher.match(u"warm up", hits);
    std::vector<double> times, cpuTimes;
    long allocations = 0, maxAllocations = 0, totalHits = 0;
    for (int round = 0; round < 5; ++round) {
        for (const QString& query : queries) {
            const long before = g_allocations.load();
            QElapsedTimer timer;
            timer.start();
            const std::clock_t cpuBefore = std::clock();
            matcher.match(QStringView(query), hits);
            cpuTimes.push_back(double(std::clock() - cpuBefore) * 1000.0 / CLOCKS_PER_SEC);
            times.push_back(timer.nsecsElapsed() / 1e6);
            const long made = g_allocations.load() - before;
            allocations += made;
            maxAllocations = std::max(maxAllocations, made);
            totalHits += hits.size();
        }
    }
    std::printf("phrases %d, index %.1f ms, %zu queries\n", phrases, indexMs, times.size());
    for (auto* figures : {&times, &cpuTimes}) {
        std::sort(figures->begin(), figures->end());
        std::printf("per query (%s): median %.3f ms, p90 %.3f ms, max %.3f ms\n",
                    figures == &times ? "wall" : "processor", (*figures)[figures->size() / 2],
                    (*figures)[figures->size() * 9 / 10], figures->back());
    }
    std::printf("allocations per query: mean %.2f, max %ld; hits per query %.0f\n",
                double(allocations) / double(times.size()), maxAllocations,
                double(totalHits) / double(times.size()));
    return 0;
}
