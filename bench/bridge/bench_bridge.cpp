// Store: write 20,000 keys and commit, then read them back. Signals: emit with 4 subscribers.
// Runs in a temporary data directory; prints the best of several rounds.
#include <QTemporaryDir>

#include <bg/bridge.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void noop(const char*, const bg::Value&, bg::SignalCallback* record)
{
    ++*static_cast<long*>(record->context);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("POLYVANE_HOME", dir.path().toUtf8());
    bg::InitBridge(argc, argv);

    constexpr int Keys = 20000;
    std::vector<std::string> keys;
    keys.reserve(Keys);
    for (int i = 0; i < Keys; ++i)
        keys.push_back(std::to_string(i / 100) + "+" + std::to_string(i % 100));
    const std::string value(64, 'x');

    double bestWrite = 1e9, bestRead = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        for (const auto& key : keys)
            bg::CD->store->write(key.c_str(), value + std::to_string(round));
        bg::CD->store->commit();
        bestWrite = std::min(bestWrite, msSince(start));

        start = Clock::now();
        std::string out;
        std::size_t total = 0;
        for (const auto& key : keys) {
            bg::CD->store->read(key.c_str(), &out);
            total += out.size();
        }
        bestRead = std::min(bestRead, msSince(start));
        if (total == 0)
            std::printf("read nothing\n");
    }
    std::printf("store: write %d keys + commit: %.2f ms (goal < 50)\n", Keys, bestWrite);
    std::printf("store: read %d keys: %.2f ms (goal < 20)\n", Keys, bestRead);

    long calls = 0;
    bg::SignalCallback records[4];
    for (auto& record : records) {
        record.function = &noop;
        record.context = &calls;
        bg::CD->values->subscribe("BenchSignal", &record);
    }
    constexpr int Emits = 1000000;
    double bestEmit = 1e9;
    const bg::Value payload(7);
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < Emits; ++i)
            bg::CD->values->emitSignal("BenchSignal", payload);
        bestEmit = std::min(bestEmit, msSince(start) * 1000.0 / Emits);
    }
    std::printf("signals: emit with 4 subscribers: %.3f us per emit (goal < 1)\n", bestEmit);
    if (calls != 5L * Emits * 4)
        std::printf("unexpected call count %ld\n", calls);
    bg::UninitBridge();
    return 0;
}
