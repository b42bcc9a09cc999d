#include "mousenotifyfilter.h"

#include "base/app/mousehookmanager.h"

#include "gui/messenger/traywatcher.h"

MouseNotifyFilter::MouseNotifyFilter(QObject* parent)
    : QObject(parent)
{
    MouseHookManager::instance()->addFilter(this);
}

MouseNotifyFilter::~MouseNotifyFilter()
{
    MouseHookManager::instance()->removeFilter(this);
}

bool MouseNotifyFilter::onLeftButtonDown(int x, int y)
{
    int index = -1;
    if (TrayWatcher::popupClick(x, y, &index))
        emit sigChoice(index);
    // Watching only: the press still reaches the popup.
    return false;
}
