#include "shadowwindow.h"

#include <QCloseEvent>
#include <QPainter>

ShadowWindow::ShadowWindow(const QRect& geometry)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("微信"));
    setGeometry(geometry);
}

void ShadowWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
}

void ShadowWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
