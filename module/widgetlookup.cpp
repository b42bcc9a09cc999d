#include "widgetlookup.h"

#include <QApplication>
#include <QWidget>

QWidget* findLiveWidget(const void* address)
{
    if (!address || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    const QWidgetList all = QApplication::allWidgets();
    for (QWidget* w : all) {
        if (static_cast<const void*>(w) == address)
            return w;
    }
    return nullptr;
}
