#pragma once

#include <QString>

#include <cstddef>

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

    // A table of sheets: entries {kind, path} in kind order. The program and the module each
    // keep one for their widgets and look their sheets up here.
    template <typename Entry, std::size_t N>
    static constexpr bool kindsInOrder(const Entry (&table)[N])
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (static_cast<std::size_t>(table[i].kind) != i)
                return false;
        }
        return true;
    }

    // The sheet for `kind`, loaded at screenScale(); empty for a kind outside the table.
    template <typename Entry, std::size_t N>
    static QString tableSheet(int kind, const Entry (&table)[N])
    {
        if (kind < 0 || kind >= static_cast<int>(N))
            return QString();
        return loadSheet(QString::fromLatin1(table[kind].path), screenScale());
    }
};

// The primary screen's logical DPI / 96, the factor every length of the interface is scaled
// by (StyleScaler::screenScale()).
double dpiScale();
