#pragma once

#include <QWidget>

// The borderless window the messenger draws its drop shadow with. It takes no focus and
// ignores a request to close: it only goes with its window.
class ShadowWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ShadowWindow(const QRect& geometry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
