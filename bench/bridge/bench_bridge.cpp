// Store: write 20,000 keys and commit, next to the same rows inserted into a bare SQLite
// table of the same layout in one transaction; then read them back. Signals: emit with 4
// subscribers. Runs in a temporary data directory; prints the best of several rounds.
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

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

// The floor under the store's write: the same keys and values into a table like the store's
// (same pragmas, same key column), with one prepared statement in one transaction, on a
// connection kept open like the store's.
class BareSqlite
{
public:
    explicit BareSqlite(const std::string& path)
    {
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
            return;
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db,
                     "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value BLOB "
                     "NOT NULL) WITHOUT ROWID",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)", -1,
                           &m_put, nullptr);
    }
    ~BareSqlite()
    {
        sqlite3_finalize(m_put);
        sqlite3_close(m_db);
    }
    BareSqlite(const BareSqlite&) = delete;
    BareSqlite& operator=(const BareSqlite&) = delete;

    // One transaction of every key; ms, -1 when SQLite refused.
    double write(const std::vector<std::string>& keys, const std::string& value)
    {
        if (!m_put)
            return -1;
        const auto start = Clock::now();
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const auto& key : keys) {
            sqlite3_bind_text(m_put, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_blob(m_put, 2, value.data(), static_cast<int>(value.size()),
                              SQLITE_STATIC);
            sqlite3_step(m_put);
            sqlite3_reset(m_put);
        }
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return -1;
        return msSince(start);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_put = nullptr;
};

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

    // The bare baseline runs in turn with the store, so that both meet the same machine.
    BareSqlite bare(QDir(dir.path()).filePath(QStringLiteral("raw.sqlite")).toStdString());
    double bestWrite = 1e9, bestRead = 1e9, bestRaw = 1e9;
    for (int round = 0; round < 7; ++round) {
        // The value is made once per round, as the bare baseline does: the loop times the
        // store alone.
        const std::string v = value + std::to_string(round);
        auto start = Clock::now();
        for (const auto& key : keys)
            bg::CD->store->write(key.c_str(), v);
        bg::CD->store->commit();
        bestWrite = std::min(bestWrite, msSince(start));
        const double raw = bare.write(keys, v);
        if (raw > 0)
            bestRaw = std::min(bestRaw, raw);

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
    const double raw = bestRaw < 1e9 ? bestRaw : -1;
    if (raw > 0)
        std::printf("  bare SQLite, same rows in one transaction: %.2f ms; store / bare = %.2fx "
                    "(goal <= 1.3x)\n",
                    raw, bestWrite / raw);
    else
        std::printf("  bare SQLite baseline: could not open its database\n");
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
