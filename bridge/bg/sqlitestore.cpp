#include "sqlitestore.h"

#include "loggerservice.h"
#include "systemport.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace bg {

namespace {

std::string timestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    systemport::localTime(now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

} // namespace

SqliteStore::SqliteStore(const std::string& path, LoggerService* logger)
    : m_path(path)
    , m_logger(logger)
{
    if (!open()) {
        const int code = m_lastCode & 0xFF;
        close();
        // Only a file that is no database or a damaged one is moved aside: a busy or
        // unreadable store must never be replaced by an empty one.
        if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT)
            return;
        // Keep the damaged file for inspection and start with an empty store rather than
        // refusing to run.
        const std::string aside = m_path + ".corrupt-" + timestamp();
        if (std::rename(m_path.c_str(), aside.c_str()) == 0) {
            m_movedAside = aside;
            if (m_logger)
                m_logger->write(LevelError, "bg", "SqliteStore", __LINE__,
                                "store %s is damaged, moved aside to %s", m_path.c_str(),
                                aside.c_str());
            std::remove((m_path + "-wal").c_str());
            std::remove((m_path + "-shm").c_str());
            std::remove((m_path + "-journal").c_str());
            if (!open())
                close();
        } else if (m_logger) {
            m_logger->write(LevelError, "bg", "SqliteStore", __LINE__,
                            "store %s cannot be opened and cannot be moved aside", m_path.c_str());
        }
    }
}

SqliteStore::~SqliteStore()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    close();
}

bool SqliteStore::open()
{
    if (!openFile())
        return false;
    return loadAll();
}

bool SqliteStore::openFile()
{
    if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        logError("open");
        return false;
    }
    sqlite3_busy_timeout(m_db, 2000);
    // WAL: a commit is one append, readers of other processes are never blocked, and a
    // killed process leaves only its uncommitted frames behind, which are ignored.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") ||
        !exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value BLOB "
              "NOT NULL) WITHOUT ROWID")) {
        return false;
    }
    if (sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)", -1,
                           &m_put, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(m_db, "DELETE FROM kv WHERE key = ?1", -1, &m_del, nullptr) !=
            SQLITE_OK) {
        logError("prepare");
        return false;
    }
    return true;
}

bool SqliteStore::loadAll()
{
    sqlite3_stmt* all = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT key, value FROM kv", -1, &all, nullptr) != SQLITE_OK) {
        logError("load");
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(all, 0));
        const auto* value = static_cast<const char*>(sqlite3_column_blob(all, 1));
        const int size = sqlite3_column_bytes(all, 1);
        m_data.emplace(key ? key : "", value ? std::string(value, size) : std::string());
    }
    sqlite3_finalize(all);
    if (rc != SQLITE_DONE) {
        logError("load");
        m_data.clear();
        return false;
    }
    return true;
}

void SqliteStore::close()
{
    sqlite3_finalize(m_put);
    sqlite3_finalize(m_del);
    m_put = m_del = nullptr;
    if (m_db) {
        if (m_inTransaction)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    m_db = nullptr;
    m_inTransaction = false;
}

bool SqliteStore::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        m_lastCode = sqlite3_extended_errcode(m_db);
        if (m_logger)
            m_logger->write(LevelError, "bg", "SqliteStore", __LINE__, "%s: %s", sql,
                            message ? message : "?");
        sqlite3_free(message);
        return false;
    }
    return true;
}

void SqliteStore::logError(const char* what)
{
    if (m_db)
        m_lastCode = sqlite3_extended_errcode(m_db);
    if (m_logger)
        m_logger->write(LevelError, "bg", "SqliteStore", __LINE__, "store %s failed: %s", what,
                        m_db ? sqlite3_errmsg(m_db) : "no database");
}

bool SqliteStore::beginIfNeeded()
{
    if (m_inTransaction)
        return true;
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    m_inTransaction = true;
    return true;
}

bool SqliteStore::write(const char* key, const std::string& value)
{
    if (!key)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db || !beginIfNeeded())
        return false;
    const std::size_t keyLength = std::strlen(key);
    sqlite3_bind_text(m_put, 1, key, static_cast<int>(keyLength), SQLITE_STATIC);
    sqlite3_bind_blob(m_put, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(m_put);
    // Both values are bound again before every step, so the statement is only reset; the
    // bound pointers are never read after this call.
    sqlite3_reset(m_put);
    if (rc != SQLITE_DONE) {
        logError("write");
        return false;
    }
    m_data.insert_or_assign(std::string(key, keyLength), value);
    return true;
}

bool SqliteStore::read(const char* key, std::string* value) const
{
    if (!key)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_data.find(key);
    if (it == m_data.end())
        return false;
    if (value)
        *value = it->second;
    return true;
}

bool SqliteStore::remove(const char* key)
{
    if (!key)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db || !beginIfNeeded())
        return false;
    sqlite3_bind_text(m_del, 1, key, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(m_del);
    sqlite3_reset(m_del);
    sqlite3_clear_bindings(m_del);
    if (rc != SQLITE_DONE) {
        logError("remove");
        return false;
    }
    m_data.erase(key);
    return true;
}

bool SqliteStore::commit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db)
        return false;
    if (!m_inTransaction)
        return true;
    if (!exec("COMMIT"))
        return false;
    m_inTransaction = false;
    return true;
}

bool SqliteStore::rollback()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db)
        return false;
    if (!m_inTransaction)
        return true;
    exec("ROLLBACK");
    m_inTransaction = false;
    // The memory copy holds the dropped writes: read the committed state back.
    m_data.clear();
    return loadAll();
}

} // namespace bg
