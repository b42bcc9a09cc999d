#include "checkmgr.h"

#include <QCoreApplication>

#include "wechatqrlogincheck.h"

CheckMgr::CheckMgr()
    : m_timeoutSeconds(WechatQRLoginCheck::DefaultTimeoutSeconds)
    , m_pauseMs(WechatQRLoginCheck::DefaultPauseMs)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (thread() != app->thread())
            moveToThread(app->thread());
        connect(app, &QCoreApplication::aboutToQuit, this, &CheckMgr::stopAll);
    }
}

void CheckMgr::stopAll()
{
    for (WechatQRLoginCheck* check : qAsConst(m_checks))
        check->stop();
    for (WechatQRLoginCheck* check : qAsConst(m_checks))
        check->waitFinished();
}

CheckMgr* CheckMgr::instance()
{
    static CheckMgr* const manager = new CheckMgr;
    return manager;
}

void CheckMgr::setTiming(int timeoutSeconds, int pauseMs)
{
    m_timeoutSeconds = timeoutSeconds;
    m_pauseMs = pauseMs;
}

void CheckMgr::start(const QString& url)
{
    for (int i = m_checks.size() - 1; i >= 0; --i) {
        WechatQRLoginCheck* check = m_checks.at(i);
        if (check->isFinished()) {
            delete check;
            m_checks.removeAt(i);
        } else {
            check->stop();
        }
    }

    auto* check = new WechatQRLoginCheck(m_timeoutSeconds, m_pauseMs);
    m_checks.append(check);
    const quint64 serial = ++m_serial;
    // Queued to this thread. A state that an old poll sent just before it was stopped may
    // still be on its way; it belongs to a code that is no longer shown.
    connect(check, &WechatQRLoginCheck::sigQRCodeStateChanged, this,
            [this, serial](int st, QString code) {
                if (serial == m_serial)
                    emit sigQRCodeStateChanged(st, code);
            });
    check->start(url);
}
