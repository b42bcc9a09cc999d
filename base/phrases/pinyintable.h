#pragma once

#include <cstdint>
#include <string_view>

// The toneless pinyin readings of Chinese characters, compiled in from the Unihan readings
// at build time. A polyphonic character has all of its modern readings.
class PinyinTable
{
public:
    // The character's row in the table, or -1 when it has no reading (not Chinese, or
    // outside the Basic Multilingual Plane).
    static int find(char16_t ch);
    static int readingCount(int row);
    // The row's index-th reading, lower case a-z ("lv" and "lu" for 绿).
    static std::string_view reading(int row, int index);
    // Bit n set when a reading of the row starts with the letter 'a' + n.
    static std::uint32_t initials(int row);
    // Bit n set when the letter 'a' + n occurs in any reading of the row.
    static std::uint32_t letters(int row);

    // The same readings by number, for the search's inner loop: the row's reading numbers
    // (count of them in *count) and the text of a reading number.
    static const std::uint16_t* readingIds(int row, int* count);
    static std::string_view syllable(int id);

    // The raw tables behind them, for a caller that keeps each character's first reading
    // number (readingStart) and count: all reading numbers, and the text of every number.
    static std::uint32_t readingStart(int row);
    static const std::uint16_t* allReadingIds();
    static const std::string_view* allSyllables();
};
