#include "instancetable.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <string>

#include <bg/log.h>

#include "style/stylescaler.h"

InstanceTable* InstanceTable::instance()
{
    static InstanceTable* const table = new InstanceTable;
    return table;
}

void InstanceTable::addInstance(const WeChatInstance& record)
{
    QMutexLocker lock(&m_mutex);
    if (indexOfPidLocked(record.pid) < 0)
        m_instances.append(record);
}

int InstanceTable::instanceCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_instances.size();
}

WeChatInstance InstanceTable::instanceAt(int index) const
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= m_instances.size())
        return WeChatInstance();
    return m_instances.at(index);
}

int InstanceTable::indexOfPid(quint32 pid) const
{
    QMutexLocker lock(&m_mutex);
    return indexOfPidLocked(pid);
}

int InstanceTable::indexOfPidLocked(quint32 pid) const
{
    for (int i = 0; i < m_instances.size(); ++i) {
        if (m_instances.at(i).pid == pid)
            return i;
    }
    return -1;
}

int InstanceTable::indexOfWindow(platform::Handle window) const
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_instances.size(); ++i) {
        const WeChatInstance& record = m_instances.at(i);
        if (record.mainWnd == window || record.loginWnd == window)
            return i;
    }
    return -1;
}

void InstanceTable::updateInstance(const WeChatInstance& record)
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOfPidLocked(record.pid);
    if (index < 0)
        return;
    WeChatInstance& stored = m_instances[index];
    stored.type = record.type;
    stored.mainWnd = record.mainWnd;
    stored.loginWnd = record.loginWnd;
    stored.loginShadow = record.loginShadow;
    stored.mainShadow = record.mainShadow;
    // The tray fields belong to the tray scan (noteTrayIcon): a capture cycle works on a copy
    // taken before its scan, and writing that copy back would undo the tray scans in between.
}

int InstanceTable::noteTrayIcon(platform::Handle window, bool dark, int litToClear)
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_instances.size(); ++i) {
        WeChatInstance& record = m_instances[i];
        if (record.mainWnd != window && record.loginWnd != window)
            continue;
        if (dark) {
            record.trayCounter = 0;
            record.trayBlink = true;
        } else if (++record.trayCounter >= litToClear) {
            record.trayBlink = false;
        }
        return i;
    }
    return -1;
}

void InstanceTable::removeInstanceAt(int index)
{
    QMutexLocker lock(&m_mutex);
    if (index >= 0 && index < m_instances.size())
        m_instances.remove(index);
}

int InstanceTable::collectDeadInstances(QVector<quint32>& out, int limit) const
{
    QMutexLocker lock(&m_mutex);
    platform::Desktop& desktop = platform::desktop();
    int found = 0;
    for (const WeChatInstance& record : m_instances) {
        if (out.size() >= limit)
            break;
        bool dead = false;
        if (record.type == WINDOW_NONE) {
            // Nothing current to watch: only the process itself tells that it went.
            dead = !desktop.processExists(record.pid);
        } else {
            const platform::Handle current =
                record.type == WINDOW_LOGIN ? record.loginWnd : record.mainWnd;
            dead = current && !desktop.isWindow(current);
        }
        if (dead) {
            out.append(record.pid);
            ++found;
        }
    }
    return found;
}

void InstanceTable::KillAllWeChat()
{
    BG_SCOPE_TIMER("KillAllWeChat");
    QMutexLocker lock(&m_mutex);
    // Every instance goes, also one that showed its main window first (it has a row but no
    // login window) and one that has shown nothing but a shadow yet: left behind, they would
    // run on hidden with nobody to show them.
    for (const WeChatInstance& record : qAsConst(m_instances)) {
        const bool closedMain = closeWindowProcess(record.mainWnd);
        const bool closedLogin = closeWindowProcess(record.loginWnd);
        if (!closedMain && !closedLogin)
            closeProcessWindow(record.pid);
    }
}

namespace {

// The messenger draws its unread badge in a red of 250..254; a read that fails
// (CLR_INVALID) has 255 and never counts.
bool isBadgeRed(platform::ColorRef colour)
{
    const int red = platform::GetRValue(colour);
    return red >= 250 && red <= 254;
}

} // namespace

int InstanceTable::unreadScan(QVector<qint32>& states, bool& anyUnread, bool& anyBlink,
                              int currentRow) const
{
    anyUnread = false;
    anyBlink = false;
    const double s = dpiScale();
    const int badgeX = static_cast<int>(40 * s);
    const int badgeY = static_cast<int>(80 * s);
    platform::Desktop& desktop = platform::desktop();

    QMutexLocker lock(&m_mutex);
    const int count = m_instances.size();
    states.resize(count);
    for (int i = 0; i < count; ++i) {
        const WeChatInstance& record = m_instances.at(i);
        states[i] = -1;
        // Sampled in the main window's own client area: it works while the window is
        // embedded and shown on its page; a hidden page never shows the badge.
        if (record.mainWnd && desktop.isWindow(record.mainWnd)) {
            if (isBadgeRed(desktop.clientPixel(record.mainWnd, badgeX, badgeY))) {
                states[i] = 1;
                anyUnread = true;
            } else if (!isBadgeRed(desktop.clientPixel(record.mainWnd, badgeX, badgeY)) &&
                       i == currentRow) {
                // Read twice so that one frame caught mid-repaint does not clear the dot.
                states[i] = 0;
            }
        }
        if (record.trayBlink) {
            // The account on show is being read: its blinking icon gives it no dot.
            if (i != currentRow)
                states[i] = 1;
            anyUnread = true;
            anyBlink = true;
        }
    }
    return count;
}

void InstanceTable::setPageState(int index, qint32 state)
{
    if (index >= 0 && index < m_pageStates.size())
        m_pageStates[index] = state;
}

void InstanceTable::removePageStateAt(int index)
{
    if (index >= 0 && index < m_pageStates.size())
        m_pageStates.removeAt(index);
}

QString InstanceTable::closingCommand(platform::Handle window)
{
    return QStringLiteral("\"%1/Tools.exe\" %2")
        .arg(QCoreApplication::applicationDirPath())
        .arg(qulonglong(window));
}

bool InstanceTable::closeWindowProcess(platform::Handle window)
{
    platform::Desktop& desktop = platform::desktop();
    if (!window || !desktop.isWindow(window))
        return false;
    return desktop.startDetached(closingCommand(window).toStdWString());
}

namespace {

struct ProcessWindowSearch
{
    quint32 pid = 0;
    platform::Handle found = 0;
};

bool findMessengerWindow(platform::Handle window, void* context)
{
    auto* search = static_cast<ProcessWindowSearch*>(context);
    platform::Desktop& desktop = platform::desktop();
    if (desktop.windowProcessId(window) != search->pid)
        return true;
    // Only the messenger's own classes: a process id alone may have been given to another
    // program since.
    wchar_t name[64] = {};
    desktop.className(window, name, 64);
    const std::wstring cls(name);
    if (cls == L"WeChatLoginWndForPC" || cls == L"WeChatMainWndForPC" || cls == L"popupshadow") {
        search->found = window;
        return false;
    }
    return true;
}

} // namespace

bool InstanceTable::closeProcessWindow(quint32 pid)
{
    if (!pid)
        return false;
    ProcessWindowSearch search;
    search.pid = pid;
    platform::desktop().enumWindows(&findMessengerWindow, &search);
    return search.found && closeWindowProcess(search.found);
}
