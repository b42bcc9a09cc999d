#include "stripdrag.h"

#include <QMouseEvent>
#include <QRect>
#include <QWidget>

StripDrag::StripDrag(QWidget* window, QWidget* strip)
    : QObject(window)
    , m_window(window)
    , m_strip(strip)
{
    window->installEventFilter(this);
}

bool StripDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressPos = mouse->pos();
            const QRect zone(m_strip->mapTo(m_window, QPoint(0, 0)), m_strip->size());
            m_drag = zone.contains(m_pressPos);
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_drag)
            m_window->move(static_cast<QMouseEvent*>(event)->pos() + m_window->pos() - m_pressPos);
        break;
    case QEvent::MouseButtonRelease:
        m_drag = false;
        break;
    default:
        break;
    }
    return false;
}
