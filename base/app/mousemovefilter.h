#pragma once

#include "base/app/mousehookinerface.h"

// Tracks whether the left button is held anywhere on the desktop.
class MouseMoveFilter : public MouseHookInerface
{
public:
    MouseMoveFilter();
    ~MouseMoveFilter() override;

    bool onLeftButtonDown(int x, int y) override;
    bool onLeftButtonUp(int x, int y) override;

    bool isLeftButtonDown() const { return m_leftButtonDown; }

private:
    bool m_leftButtonDown = false;
};
