#pragma once

#include "services.h"

#include <map>
#include <mutex>
#include <string>

namespace bg {

class LoggerService;
class UtilsService;

// Measures named scopes; end() logs "<name> used <n> us" at info level.
class TimerService final : public ScopeTimerService
{
public:
    TimerService(const UtilsService& utils, LoggerService& logger);

    std::int64_t begin(const char* name, int line, int flag) override;
    std::int64_t end(int line, std::int64_t token) override;

private:
    struct Running
    {
        std::string name;
        std::int64_t started;
    };
    const UtilsService& m_utils;
    LoggerService& m_logger;
    std::mutex m_mutex;
    std::int64_t m_next = 0;
    std::map<std::int64_t, Running> m_running;
};

} // namespace bg
