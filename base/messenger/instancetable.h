#pragma once

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QVector>

#include <cstdint>

#include <platform/desktop.h>

// Which window of a messenger instance is current. 1 is not used.
enum WINDOWTYPE : qint32 {
    WINDOW_NONE = 0,  // neither window seen yet
    WINDOW_LOGIN = 2, // the login window ("WeChatLoginWndForPC")
    WINDOW_MAIN = 3,  // the main window ("WeChatMainWndForPC")
};
Q_DECLARE_METATYPE(WINDOWTYPE)

// One running messenger process and the windows taken from it.
struct WeChatInstance
{
    quint32 pid = 0;
    WINDOWTYPE type = WINDOW_NONE;
    platform::Handle mainWnd = 0;
    platform::Handle mainShadow = 0;
    platform::Handle loginShadow = 0;
    platform::Handle loginWnd = 0;
    bool shadowFound = false;  // a shadow was taken during the last scan
    bool changed = false;      // the current window changed during the last scan
    bool trayBlink = false;    // the instance's tray icon blinks
    qint32 trayCounter = 0;    // tray scans that saw the icon lit since it last went dark
    bool forcedLogout = false; // a login window came back during the last scan
};

// The running messenger instances, in the order the capture thread registered them. That is
// not the order of the account column's rows and pages: a process may be registered long
// before its window gets a row (or never get one), and two processes started together may
// get their rows in the other order. Records and rows are matched by process id, never by
// position. The capture thread and the user-interface thread share the table: every
// operation takes the table's mutex for its whole run, and nothing hands out a reference into
// the table. The capture thread only appends and updates records in place; records are
// removed on the user-interface thread alone, so there an index stays valid until that
// thread removes a record itself.
//
// The page states (2: the page holds the login window, 3: the main window), one per instance
// page, are only used on the user-interface thread and take no lock.
class InstanceTable
{
    Q_DISABLE_COPY(InstanceTable)
public:
    // A separate table is only for tests and tools; the program uses instance().
    InstanceTable() = default;

    // The program's one table, created on first use and never destroyed: the capture thread
    // may still be reading it while static objects are torn down.
    static InstanceTable* instance();

    // Appends a copy unless a record with the same pid is there.
    void addInstance(const WeChatInstance& record);
    int instanceCount() const;
    // A copy of record `index`; a record with pid 0 when the index is out of range.
    WeChatInstance instanceAt(int index) const;
    int indexOfPid(quint32 pid) const;
    // The first record whose main or login window is `window`; -1 when none.
    int indexOfWindow(platform::Handle window) const;
    // Overwrites the window fields (type, windows, shadows) of the record with the same pid;
    // the per-scan flags (shadowFound, changed, forcedLogout) are not stored, and the tray
    // fields are left to noteTrayIcon.
    void updateInstance(const WeChatInstance& record);
    // Follows the tray icon owned by `window` (an instance's main or login window): a dark
    // icon restarts the count and marks the blink, a lit one adds to the count and ends the
    // blink once the count reaches `litToClear`. Only the two tray fields change, under one
    // lock, so a capture update of the same record meanwhile is never written over. Returns
    // the instance's index, -1 when no instance has that window.
    int noteTrayIcon(platform::Handle window, bool dark, int litToClear);
    void removeInstanceAt(int index);
    // Appends the pid of every record whose current window is set but no longer a window, and
    // of every record without a current window whose process has ended (it showed a shadow and
    // went before its login window), at most `limit` of them in all; returns how many were
    // appended.
    int collectDeadInstances(QVector<quint32>& out, int limit = 1024) const;
    // Asks the closing helper to end every instance of the table: through its main window,
    // then through its login window, each only while it is still a window; an instance with
    // neither (only a shadow seen so far) through another window of its process.
    void KillAllWeChat();
    // The unread check of every instance, in table order, under the table's lock. states[i]
    // becomes 1 (unread: the main window shows the messenger's red badge, or the tray icon
    // blinks and i is not `currentRow`), 0 (read: only for `currentRow` when two reads of
    // its badge pixel are not red) or -1 (no news). anyUnread is set when an instance is
    // unread or blinks, anyBlink when one blinks; both start false. Returns the number of
    // instances.
    int unreadScan(QVector<qint32>& states, bool& anyUnread, bool& anyBlink, int currentRow) const;

    // Page states.
    void appendPageState(qint32 state) { m_pageStates.append(state); }
    // Ignored when `index` is out of range.
    void setPageState(int index, qint32 state);
    // -1 when `index` is out of range.
    qint32 pageState(int index) const { return m_pageStates.value(index, -1); }
    int pageStateCount() const { return m_pageStates.size(); }
    // Ignored when `index` is out of range.
    void removePageStateAt(int index);
    QList<qint32> pageStates() const { return m_pageStates; }

    // The command line that makes the sibling Tools end the process owning `window`:
    // "<program dir>/Tools.exe" <window as unsigned decimal>.
    static QString closingCommand(platform::Handle window);
    // Starts the closing command detached, but only while `window` is still a window.
    // Returns whether a command was started.
    static bool closeWindowProcess(platform::Handle window);
    // Starts the closing command for a top-level window of one of the messenger's classes
    // (login, main or shadow) that process `pid` shows. False when it has none.
    static bool closeProcessWindow(quint32 pid);

private:
    int indexOfPidLocked(quint32 pid) const;

    mutable QMutex m_mutex;
    QVector<WeChatInstance> m_instances;
    QList<qint32> m_pageStates;
};
