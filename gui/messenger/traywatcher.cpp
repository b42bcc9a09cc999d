#include "traywatcher.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include <bg/log.h>

#include "gui/skin/skinmgr.h"
#include "base/messenger/instancetable.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"

namespace {

// A lit icon seen this many scans in a row after it was dark ends the blink.
constexpr int LitScansToClear = 5;
// The messenger's popup: its title strip and its bottom strip of buttons are not a choice.
constexpr int PopupTopStrip = 40;
constexpr int PopupBottomStrip = 45;
constexpr int ClassNameChars = 1024;

bool isMessengerIcon(const std::wstring& exePath)
{
    std::wstring lower(exePath);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return lower.find(L"wechat.exe") != std::wstring::npos;
}

QWidget* findMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("MainWindow"))
            return widget;
    }
    return nullptr;
}

// Reads the buttons; a failure to reach the shell is logged and left to the next visit,
// which tries again.
bool readButtons(platform::Handle toolbar, std::vector<platform::TrayButton>* buttons)
{
    long error = 0;
    switch (platform::desktop().trayButtons(toolbar, buttons, &error)) {
    case platform::TrayAccess::Ok:
        return true;
    case platform::TrayAccess::OpenProcessFailed:
        BG_LOGE("EnumNotifyWindow OpenProcess error");
        return false;
    case platform::TrayAccess::ButtonBlockFailed:
        BG_LOGE("VirtualAllocEx errorlAddress %d", static_cast<int>(error));
        return false;
    case platform::TrayAccess::RectBlockFailed:
        BG_LOGE("VirtualAllocEx errorlngRect %d", static_cast<int>(error));
        return false;
    }
    return false;
}

void clickToolbar(platform::Handle toolbar, const platform::Rect& rc, int cursorX, int cursorY,
                  bool overflow)
{
    const int x = cursorX - rc.left;
    const int y = cursorY - rc.top;
    TrayWatcher::EnumNotifyWindow(toolbar, x, y, 0);
    const double s = dpiScale();
    BG_LOGD("hToolbarWindow32 %s x:%d y:%d rc.left:%d rc.top:%d rc.width:%d rc.height:%d",
            overflow ? "true" : "false", static_cast<int>(x / (24 * s)),
            static_cast<int>(y / (40 * s)), rc.left, rc.top, rc.width(), rc.height());
}

} // namespace

platform::Handle TrayWatcher::notifyToolbar()
{
    platform::Desktop& desktop = platform::desktop();
    const platform::Handle shell = desktop.findWindow(L"Shell_TrayWnd", nullptr);
    if (!shell)
        return 0;
    const platform::Handle notify = desktop.findChildWindow(shell, 0, L"TrayNotifyWnd", nullptr);
    if (!notify)
        return 0;
    if (const platform::Handle pager = desktop.findChildWindow(notify, 0, L"SysPager", nullptr))
        return desktop.findChildWindow(pager, 0, L"ToolbarWindow32", nullptr);
    return desktop.findChildWindow(notify, 0, L"ToolbarWindow32", nullptr);
}

platform::Handle TrayWatcher::overflowToolbar()
{
    platform::Desktop& desktop = platform::desktop();
    const platform::Handle overflow = desktop.findWindow(L"NotifyIconOverflowWindow", nullptr);
    if (!overflow)
        return 0;
    return desktop.findChildWindow(overflow, 0, L"ToolbarWindow32", nullptr);
}

void TrayWatcher::EnumNotifyWindow(platform::Handle toolbar, int x, int y, int scan)
{
    // A shell without this toolbar has no buttons to visit.
    if (!toolbar)
        return;
    std::vector<platform::TrayButton> buttons;
    if (!readButtons(toolbar, &buttons))
        return;
    InstanceTable* instances = InstanceTable::instance();
    for (const platform::TrayButton& button : buttons) {
        if (!isMessengerIcon(button.exePath))
            continue;
        if (scan) {
            // The icon handle is 0 in the dark phase of a blinking icon. The capture thread
            // may be writing the same record: only the tray fields are touched, in one step.
            if (instances->noteTrayIcon(button.owner, button.icon == 0, LitScansToClear) < 0)
                return;
        } else if (button.rect.contains(x, y)) {
            if (QWidget* window = findMainWindow()) {
                // The click runs on the user-interface thread, the only one that removes
                // records: the index found stays the record's until it is read.
                const int index = instances->indexOfWindow(button.owner);
                const int row = index < 0 ? -1 : rowOfProcess(instances->instanceAt(index).pid);
                QMetaObject::invokeMethod(window, "slotShowClickWindow", Qt::QueuedConnection,
                                          Q_ARG(int, row));
            }
        }
    }
}

void TrayWatcher::scanTray()
{
    EnumNotifyWindow(notifyToolbar(), 0, 0, 1);
    EnumNotifyWindow(overflowToolbar(), 0, 0, 1);
}

int TrayWatcher::rowOfProcess(quint32 pid)
{
    QWidget* window = findMainWindow();
    auto* list = window ? window->findChild<WeCharImageListWidget*>() : nullptr;
    return list && pid ? list->indexOfInstance(pid) : -1;
}

bool TrayWatcher::updateUnread(quint32 currentPid,
                               const std::function<WeChatImage*(quint32 pid)>& entryOf,
                               bool* anyBlink, QVector<qint32>* states)
{
    QVector<qint32> local;
    QVector<qint32>& unread = states ? *states : local;
    bool anyUnread = false;
    bool blink = false;
    InstanceTable* instances = InstanceTable::instance();
    // Indexes found here stay valid through the loop below: records are removed on this
    // thread only.
    const int currentIndex = currentPid ? instances->indexOfPid(currentPid) : -1;
    const int count = instances->unreadScan(unread, anyUnread, blink, currentIndex);
    for (int i = 0; i < count; ++i) {
        WeChatImage* entry = entryOf ? entryOf(instances->instanceAt(i).pid) : nullptr;
        if (!entry)
            continue;
        if (unread.at(i) == 1)
            entry->showHint();
        else if (unread.at(i) == 0)
            entry->hideHint();
    }
    if (anyBlink)
        *anyBlink = blink;
    return anyUnread;
}

void TrayWatcher::trayClick(int cursorX, int cursorY)
{
    platform::Desktop& desktop = platform::desktop();
    const platform::Handle notify = notifyToolbar();
    const platform::Handle overflow = overflowToolbar();
    platform::Rect rc;
    if (notify && desktop.windowRect(notify, &rc) && rc.contains(cursorX, cursorY))
        clickToolbar(notify, rc, cursorX, cursorY, false);
    if (overflow && desktop.isWindowVisible(overflow) && desktop.windowRect(overflow, &rc) &&
        rc.contains(cursorX, cursorY))
        clickToolbar(overflow, rc, cursorX, cursorY, true);
}

bool TrayWatcher::popupClick(int x, int y, int* index)
{
    platform::Desktop& desktop = platform::desktop();
    const platform::Handle window = desktop.windowFromPoint(x, y);
    if (!window)
        return false;
    wchar_t className[ClassNameChars] = {};
    desktop.realClassName(window, className, ClassNameChars);
    if (std::wstring(className) != L"TrayNotifyWnd")
        return false;
    platform::Rect rc;
    if (!desktop.windowRect(window, &rc))
        return false;
    if (x < rc.left || x > rc.right || y < rc.top + PopupTopStrip ||
        y > rc.bottom - PopupBottomStrip)
        return false;
    const int row = rowOfProcess(desktop.windowProcessId(window));
    if (index)
        *index = row;
    return true;
}
