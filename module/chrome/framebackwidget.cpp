#include "framebackwidget.h"

#include <QLayout>
#include <QPainter>

#include <bg/bridge.h>

FrameBackWidget::FrameBackWidget(QWidget* parent)
    : QWidget(parent)
{
}

void FrameBackWidget::setTitleHeight(int height)
{
    m_titleHeight = height;
    update();
}

void FrameBackWidget::setTitleBorderColor(const QString& color)
{
    m_titleBorderColor = color;
    update();
}

void FrameBackWidget::setFullScreen(bool on)
{
    m_fullScreen = on;
    const int margin = on ? 0 : 1;
    if (layout())
        layout()->setContentsMargins(margin, margin, margin, margin);
    update();
}

QString FrameBackWidget::borderColor()
{
    const QString fallback = QStringLiteral("#000000");
    if (!bg::CD || !bg::CD->values)
        return fallback;
    const QString color = QString::fromStdString(bg::CD->values->get("borderColor").toStdString());
    return color.isEmpty() ? fallback : color;
}

void FrameBackWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_fullScreen)
        return;
    const QRect r = rect();
    const int splitY = r.top() + m_titleHeight;
    QPainter painter(this);

    // Read at every paint so that a changed named value shows at the next repaint.
    painter.setPen(QPen(QColor(borderColor()), 1));
    painter.drawLine(QPoint(r.left(), splitY), r.bottomLeft());
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(QPoint(r.right(), splitY), r.bottomRight());

    painter.setPen(QPen(QColor(m_titleBorderColor), 1));
    painter.drawLine(QPoint(r.left(), splitY), r.topLeft());
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topRight(), QPoint(r.right(), splitY));
}
