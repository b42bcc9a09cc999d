#pragma once

#include <functional>

// Where a point of a frameless window lies: a resize edge or corner, the caption strip that
// moves the window, or the client area. Pure arithmetic, so it can be checked anywhere; the
// Windows message handler and the portable Qt path both ask it.
class FramelessHitTest
{
public:
    // The answers carry the values of the Windows hit-test codes.
    enum Result {
        Client = 1,
        Caption = 2,
        Left = 10,
        Right = 11,
        Top = 12,
        TopLeft = 13,
        TopRight = 14,
        Bottom = 15,
        BottomLeft = 16,
        BottomRight = 17,
    };

    struct Input
    {
        int x = 0; // relative to the window's top-left corner
        int y = 0;
        int width = 0;
        int height = 0;
        int leftMargin = 0;
        int topMargin = 0;
        int rightMargin = 0;
        int bottomMargin = 0;
        int titleHeight = 0;
        bool maximized = false;
        bool resizable = true;
    };

    // Answers true when a press at (x, y) inside the caption strip may move the window
    // (false over the title bar's buttons). An empty function counts as always true.
    using TitleAreaTest = std::function<bool(int x, int y)>;

    static Result hitTest(const Input& in, const TitleAreaTest& titleArea);

    static bool isResizeEdge(Result r) { return r >= Left && r <= BottomRight; }
};
