#pragma once

// The stand-in's own connection to the X server, for what Qt does not offer: a window class
// per window (the program tells the messenger's windows apart by WM_CLASS) and the atom of
// the command messages tests send (standincommand.h).

#include <QWidget>

#include <cstdint>

typedef struct _XDisplay Display;

class X11Link
{
public:
    X11Link();
    ~X11Link();
    X11Link(const X11Link&) = delete;
    X11Link& operator=(const X11Link&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    std::uint32_t commandAtom() const { return m_commandAtom; }

    // Creates the widget's native window and gives it the class `className` (WM_CLASS
    // instance and class). Call before the widget is shown.
    bool setWindowClass(QWidget* widget, const char* className);

private:
    Display* m_display = nullptr;
    std::uint32_t m_commandAtom = 0;
};
