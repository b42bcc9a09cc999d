#include "instancetable.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <bg/log.h>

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
    stored.trayBlink = record.trayBlink;
    stored.trayCounter = record.trayCounter;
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
        platform::Handle current = 0;
        if (record.type == WINDOW_LOGIN)
            current = record.loginWnd;
        else if (record.type == WINDOW_MAIN)
            current = record.mainWnd;
        if (current && !desktop.isWindow(current)) {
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
    for (const WeChatInstance& record : qAsConst(m_instances)) {
        if (!record.loginWnd)
            continue;
        closeWindowProcess(record.mainWnd);
        closeWindowProcess(record.loginWnd);
    }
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
