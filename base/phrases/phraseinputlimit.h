#pragma once

#include <QString>

// Keeping what the user types into the phrase editors within what a phrase record can hold.
//
// A title must fit its 127 bytes once encoded, a content its 4095 bytes (every line break
// takes six) and 2400 characters. When an edit goes over, only the part of it that does not
// fit is refused: the end of what was just typed or pasted, never text that was already
// there. Without a known insertion the text is cut at its end.
namespace PhraseInputLimit {

constexpr int MaxContentChars = 2400;

// The content as it is counted and saved: line-break markers count as the breaks they are.
QString normalizedContent(const QString& raw);

bool titleWithinLimits(const QString& title);
bool contentWithinLimits(const QString& raw);

// A range of the text to take out; empty when the text already fits.
struct Cut
{
    int position = 0;
    int length = 0;
    bool isEmpty() const { return length <= 0; }
};

using Within = bool (*)(const QString&);

// The smallest cut that brings `text` within limits. It is taken from the end of the
// just-inserted range [insertPos, insertPos + insertLen) when that is enough, otherwise it
// is everything behind the longest prefix that fits. A cut never splits a surrogate pair.
Cut cutToFit(const QString& text, int insertPos, int insertLen, Within within);

} // namespace PhraseInputLimit
