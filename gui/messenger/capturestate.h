#pragma once

#include <QPointer>

#include <platform/desktop.h>

class WeChatContentWidget;

// Which messenger window is embedded on show and which instance page shows it. Both are
// process-wide because the fit timer and the phrase sender reach them without going through
// the main window's children. User-interface thread only.
class CaptureState
{
public:
    CaptureState() = delete;

    // The window most recently taken in; 0 when no account is current.
    static platform::Handle currentWindow();
    static void setCurrentWindow(platform::Handle window);

    // The page on show; null when there is none or its widget is gone.
    static WeChatContentWidget* currentPage();
    static void setCurrentPage(WeChatContentWidget* page);

    // No account is current any more: both are cleared.
    static void clear();
};
