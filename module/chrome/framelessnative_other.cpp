// Systems other than Windows: there are no native messages to answer. Moving and resizing
// go through Qt (QWindow::startSystemMove/startSystemResize) from the helper's event filter,
// driven by the same hit test. The Windows build uses framelessnative_win.cpp instead; the
// module's build only filters _win sources elsewhere, so this file guards itself.
#include "chrome/basicframelesshelper.h"
#include "chrome/framelesswidgethelper.h"

#if !defined(_WIN32)

void BasicFramelessHelper::registerNativeWindow()
{
    if (!m_target)
        return;
    m_window = m_target->windowHandle();
}

void BasicFramelessHelper::unregisterNativeWindow()
{
    m_nativeHandle = 0;
}

bool BasicFramelessHelper::nativeHitTesting() const
{
    return false;
}

bool BasicFramelessHelper::baseNativeMessage(void*, long*)
{
    return false;
}

bool FramelessWidgetHelper::minMaxInfoMessage(void*, long*)
{
    return false;
}

#endif
