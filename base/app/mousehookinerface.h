#pragma once

// A filter of the desktop's mouse events, fed by the global low-level mouse hook. (x, y) are
// screen coordinates; returning true swallows the event for every later filter and for the
// whole desktop, so filters that only watch return false.
class MouseHookInerface
{
public:
    virtual ~MouseHookInerface() = default;
    virtual bool onLeftButtonDown(int x, int y) { return false; }
    virtual bool onMouseMove(int x, int y) { return false; }
    virtual bool onLeftButtonUp(int x, int y) { return false; }
};
