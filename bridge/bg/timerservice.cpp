#include "timerservice.h"

#include "loggerservice.h"
#include "utilsservice.h"

namespace bg {

TimerService::TimerService(const UtilsService& utils, LoggerService& logger)
    : m_utils(utils)
    , m_logger(logger)
{
}

std::int64_t TimerService::begin(const char* name, int line, int flag)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t token = ++m_next;
    m_running.emplace(token, Running{name ? name : "", m_utils.nowMicros()});
    return token;
}

std::int64_t TimerService::end(int line, std::int64_t token)
{
    Running run;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_running.find(token);
        if (it == m_running.end())
            return -1;
        run = std::move(it->second);
        m_running.erase(it);
    }
    const std::int64_t used = m_utils.nowMicros() - run.started;
    if (m_logger.level() >= LevelInfo)
        m_logger.write(LevelInfo, "bg", run.name.c_str(), line, "%s used %lld us", run.name.c_str(),
                       static_cast<long long>(used));
    return used;
}

} // namespace bg
