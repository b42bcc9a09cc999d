#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Lets a frameless window be dragged by one of its strips (its title row): a left press inside
// the strip starts the drag, moves follow the pointer, the release ends it. It watches the
// mouse events that reach the window itself, so the window keeps its own handlers and the
// strip's buttons and fields keep theirs.
class StripDrag : public QObject
{
public:
    // Both belong to the window; the drag is the window's child and lives as long as it.
    StripDrag(QWidget* window, QWidget* strip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QWidget* m_strip;
    QPoint m_pressPos;
    bool m_drag = false;
};
