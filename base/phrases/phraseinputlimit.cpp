#include "phraseinputlimit.h"

#include "base/phrases/phrasecodec.h"

namespace PhraseInputLimit {

namespace {

// Moves a cut boundary off the middle of a surrogate pair, towards the start.
int boundaryBefore(const QString& text, int position)
{
    if (position > 0 && position < text.size() && text.at(position).isLowSurrogate() &&
        text.at(position - 1).isHighSurrogate())
        return position - 1;
    return position;
}

QString without(const QString& text, int position, int length)
{
    QString rest = text;
    rest.remove(position, length);
    return rest;
}

} // namespace

QString normalizedContent(const QString& raw)
{
    QString text = raw;
    text.replace(PhraseCodec::lineBreakMarker(), QStringLiteral("\n"));
    return text;
}

bool titleWithinLimits(const QString& title)
{
    return PhraseCodec::titleFits(title);
}

bool contentWithinLimits(const QString& raw)
{
    const QString text = normalizedContent(raw);
    return text.size() <= MaxContentChars && PhraseCodec::contentFits(text);
}

Cut cutToFit(const QString& text, int insertPos, int insertLen, Within within)
{
    if (within(text))
        return {};

    const int size = text.size();
    if (insertPos >= 0 && insertLen > 0 && insertPos < size) {
        const int end = qMin(size, insertPos + insertLen);
        const int start = insertPos;
        // Dropping more of the insertion never makes the text longer: find the least that is
        // enough by bisection over the cut's start.
        if (within(without(text, start, end - start))) {
            int lo = start; // cutting from here fits
            int hi = end;   // cutting from here (nothing) does not
            while (hi - lo > 1) {
                const int mid = (lo + hi) / 2;
                if (within(without(text, mid, end - mid)))
                    lo = mid;
                else
                    hi = mid;
            }
            const int cutStart = boundaryBefore(text, lo);
            return {cutStart, end - cutStart};
        }
    }

    // Keep the longest prefix that fits.
    int lo = 0;    // this prefix fits (the empty text always does)
    int hi = size; // the whole text does not
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (within(text.left(mid)))
            lo = mid;
        else
            hi = mid;
    }
    const int keep = boundaryBefore(text, lo);
    return {keep, size - keep};
}

} // namespace PhraseInputLimit
