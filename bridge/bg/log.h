#pragma once

#include "bridge.h"

#include <cstdint>

// Logging through the bridge; every macro tests CD and the logger and the level first.
#define BG_LOG_AT(lvl, ...)                                                                        \
    do {                                                                                           \
        if (::bg::CD && ::bg::CD->log && ::bg::CD->log->level() >= (lvl))                          \
            ::bg::CD->log->write((lvl), "bg", __FUNCTION__, __LINE__, __VA_ARGS__);                \
    } while (0)

#define BG_LOGE(...) BG_LOG_AT(::bg::LevelError, __VA_ARGS__)
#define BG_LOGW(...) BG_LOG_AT(::bg::LevelWarning, __VA_ARGS__)
#define BG_LOGI(...) BG_LOG_AT(::bg::LevelInfo, __VA_ARGS__)
#define BG_LOGD(...) BG_LOG_AT(::bg::LevelDebug, __VA_ARGS__)

namespace bg {

// Measures a scope with the bridge's scope timer; does nothing without a bridge.
class ScopeTimer
{
public:
    ScopeTimer(const char* name, int line)
        : m_line(line)
    {
        if (CD && CD->timer)
            m_token = CD->timer->begin(name, line, 0);
    }
    ~ScopeTimer()
    {
        if (CD && CD->timer && m_token)
            CD->timer->end(m_line, m_token);
    }
    ScopeTimer(const ScopeTimer&) = delete;
    ScopeTimer& operator=(const ScopeTimer&) = delete;

private:
    int m_line;
    std::int64_t m_token = 0;
};

} // namespace bg

#define BG_CONCAT_INNER(a, b) a##b
#define BG_CONCAT(a, b) BG_CONCAT_INNER(a, b)
#define BG_SCOPE_TIMER(name) ::bg::ScopeTimer BG_CONCAT(bgScopeTimer_, __LINE__)((name), __LINE__)
