#include "value.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bg {

namespace {

template <typename T> T cellAs(const unsigned char* cells)
{
    T value;
    std::memcpy(&value, cells, sizeof(T));
    return value;
}

template <typename T> void setCell(unsigned char* cells, T value)
{
    std::memcpy(cells, &value, sizeof(T));
}

bool startsWith(const char* text, const char* prefix, const char** rest)
{
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(text, prefix, n) != 0)
        return false;
    *rest = text + n;
    return true;
}

// Whole-text number parsing: no trailing garbage, no overflow.
bool parseInt(const char* text, long long* out)
{
    if (!*text)
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    *out = v;
    return true;
}

bool parseDouble(const char* text, double* out)
{
    if (!*text)
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (errno == ERANGE || *end != '\0')
        return false;
    *out = v;
    return true;
}

} // namespace

Value::Value() = default;

Value::Value(const char* text)
    : m_type(TagText)
    , m_text(text ? text : "")
{
}

Value::Value(const std::string& text)
    : m_type(TagText)
    , m_text(text)
{
}

Value::Value(int number)
    : Value(static_cast<long long>(number))
{
}

Value::Value(long long number)
    : m_type(TagInt)
{
    setCell(m_cells, number);
}

Value::Value(double number)
    : m_type(TagDouble)
{
    setCell(m_cells, number);
}

Value::Value(bool flag)
    : m_type(TagBool)
{
    setCell<long long>(m_cells, flag ? 1 : 0);
}

Value::Value(void* pointer)
    : m_type(TagPointer)
{
    setCell(m_cells, pointer);
}

Value::~Value() = default;

Value Value::ErrorValue(const char* message)
{
    Value v;
    v.m_type = TagError;
    v.m_text = message ? message : "";
    return v;
}

long long Value::toInt() const
{
    switch (m_type) {
    case TagInt:
    case TagBool:
        return cellAs<long long>(m_cells);
    case TagDouble:
        return static_cast<long long>(cellAs<double>(m_cells));
    case TagPointer:
        return static_cast<long long>(reinterpret_cast<std::intptr_t>(cellAs<void*>(m_cells)));
    case TagText: {
        long long v = 0;
        return parseInt(m_text.c_str(), &v) ? v : 0;
    }
    default:
        return 0;
    }
}

double Value::toDouble() const
{
    switch (m_type) {
    case TagDouble:
        return cellAs<double>(m_cells);
    case TagInt:
    case TagBool:
        return static_cast<double>(cellAs<long long>(m_cells));
    case TagText: {
        double v = 0;
        return parseDouble(m_text.c_str(), &v) ? v : 0.0;
    }
    default:
        return 0.0;
    }
}

bool Value::toBool() const
{
    if (m_type == TagText)
        return !m_text.empty() && m_text != "0" && m_text != "false";
    return toInt() != 0;
}

void* Value::toPointer() const
{
    return m_type == TagPointer ? cellAs<void*>(m_cells) : nullptr;
}

std::string Value::toStdString() const
{
    char buffer[64];
    switch (m_type) {
    case TagInt:
        std::snprintf(buffer, sizeof buffer, "%lld", cellAs<long long>(m_cells));
        return buffer;
    case TagBool:
        return cellAs<long long>(m_cells) ? "1" : "0";
    case TagDouble:
        std::snprintf(buffer, sizeof buffer, "%.17g", cellAs<double>(m_cells));
        return buffer;
    case TagPointer:
        std::snprintf(buffer, sizeof buffer, "%p", cellAs<void*>(m_cells));
        return buffer;
    case TagEmpty:
        return std::string();
    default:
        return m_text;
    }
}

bool Value::read(const char* text)
{
    zero();
    if (!text)
        return false;
    const char* rest = nullptr;
    if (startsWith(text, "[text]", &rest)) {
        m_type = TagText;
        m_text = rest;
        return true;
    }
    if (startsWith(text, "[error]", &rest)) {
        m_type = TagError;
        m_text = rest;
        return true;
    }
    if (std::strcmp(text, "[empty]") == 0)
        return true;
    if (startsWith(text, "[int]", &rest)) {
        long long v = 0;
        if (!parseInt(rest, &v))
            return false;
        *this = Value(v);
        return true;
    }
    if (startsWith(text, "[double]", &rest)) {
        double v = 0;
        if (!parseDouble(rest, &v))
            return false;
        *this = Value(v);
        return true;
    }
    if (startsWith(text, "[bool]", &rest)) {
        if (std::strcmp(rest, "1") != 0 && std::strcmp(rest, "0") != 0)
            return false;
        *this = Value(rest[0] == '1');
        return true;
    }
    if (startsWith(text, "[ptr]", &rest)) {
        errno = 0;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(rest, &end, 16);
        if (!*rest || errno != 0 || *end != '\0')
            return false;
        *this = Value(reinterpret_cast<void*>(static_cast<std::uintptr_t>(v)));
        return true;
    }
    return false;
}

std::string Value::write() const
{
    char buffer[64];
    switch (m_type) {
    case TagEmpty:
        return "[empty]";
    case TagError:
        return "[error]" + m_text;
    case TagInt:
        std::snprintf(buffer, sizeof buffer, "[int]%lld", cellAs<long long>(m_cells));
        return buffer;
    case TagDouble:
        std::snprintf(buffer, sizeof buffer, "[double]%.17g", cellAs<double>(m_cells));
        return buffer;
    case TagBool:
        return cellAs<long long>(m_cells) ? "[bool]1" : "[bool]0";
    case TagPointer:
        std::snprintf(buffer, sizeof buffer, "[ptr]%" PRIxPTR,
                      reinterpret_cast<std::uintptr_t>(cellAs<void*>(m_cells)));
        return buffer;
    case TagText:
        return "[text]" + m_text;
    default:
        // Kinds of derived classes write themselves; the base only knows its own.
        return "[empty]";
    }
}

bool Value::operator==(const Value& other) const
{
    return m_type == other.m_type && std::memcmp(m_cells, other.m_cells, sizeof m_cells) == 0 &&
           m_text == other.m_text;
}

void Value::setstr(const std::string& text)
{
    m_type = TagText;
    m_text = text;
}

void Value::zero()
{
    m_type = TagEmpty;
    std::memset(m_cells, 0, sizeof m_cells);
    m_text.clear();
}

} // namespace bg
