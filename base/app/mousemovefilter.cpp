#include "mousemovefilter.h"

#include "base/app/mousehookmanager.h"

MouseMoveFilter::MouseMoveFilter()
{
    MouseHookManager::instance()->addFilter(this);
}

MouseMoveFilter::~MouseMoveFilter()
{
    MouseHookManager::instance()->removeFilter(this);
}

bool MouseMoveFilter::onLeftButtonDown(int, int)
{
    m_leftButtonDown = true;
    return false;
}

bool MouseMoveFilter::onLeftButtonUp(int, int)
{
    m_leftButtonDown = false;
    return false;
}
