#pragma once

#include <QString>

// Rewrites the pixel lengths of a style sheet for the screen's scale factor. Pure text
// work, so it can be checked without a screen.
class StyleScaler
{
public:
    // Every match of "[0-9]{1,4}px" in `line` gets its digits replaced by the integer part
    // of digits × scale; the search goes on right behind each rewritten "px". A run of five
    // or more digits therefore only has its last four scaled.
    static QString scaleLine(const QString& line, double scale);

    // The sheet at `path` (UTF-8) with its lengths scaled, or an empty string when the file
    // cannot be opened. At a scale of exactly 1 the file is returned as it stands.
    static QString loadSheet(const QString& path, double scale);

    // The primary screen's logical DPI over 96, kept once a screen has answered. Without a
    // GUI application or a screen it is 1, and asked again next time, so a call made before
    // the application object exists does not pin the factor for good.
    static double screenScale();
};
