// The title bar's style JSON read key by key, and the drop-down menu rule, on arbitrary
// documents.
#include <QWidget>

#include "chrome/titlestyle.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string json(reinterpret_cast<const char*>(data), size);
    TitleStyle style;
    if (style.parse(json, QStringLiteral("#000000"), QStringLiteral("#CCCCCC"))) {
        if (style.titleHeight < 0 || style.titleHeight > QWIDGETSIZE_MAX)
            std::abort();
    }
    QString menu;
    if (TitleStyle::menuOf(json, &menu)) {
        // At most one item and one separator per entry.
        const QVector<TitleStyle::MenuItem> items = TitleStyle::menuItems(menu);
        if (items.size() > 2 * (menu.count(QLatin1Char(',')) + 1))
            std::abort();
    }
    return 0;
}
