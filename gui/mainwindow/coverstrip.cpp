#include "coverstrip.h"

#include "gui/skin/skinmgr.h"

CoverStrip::CoverStrip(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("widget_cover_strip"));
    setStyleSheet(QStringLiteral("QWidget{background-color:#F5F5F5;}"));
    const double s = dpiScale();
    setFixedSize(static_cast<int>(200 * s - 4), static_cast<int>(24 * s));
}

QPoint CoverStrip::position(const QPoint& windowPos, int windowWidth, double scale)
{
    // Phrase panel 216, strip 200 and 2 px of the frame from the right edge; title bar 48
    // and 4 px from the top.
    const double x = windowPos.x() + windowWidth - 216 * scale - 200 * scale - 2;
    const double y = windowPos.y() + 48 * scale + 4;
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}
