#include "capturestate.h"

#include "gui/messenger/wechatcontentwidget.h"

namespace {

platform::Handle g_currentWindow = 0;

QPointer<WeChatContentWidget>& currentPagePointer()
{
    // Created on first use and never destroyed: a guarded pointer that outlives the
    // application object would otherwise be torn down after the widgets it watches.
    static auto* page = new QPointer<WeChatContentWidget>;
    return *page;
}

} // namespace

platform::Handle CaptureState::currentWindow()
{
    return g_currentWindow;
}

void CaptureState::setCurrentWindow(platform::Handle window)
{
    g_currentWindow = window;
}

WeChatContentWidget* CaptureState::currentPage()
{
    return currentPagePointer().data();
}

void CaptureState::setCurrentPage(WeChatContentWidget* page)
{
    currentPagePointer() = page;
}

void CaptureState::clear()
{
    g_currentWindow = 0;
    currentPagePointer().clear();
}
