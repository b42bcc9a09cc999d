#include "base/phrases/pinyintable.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "pinyintable.inc"

namespace {

constexpr int kRows = int(std::size(kHanCode));
constexpr int kSyllables = int(std::size(kSyllableOffset));

std::uint32_t letterBits(std::string_view text)
{
    std::uint32_t bits = 0;
    for (char c : text)
        bits |= 1u << (c - 'a');
    return bits;
}

// Worked out once: the matcher asks for these for every character of every phrase it indexes
// and for every reading it compares.
struct Derived
{
    std::array<std::string_view, kSyllables> syllables;
    std::array<std::uint32_t, kRows> initials{};
    std::array<std::uint32_t, kRows> letters{};
    // Rows of the unified ideographs and their extension A, looked up directly: nearly every
    // Chinese character of a phrase is one of them.
    static constexpr char16_t kDenseFirst = 0x3400, kDenseLast = 0x9FFF;
    std::array<std::int16_t, kDenseLast - kDenseFirst + 1> dense;

    Derived()
    {
        static_assert(kRows < 0x8000, "rows must fit the dense lookup");
        dense.fill(-1);
        for (int row = 0; row < kRows; ++row)
            if (kHanCode[row] >= kDenseFirst && kHanCode[row] <= kDenseLast)
                dense[kHanCode[row] - kDenseFirst] = std::int16_t(row);
        for (int id = 0; id < kSyllables; ++id)
            syllables[id] = std::string_view(kSyllableText + kSyllableOffset[id]);
        for (int row = 0; row < kRows; ++row) {
            for (unsigned i = kHanReadingStart[row]; i < kHanReadingStart[row + 1]; ++i) {
                const std::string_view text = syllables[kHanReading[i]];
                initials[row] |= 1u << (text.front() - 'a');
                letters[row] |= letterBits(text);
            }
        }
    }
};

const Derived& derived()
{
    static const Derived table;
    return table;
}

} // namespace

int PinyinTable::find(char16_t ch)
{
    if (ch >= Derived::kDenseFirst && ch <= Derived::kDenseLast)
        return derived().dense[ch - Derived::kDenseFirst];
    if (ch < kHanCode[0])
        return -1;
    const unsigned short* end = kHanCode + kRows;
    const unsigned short* it = std::lower_bound(kHanCode, end, static_cast<unsigned short>(ch));
    return it != end && *it == ch ? int(it - kHanCode) : -1;
}

int PinyinTable::readingCount(int row)
{
    return row < 0 || row >= kRows ? 0 : int(kHanReadingStart[row + 1] - kHanReadingStart[row]);
}

std::string_view PinyinTable::reading(int row, int index)
{
    if (index < 0 || index >= readingCount(row))
        return {};
    return syllable(kHanReading[kHanReadingStart[row] + index]);
}

std::uint32_t PinyinTable::initials(int row)
{
    return row < 0 || row >= kRows ? 0 : derived().initials[row];
}

std::uint32_t PinyinTable::letters(int row)
{
    return row < 0 || row >= kRows ? 0 : derived().letters[row];
}

const std::uint16_t* PinyinTable::readingIds(int row, int* count)
{
    *count = readingCount(row);
    return *count ? kHanReading + kHanReadingStart[row] : nullptr;
}

std::string_view PinyinTable::syllable(int id)
{
    return id < 0 || id >= kSyllables ? std::string_view() : derived().syllables[id];
}

std::uint32_t PinyinTable::readingStart(int row)
{
    return row < 0 || row >= kRows ? 0 : kHanReadingStart[row];
}

const std::uint16_t* PinyinTable::allReadingIds()
{
    return kHanReading;
}

const std::string_view* PinyinTable::allSyllables()
{
    return derived().syllables.data();
}
