#include "utilsservice.h"

#include "systemport.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace bg {

std::string UtilsService::timeText(const char* format) const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    systemport::localTime(now, &local);
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format ? format : "", &local);
    return std::string(buffer, n);
}

std::string UtilsService::shortName(const char* function, int width) const
{
    std::string name = function ? function : "";
    // "Class::method(args)" → "method": the log column is narrow.
    const std::size_t paren = name.find('(');
    if (paren != std::string::npos)
        name.erase(paren);
    const std::size_t colons = name.rfind("::");
    if (colons != std::string::npos)
        name.erase(0, colons + 2);
    if (width > 0 && name.size() < static_cast<std::size_t>(width))
        name.insert(0, static_cast<std::size_t>(width) - name.size(), ' ');
    return name;
}

std::int64_t UtilsService::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::string UtilsService::format(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

std::string UtilsService::vformat(const char* format, va_list args)
{
    if (!format)
        return std::string();
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string text(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(&text[0], text.size() + 1, format, args);
    return text;
}

} // namespace bg
