#pragma once

#include "services.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace bg {

class UtilsService;

// Writes "<%m%d-%H:%M:%S>[<L>][<tag>] <function> <line>: "<message>"" lines to standard error
// and to a log file, which is started anew beside a ".1" copy once it passes a few megabytes.
class LoggerService final : public Logger
{
public:
    LoggerService(const UtilsService& utils, int level, const std::string& filePath);
    ~LoggerService() override;

    int level() const override;
    void setLevel(int level) override;
    void write(int level, const char* tag, const char* function, int line, const char* format,
               ...) override;
    void vwrite(int level, const char* tag, const char* function, int line, const char* format,
                va_list args) override;

    // The line as it is written, without the trailing line break's output; for tests.
    std::string formatLine(int level, const char* tag, const char* function, int line,
                           const std::string& message) const;

    static char levelLetter(int level);

private:
    void rotateIfLarge();

    const UtilsService& m_utils;
    std::atomic<int> m_level;
    std::string m_filePath;
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
};

} // namespace bg
