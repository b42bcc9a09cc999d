#pragma once

// Dragging one of the program's frameless windows with the mouse, as their tests do it.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest>

// Presses the left button at `press` in `target` (the window or one of its children), moves
// 30, 20 px with the button held and releases there: `window` follows when `moves` and stays
// otherwise. A move after the release leaves it where it is.
inline void checkDrag(QWidget* window, QWidget* target, QPoint press, bool moves)
{
    QVERIFY(target);
    const QPoint start = window->pos();

    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, press);
    QMouseEvent move(QEvent::MouseMove, press + QPoint(30, 20), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, press + QPoint(30, 20));
    QCOMPARE(window->pos(), moves ? start + QPoint(30, 20) : start);

    const QPoint after = window->pos();
    QMouseEvent stray(QEvent::MouseMove, press + QPoint(60, 60), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &stray);
    QCOMPARE(window->pos(), after);
}
