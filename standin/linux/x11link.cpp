#include "x11link.h"

#include "standincommand.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

X11Link::X11Link()
    : m_display(XOpenDisplay(nullptr))
{
    if (m_display)
        m_commandAtom = std::uint32_t(XInternAtom(m_display, kStandinCommandAtom, False));
}

X11Link::~X11Link()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11Link::setWindowClass(QWidget* widget, const char* className)
{
    if (!m_display || !widget)
        return false;
    const Window window = Window(widget->winId());
    // Qt creates the window on its own connection; make sure the server has it before this
    // connection refers to it.
    QGuiApplication::sync();
    std::string name = className;
    XClassHint hint;
    hint.res_name = &name[0];
    hint.res_class = &name[0];
    XSetClassHint(m_display, window, &hint);
    XSync(m_display, False);
    return true;
}
