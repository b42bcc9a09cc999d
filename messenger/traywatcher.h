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
    // that is not one of ours ends the visit. Click mode (`scan` 0): brings up the instance
    // whose icon holds the toolbar-relative point (x, y) through the main window's
    // slotShowClickWindow, as a queued call.
    static void EnumNotifyWindow(platform::Handle toolbar, int x, int y, int scan);

    // Both toolbars in scan mode.
    static void scanTray();

    // The unread check of every instance and the dots of the account entries: an entry whose
    // state is 1 shows its dot, 0 hides it, -1 leaves it. `entryAt` gives the entry of a row
    // (null when there is none). Returns whether any account is unread; `anyBlink` tells
    // whether any tray icon blinks.
    static bool updateUnread(int currentRow, const std::function<WeChatImage*(int)>& entryAt,
                             bool* anyBlink = nullptr, QVector<qint32>* states = nullptr);

    // A left press anywhere on the desktop: a press on a messenger icon in either toolbar
    // brings up its account. The position is the cursor's.
    static void trayClick();

    // A left press at (x, y): true with the row of the instance (-1 when the popup's process
    // is none of ours) when it hit the messenger's tray message popup below its 40 px title
    // and above its 45 px bottom strip.
    static bool popupClick(int x, int y, int* index);
};
