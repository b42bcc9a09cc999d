#include "loggerservice.h"

#include "utilsservice.h"

#include <cstdio>

namespace bg {

namespace {
constexpr long MaxLogBytes = 4L * 1024 * 1024;
}

LoggerService::LoggerService(const UtilsService& utils, int level, const std::string& filePath)
    : m_utils(utils)
    , m_level(level)
    , m_filePath(filePath)
{
    if (!m_filePath.empty())
        m_file = std::fopen(m_filePath.c_str(), "ab");
}

LoggerService::~LoggerService()
{
    if (m_file)
        std::fclose(m_file);
}

int LoggerService::level() const
{
    return m_level.load(std::memory_order_relaxed);
}

void LoggerService::setLevel(int level)
{
    m_level.store(level, std::memory_order_relaxed);
}

char LoggerService::levelLetter(int level)
{
    switch (level) {
    case LevelError:
        return 'E';
    case LevelWarning:
        return 'W';
    case LevelInfo:
        return 'I';
    case LevelDebug:
        return 'D';
    default:
        return level < LevelError ? 'F' : 'V';
    }
}

std::string LoggerService::formatLine(int level, const char* tag, const char* function, int line,
                                      const std::string& message) const
{
    const std::string time = m_utils.timeText("%m%d-%H:%M:%S");
    const std::string name = m_utils.shortName(function, 6);
    char head[64];
    std::snprintf(head, sizeof head, "[%c][%s] ", levelLetter(level), tag ? tag : "bg");
    char where[32];
    std::snprintf(where, sizeof where, " %-4d: \"", line);
    std::string text;
    text.reserve(time.size() + name.size() + message.size() + 40);
    text += time;
    text += head;
    text += name;
    text += where;
    text += message;
    text += "\"\n";
    return text;
}

void LoggerService::write(int level, const char* tag, const char* function, int line,
                          const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vwrite(level, tag, function, line, format, args);
    va_end(args);
}

void LoggerService::vwrite(int level, const char* tag, const char* function, int line,
                           const char* format, va_list args)
{
    if (level > this->level())
        return;
    const std::string text =
        formatLine(level, tag, function, line, UtilsService::vformat(format, args));
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (m_file) {
        std::fwrite(text.data(), 1, text.size(), m_file);
        std::fflush(m_file);
        rotateIfLarge();
    }
}

void LoggerService::rotateIfLarge()
{
    if (std::ftell(m_file) < MaxLogBytes)
        return;
    std::fclose(m_file);
    const std::string old = m_filePath + ".1";
    std::remove(old.c_str());
    std::rename(m_filePath.c_str(), old.c_str());
    m_file = std::fopen(m_filePath.c_str(), "ab");
}

} // namespace bg
