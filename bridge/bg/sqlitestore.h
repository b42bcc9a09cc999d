#pragma once

#include "services.h"

#include <mutex>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace bg {

class LoggerService;

// The persistent store: one SQLite file with a key/value table, mirrored in memory for fast
// reads. The first write or remove opens a transaction; commit() makes it durable and
// rollback() drops it. A file that is not a valid store is moved aside (never deleted) and
// the store starts empty.
class SqliteStore final : public Store
{
public:
    SqliteStore(const std::string& path, LoggerService* logger);
    ~SqliteStore() override;

    bool isOpen() const { return m_db != nullptr; }
    // Where a damaged file was moved, empty when none was.
    const std::string& movedAside() const { return m_movedAside; }

    bool write(const char* key, const std::string& value) override;
    bool read(const char* key, std::string* value) const override;
    bool remove(const char* key) override;
    bool commit() override;
    bool rollback() override;

private:
    bool open();
    bool openFile();
    void close();
    bool loadAll();
    bool beginIfNeeded();
    bool exec(const char* sql);
    void logError(const char* what);

    std::string m_path;
    LoggerService* m_logger;
    std::string m_movedAside;
    mutable std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_put = nullptr;
    sqlite3_stmt* m_del = nullptr;
    bool m_inTransaction = false;
    int m_lastCode = 0;
    std::unordered_map<std::string, std::string> m_data;
};

} // namespace bg
