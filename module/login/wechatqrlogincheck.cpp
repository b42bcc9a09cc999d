#include "wechatqrlogincheck.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QThread>

#include <bg/log.h>
#include <net/qznet.h>

#include <chrono>

namespace {

// The messenger's client-side transfer error for an elapsed time-out.
constexpr int kTimedOut = 28;

const QRegularExpression& statePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("window.wx_errcode=([1-9][0-9]*);window.wx_code='(.*)';"));
    return pattern;
}

} // namespace

WechatQRLoginCheck::WechatQRLoginCheck(int timeoutSeconds, int pauseMs, QObject* parent)
    : NetBase(parent)
    , m_timeoutSeconds(timeoutSeconds > 0 ? timeoutSeconds : DefaultTimeoutSeconds)
    , m_pauseMs(pauseMs >= 0 ? pauseMs : DefaultPauseMs)
{
}

WechatQRLoginCheck::~WechatQRLoginCheck()
{
    stop();
    waitFinished();
}

int WechatQRLoginCheck::stateOf(int wxErrcode)
{
    switch (wxErrcode) {
    case 404:
        return Scanned;
    case 403:
        return Cancelled;
    case 405:
        return Confirmed;
    case 408:
        return NotScanned;
    case 402:
    case 500:
        return Expired;
    default:
        return Failed;
    }
}

bool WechatQRLoginCheck::stopsPolling(int state)
{
    return state != Scanned && state != NotScanned;
}

bool WechatQRLoginCheck::parsePage(const QString& page, int* wxErrcode, QString* code,
                                   int* matchIndex, int* capturedCount)
{
    const QRegularExpressionMatch match = statePattern().match(page);
    *matchIndex = match.hasMatch() ? match.capturedStart(0) : -1;
    *capturedCount = match.hasMatch() ? match.capturedTexts().size() : 0;
    if (!match.hasMatch() || *capturedCount < 3)
        return false;
    bool ok = false;
    *wxErrcode = match.captured(1).toInt(&ok);
    // Digits beyond int range are no errcode we know.
    if (!ok)
        *wxErrcode = -1;
    *code = match.captured(2);
    return true;
}

std::string WechatQRLoginCheck::loggablePage(const std::string& page)
{
    static const QRegularExpression code(QStringLiteral("wx_code='[^']*'"));
    QString text = QString::fromStdString(page);
    text.replace(code, QStringLiteral("wx_code='***'"));
    return text.toStdString();
}

QString WechatQRLoginCheck::lastCode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastCode;
}

bool WechatQRLoginCheck::start(const QString& url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread || m_stop.load())
        return false;
    m_thread = QThread::create([this, url] { check(url); });
    m_thread->setObjectName(QStringLiteral("wechat qr poll"));
    m_thread->start();
    return true;
}

void WechatQRLoginCheck::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop.store(true);
    }
    // Ends a pause at once; a running request is left to run out on the poll thread.
    m_wake.notify_all();
}

void WechatQRLoginCheck::waitFinished()
{
    QThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        thread = m_thread;
        m_thread = nullptr;
    }
    if (!thread)
        return;
    thread->wait();
    delete thread;
}

void WechatQRLoginCheck::report(int state, const QString& code)
{
    emit sigQRCodeStateChanged(state, code);
}

bool WechatQRLoginCheck::pause()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(m_pauseMs),
                            [this] { return m_stop.load(); });
}

void WechatQRLoginCheck::check(const QString& url)
{
    std::string address = url.toStdString();
    if (!address.empty() && address.back() == '/')
        address.pop_back();
    int last = 0;
    Qz_Client::QzNet client(address);
    client.setTimeout(m_timeoutSeconds);
    client.setVerifyHost(true);
    client.setVerifyPeer(true);

    while (!m_stop.load()) {
        const qint64 stamp = QDateTime::currentSecsSinceEpoch() * 1000 + 123;
        const QzResponse response =
            client.get(QStringLiteral("&last=%1&_=%2").arg(last).arg(stamp).toStdString());
        // A poll that was stopped while its request ran belongs to a code nobody shows any
        // more: its answer must not change the state of the new one.
        if (m_stop.load())
            break;
        if (response.status == kTimedOut)
            continue;
        if (response.status != 200) {
            report(Failed, QString());
            break;
        }

        BG_LOGE("wcaht return qrcode state: %s", loggablePage(response.body).c_str());
        const QString page =
            QString::fromUtf8(response.body.data(), static_cast<int>(response.body.size()));
        int wxErrcode = 0;
        QString code;
        int matchIndex = -1;
        int captured = 0;
        if (!parsePage(page, &wxErrcode, &code, &matchIndex, &captured)) {
            report(Failed, QString());
            if (matchIndex < 0) {
                BG_LOGE("parse wcaht qrcode state error, indexOf return %d, state: %s", matchIndex,
                        loggablePage(response.body).c_str());
            } else {
                BG_LOGE("parse wcaht qrcode state error, capturedTexts return size: %d, state: %s",
                        captured, loggablePage(response.body).c_str());
            }
            break;
        }

        last = wxErrcode;
        const int state = stateOf(wxErrcode);
        if (state == Confirmed) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastCode = code;
        }
        report(state, state == Confirmed ? code : QString());
        if (stopsPolling(state))
            m_stop.store(true);
        if (!pause())
            break;
    }
    m_finished.store(true);
}
