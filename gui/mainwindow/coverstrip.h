#pragma once

#include <QPoint>
#include <QWidget>

// A plain strip that lies over the top right corner of the main window's center area, where
// an embedded messenger window draws its own caption buttons, so that those cannot be used.
// A separate frameless window of its own, owned by the main window.
class CoverStrip final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CoverStrip)
public:
    explicit CoverStrip(QWidget* parent = nullptr);

    // Where the strip goes for a main window at `windowPos` that is `windowWidth` wide, at
    // scale `scale`: left of the phrase panel, just below the title bar.
    static QPoint position(const QPoint& windowPos, int windowWidth, double scale);
};
