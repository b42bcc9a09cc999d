// bg::ValueQt::read on arbitrary text: it must never read or write out of bounds, and a
// value it accepted must write a text that reads back as the same kind.
#include "valueqt.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size); // NUL-terminated copy
    bg::ValueQt value;
    if (!value.read(text.c_str()))
        return 0;
    const std::uint16_t kind = value.type();
    if (kind < bg::ValueQt::TagQString || kind > bg::ValueQt::TagSize)
        return 0;
    const std::string written = value.write();
    // Texts cut at the 127-character bound may lose their last pair.
    if (written.size() >= 127)
        return 0;
    bg::ValueQt again;
    if (!again.read(written.c_str()) || again.type() != kind)
        std::abort();
    if (kind == bg::ValueQt::TagQString || kind == bg::ValueQt::TagRect ||
        kind == bg::ValueQt::TagPoint || kind == bg::ValueQt::TagSize) {
        // Exact kinds come back exactly.
        if (again.write() != written)
            std::abort();
    }
    return 0;
}
