#include "basicframelesshelper.h"

BasicFramelessHelper::BasicFramelessHelper(QWidget* target)
    : QObject(target)
    , m_target(target)
{
}

BasicFramelessHelper::~BasicFramelessHelper()
{
    if (m_nativeHandle)
        unregisterNativeWindow();
}

void BasicFramelessHelper::addTitleObjects(QObjectList objs)
{
    m_titleObjects.append(objs);
}

void BasicFramelessHelper::addTitleObject(QObject* obj)
{
    m_titleObjects.append(obj);
}

FramelessHitTest::Result BasicFramelessHelper::hitTest(int x, int y) const
{
    FramelessHitTest::Input in;
    in.x = x;
    in.y = y;
    if (m_target) {
        in.width = m_target->width();
        in.height = m_target->height();
        in.maximized = m_target->isMaximized();
    }
    in.leftMargin = m_leftResizeMargin;
    in.topMargin = m_topResizeMargin;
    in.rightMargin = m_rightResizeMargin;
    in.bottomMargin = m_bottomResizeMargin;
    in.titleHeight = m_titleHeight;
    in.resizable = m_resizable;
    return FramelessHitTest::hitTest(in, [this](int tx, int ty) { return isTitleArea(tx, ty); });
}

void BasicFramelessHelper::setTitleHeight(int h)
{
    if (h < 0 || h == m_titleHeight)
        return;
    m_titleHeight = h;
    emit titleHeightChanged(h);
}

void BasicFramelessHelper::setLeftResizeMargin(int m)
{
    if (m < 0 || m == m_leftResizeMargin)
        return;
    m_leftResizeMargin = m;
    emit leftResizeMarginChanged(m);
}

void BasicFramelessHelper::setTopResizeMargin(int m)
{
    if (m < 0 || m == m_topResizeMargin)
        return;
    m_topResizeMargin = m;
    emit topResizeMarginChanged(m);
}

void BasicFramelessHelper::setRightResizeMargin(int m)
{
    if (m < 0 || m == m_rightResizeMargin)
        return;
    m_rightResizeMargin = m;
    emit rightResizeMarginChanged(m);
}

void BasicFramelessHelper::setBottomResizeMargin(int m)
{
    if (m < 0 || m == m_bottomResizeMargin)
        return;
    m_bottomResizeMargin = m;
    emit bottomResizeMarginChanged(m);
}
