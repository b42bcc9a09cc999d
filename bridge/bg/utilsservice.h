#pragma once

#include "services.h"

namespace bg {

class UtilsService final : public Utils
{
public:
    std::string timeText(const char* format) const override;
    std::string shortName(const char* function, int width) const override;
    std::int64_t nowMicros() const override;
    std::string format(const char* format, ...) const override;

    static std::string vformat(const char* format, va_list args);
};

} // namespace bg
