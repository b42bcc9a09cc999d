#include "framelesshittest.h"

FramelessHitTest::Result FramelessHitTest::hitTest(const Input& in, const TitleAreaTest& titleArea)
{
    const int x = in.x;
    const int y = in.y;
    // A margin of 0 switches its edge off entirely, including the pixel on the border.
    const bool left = in.leftMargin > 0 && x >= 0 && x <= in.leftMargin;
    const bool top = in.topMargin > 0 && y >= 0 && y <= in.topMargin;
    const bool right = in.rightMargin > 0 && x >= in.width - in.rightMargin && x <= in.width;
    const bool bottom = in.bottomMargin > 0 && y >= in.height - in.bottomMargin && y <= in.height;

    if (!in.maximized && in.resizable) {
        if (left && top)
            return TopLeft;
        if (left && bottom)
            return BottomLeft;
        if (right && top)
            return TopRight;
        if (right && bottom)
            return BottomRight;
        if (left)
            return Left;
        if (top)
            return Top;
        if (right)
            return Right;
        if (bottom)
            return Bottom;
    }
    if (y > 0 && y < in.titleHeight && (!titleArea || titleArea(x, y)))
        return Caption;
    return Client;
}
