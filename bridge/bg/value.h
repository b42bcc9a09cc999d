#pragma once

#include "global.h"

#include <cstdint>
#include <string>

namespace bg {

// A tagged value that crosses the bridge: named values, signal payloads and module-call
// results. Numbers live in four 8-byte cells so that derived kinds (geometry) can use the
// same storage; the text is separate.
class QZBRIDGE_EXPORT Value
{
public:
    // Tags of the base kinds. 12..18 are taken by the module's geometry kinds.
    enum Tag : std::uint16_t {
        TagEmpty = 0,
        TagError = 1,
        TagInt = 2,
        TagDouble = 3,
        TagBool = 4,
        TagText = 5,
        TagPointer = 6,
    };

    Value();
    Value(const char* text);
    Value(const std::string& text);
    Value(int number);
    Value(long long number);
    Value(double number);
    Value(bool flag);
    Value(void* pointer);
    Value(const Value& other) = default;
    Value& operator=(const Value& other) = default;
    virtual ~Value();

    static Value ErrorValue(const char* message);

    std::uint16_t type() const { return m_type; }
    bool isEmpty() const { return m_type == TagEmpty; }
    bool isError() const { return m_type == TagError; }

    // Conversions are lenient: an integer reads a text of digits, a text reads a number.
    long long toInt() const;
    double toDouble() const;
    bool toBool() const;
    void* toPointer() const;
    std::string toStdString() const;

    // Text form: "[int]42", "[double]1.5", "[bool]1", "[text]abc", "[ptr]0x1f00",
    // "[error]why", "[empty]". read() returns false and leaves the value empty when the
    // text is not one of these forms.
    virtual bool read(const char* text);
    virtual std::string write() const;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

protected:
    void setstr(const std::string& text);
    void zero();
    void setType(std::uint16_t tag) { m_type = tag; }

    // Raw access to the numeric storage for derived kinds.
    unsigned char* cells() { return m_cells; }
    const unsigned char* cells() const { return m_cells; }
    const std::string& str() const { return m_text; }

    static constexpr int CellCount = 4;
    static constexpr int CellSize = 8;

private:
    std::uint16_t m_type = TagEmpty;
    alignas(8) unsigned char m_cells[CellCount * CellSize] = {};
    std::string m_text;
};

} // namespace bg
