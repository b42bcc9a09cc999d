#pragma once

#include <QVector>

#include <functional>

#include <platform/desktop.h>

class WeChatImage;

// Watches the messenger icons in the shell's tray for the embedded instances, whose own
// windows are hidden: a blinking icon marks its account unread, and a click on an icon or on
// the messenger's message popup brings that account forward. Everything here runs on the
// user-interface thread (the watch timer and the mouse hook's handlers).
class TrayWatcher
{
public:
    // The notification area's toolbar ("ToolbarWindow32" in "SysPager" in "TrayNotifyWnd" in
    // "Shell_TrayWnd", or directly in "TrayNotifyWnd" when there is no "SysPager") and the
    // overflow toolbar (in "NotifyIconOverflowWindow"). Found by class each time; 0 when the
    // shell has none.
    static platform::Handle notifyToolbar();
    static platform::Handle overflowToolbar();

    // Visits every button of `toolbar` whose icon belongs to a messenger. Scan mode (`scan`
    // non-zero): follows the blink of each instance's icon; an icon of a messenger process
    // that is not one of ours ends the visit. Click mode (`scan` 0): brings up the account row
    // of the instance whose icon holds the toolbar-relative point (x, y) through the main
    // window's slotShowClickWindow, as a queued call.
    static void EnumNotifyWindow(platform::Handle toolbar, int x, int y, int scan);

    // The account row of messenger process `pid` in the main window's account column; -1
    // when it has none (or there is no main window). Instance records and rows are kept in
    // different orders: they are matched by process id only.
    static int rowOfProcess(quint32 pid);

    // Both toolbars in scan mode.
    static void scanTray();

    // The unread check of every instance and the dots of the account entries: an entry whose
    // state is 1 shows its dot, 0 hides it, -1 leaves it. `currentPid` is the process of the
    // account on show (0 when none); `entryOf` gives the entry of a process (null when it has
    // none). Returns whether any account is unread; `anyBlink` tells whether any tray icon
    // blinks; `states` gets the states in the instance table's order.
    static bool updateUnread(quint32 currentPid,
                             const std::function<WeChatImage*(quint32 pid)>& entryOf,
                             bool* anyBlink = nullptr, QVector<qint32>* states = nullptr);

    // A left press at (x, y), anywhere on the desktop: a press on a messenger icon in either
    // toolbar brings up its account. It reads the shell's toolbars, so it does not belong in
    // the mouse hook (see MouseFilter).
    static void trayClick(int x, int y);

    // A left press at (x, y): true with the account row of the popup's process (-1 when it
    // has none) when it hit the messenger's tray message popup below its 40 px title and
    // above its 45 px bottom strip. Cheap enough for the mouse hook.
    static bool popupClick(int x, int y, int* index);
};
