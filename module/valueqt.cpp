#include "valueqt.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

namespace bg {

namespace {

constexpr std::size_t WriteBufferSize = 128;
constexpr std::size_t MaxTagLength = 15;
constexpr std::size_t MaxLabelLength = 7;

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "%lf" digits without the process locale: a Qt program on Linux runs under the user's
// LC_NUMERIC, which may use a decimal comma that the reader would then choke on.
std::string fixed6(double value)
{
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

// Reads a number the way scanf's %lf does (white space skipped, optional sign, decimal or
// hexadecimal, inf and nan), again without the process locale. Out-of-range is a failure.
bool scanDouble(const char*& p, const char* end, double* out)
{
    while (p < end && isCSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p >= end || *p == '+' || *p == '-')
        return false;
    double value = 0;
    std::from_chars_result result{};
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (p[2] == '+' || p[2] == '-')
            return false;
        result = std::from_chars(p + 2, end, value, std::chars_format::hex);
    } else {
        result = std::from_chars(p, end, value, std::chars_format::general);
    }
    if (result.ec != std::errc())
        return false;
    p = result.ptr;
    *out = negative ? -value : value;
    return true;
}

// scanf's %d: white space skipped, optional sign, decimal digits; a value outside int is a
// failure rather than whatever the C library makes of it.
bool scanInt(const char*& p, const char* end, int* out)
{
    while (p < end && isCSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p >= end || *p < '0' || *p > '9')
        return false;
    unsigned long long magnitude = 0;
    const auto result = std::from_chars(p, end, magnitude, 10);
    if (result.ec != std::errc())
        return false;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    if (magnitude > static_cast<unsigned long long>(limit))
        return false;
    p = result.ptr;
    *out = static_cast<int>(negative ? -static_cast<long long>(magnitude)
                                     : static_cast<long long>(magnitude));
    return true;
}

// `count` pairs "label:number" joined by ';'. Labels are never compared: they are 1 to 7
// characters other than ':'. Nothing after the last number is looked at.
template <typename Number, typename Scan>
bool scanPairs(const char* body, int count, Number* numbers, Scan scan)
{
    const char* end = body + std::strlen(body);
    const char* p = body;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (p >= end || *p != ';')
                return false;
            ++p;
        }
        const char* label = p;
        while (p < end && *p != ':') {
            ++p;
            if (static_cast<std::size_t>(p - label) > MaxLabelLength)
                return false;
        }
        if (p == label || p >= end)
            return false;
        ++p;
        if (!scan(p, end, &numbers[i]))
            return false;
    }
    return true;
}

} // namespace

ValueQt::ValueQt() = default;

ValueQt::ValueQt(const Value& other)
    : Value(other)
{
}

ValueQt::ValueQt(const QString& text)
{
    setstr(text.toStdString());
    setType(TagQString);
}

ValueQt::ValueQt(const QRectF& rect)
{
    setGeometry(TagRectF, {rect.x(), rect.y(), rect.width(), rect.height()});
}

ValueQt::ValueQt(const QRect& rect)
{
    setGeometry(TagRect, {rect.x(), rect.y(), rect.width(), rect.height()});
}

ValueQt::ValueQt(const QPointF& point)
{
    setGeometry(TagPointF, {point.x(), point.y()});
}

ValueQt::ValueQt(const QPoint& point)
{
    setGeometry(TagPoint, {point.x(), point.y()});
}

ValueQt::ValueQt(const QSizeF& size)
{
    setGeometry(TagSizeF, {size.width(), size.height()});
}

ValueQt::ValueQt(const QSize& size)
{
    setGeometry(TagSize, {size.width(), size.height()});
}

ValueQt::~ValueQt() = default;

std::string ValueQt::write() const
{
    char buffer[WriteBufferSize];
    switch (type()) {
    case TagQString:
        return "[qstr]" + str();
    case TagRectF:
        std::snprintf(buffer, sizeof buffer, "[rectf]x:%s;y:%s;w:%s;h:%s",
                      fixed6(cellDouble(0)).c_str(), fixed6(cellDouble(1)).c_str(),
                      fixed6(cellDouble(2)).c_str(), fixed6(cellDouble(3)).c_str());
        return buffer;
    case TagRect:
        std::snprintf(buffer, sizeof buffer, "[rect]x:%d;y:%d;w:%d;h:%d", intAt(0), intAt(4),
                      intAt(8), intAt(12));
        return buffer;
    case TagPointF:
        std::snprintf(buffer, sizeof buffer, "[pointf]x:%s;y:%s", fixed6(cellDouble(0)).c_str(),
                      fixed6(cellDouble(1)).c_str());
        return buffer;
    case TagPoint:
        std::snprintf(buffer, sizeof buffer, "[point]x:%d;y:%d", intAt(0), intAt(4));
        return buffer;
    case TagSizeF:
        std::snprintf(buffer, sizeof buffer, "[sizef]w:%s;h:%s", fixed6(cellDouble(2)).c_str(),
                      fixed6(cellDouble(3)).c_str());
        return buffer;
    case TagSize:
        std::snprintf(buffer, sizeof buffer, "[size]w:%d;h:%d", intAt(8), intAt(12));
        return buffer;
    default:
        return Value::write();
    }
}

bool ValueQt::read(const char* text)
{
    zero();
    if (!text || std::strlen(text) < 4)
        return false;
    if (std::strncmp(text, "<variant>", 9) == 0) {
        setstr(text + 9);
        return true;
    }
    const char* close = std::strchr(text, ']');
    if (!close)
        return false;
    if (std::strncmp(text, "<null>", 6) == 0)
        return false;

    // The first character is taken to be '[' and skipped whatever it is.
    const char* tagStart = text + 1;
    const std::size_t tagLength = close > tagStart ? static_cast<std::size_t>(close - tagStart) : 0;
    const std::string tag(tagStart, tagLength);
    const char* body = close + 1;
    if (tagLength == 0 || tagLength > MaxTagLength)
        return Value::read(text);

    if (tag == "qstr") {
        setstr(body);
        setType(TagQString);
        return true;
    }
    const bool floating = tag == "rectf" || tag == "pointf" || tag == "sizef";
    const bool integral = tag == "rect" || tag == "point" || tag == "size";
    if (!floating && !integral)
        return Value::read(text);

    const int count = (tag[0] == 'r') ? 4 : 2;
    if (floating) {
        double n[4] = {};
        if (!scanPairs(body, count, n, scanDouble))
            return Value::read(text);
        if (tag == "rectf")
            setGeometry(TagRectF, {n[0], n[1], n[2], n[3]});
        else if (tag == "pointf")
            setGeometry(TagPointF, {n[0], n[1]});
        else
            setGeometry(TagSizeF, {n[0], n[1]});
        return true;
    }
    int n[4] = {};
    if (!scanPairs(body, count, n, scanInt))
        return Value::read(text);
    if (tag == "rect")
        setGeometry(TagRect, {n[0], n[1], n[2], n[3]});
    else if (tag == "point")
        setGeometry(TagPoint, {n[0], n[1]});
    else
        setGeometry(TagSize, {n[0], n[1]});
    return true;
}

QString ValueQt::toQString() const
{
    return QString::fromStdString(str());
}

QRectF ValueQt::toRectF() const
{
    return QRectF(cellDouble(0), cellDouble(1), cellDouble(2), cellDouble(3));
}

QRect ValueQt::toRect() const
{
    return QRect(intAt(0), intAt(4), intAt(8), intAt(12));
}

QPointF ValueQt::toPointF() const
{
    return QPointF(cellDouble(0), cellDouble(1));
}

QPoint ValueQt::toPoint() const
{
    return QPoint(intAt(0), intAt(4));
}

QSizeF ValueQt::toSizeF() const
{
    return QSizeF(cellDouble(2), cellDouble(3));
}

QSize ValueQt::toSize() const
{
    return QSize(intAt(8), intAt(12));
}

double ValueQt::cellDouble(int index) const
{
    double value = 0;
    std::memcpy(&value, cells() + index * CellSize, sizeof value);
    return value;
}

void ValueQt::setCellDouble(int index, double value)
{
    std::memcpy(cells() + index * CellSize, &value, sizeof value);
}

int ValueQt::intAt(int offset) const
{
    std::int32_t value = 0;
    std::memcpy(&value, cells() + offset, sizeof value);
    return value;
}

void ValueQt::setIntAt(int offset, int value)
{
    const std::int32_t v = value;
    std::memcpy(cells() + offset, &v, sizeof v);
}

void ValueQt::setGeometry(QtTag kind, std::initializer_list<double> numbers)
{
    // A size sits in the places where a rectangle keeps its width and height.
    int place = (kind == TagSizeF || kind == TagSize) ? 2 : 0;
    for (double number : numbers)
        setCellDouble(place++, number);
    setType(kind);
}

void ValueQt::setGeometry(QtTag kind, std::initializer_list<int> numbers)
{
    // Whole numbers are 4 bytes each, packed from the start of the cells.
    int place = (kind == TagSize) ? 2 : 0;
    for (int number : numbers)
        setIntAt(4 * place++, number);
    setType(kind);
}

} // namespace bg
