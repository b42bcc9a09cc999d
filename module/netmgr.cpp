#include "netmgr.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <bg/log.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "versioncheck.h"
#include "vipnet.h"

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// A failure must never reach the receiver as an empty error text, which means success.
std::string failureText(const NetBase& request)
{
    if (!request.message().empty())
        return request.message();
    return "请求失败 (" + std::to_string(request.code()) + ")";
}

std::mutex g_runningMutex;
std::condition_variable g_runningDone;
int g_running = 0;

} // namespace

NetMgr::NetMgr()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (thread() != app->thread())
            moveToThread(app->thread());
    }
}

NetMgr* NetMgr::instance()
{
    static NetMgr* const manager = new NetMgr;
    return manager;
}

void NetMgr::netPost(QObject* receiver, const char* slot, const QString& path, const QString& body)
{
    instance()->startNetPost(receiver, slot, path, body);
}

void NetMgr::run(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        ++g_running;
    }
    QThreadPool::globalInstance()->start([task = std::move(task)] {
        task();
        std::lock_guard<std::mutex> lock(g_runningMutex);
        if (--g_running == 0)
            g_runningDone.notify_all();
    });
}

bool NetMgr::waitForRequests(int msecs)
{
    std::unique_lock<std::mutex> lock(g_runningMutex);
    return g_runningDone.wait_for(lock, std::chrono::milliseconds(msecs),
                                  [] { return g_running == 0; });
}

int NetMgr::enroll(QObject* receiver, const char* slot)
{
    if (QThread::currentThread() != thread()) {
        BG_LOGE("request for %s started off the GUI thread: refused", slot ? slot : "");
        return -1;
    }
    const int id = ++m_counter;
    m_requests.insert(id, Entry{QString::fromLatin1(slot ? slot : ""), receiver});
    return id;
}

QObject* NetMgr::receiverOf(int id, QString* slot) const
{
    const auto it = m_requests.constFind(id);
    if (it == m_requests.constEnd() || it->slot.isEmpty())
        return nullptr;
    *slot = it->slot;
    return it->receiver.data();
}

int NetMgr::startNetPost(QObject* receiver, const char* slot, const QString& path,
                         const QString& body)
{
    const int id = enroll(receiver, slot);
    if (id < 0)
        return id;
    const std::string pathText = path.toStdString();
    const std::string bodyText = body.toStdString();
    run([this, id, pathText, bodyText] {
        VipNet net;
        const std::string reply = net.post(pathText, bodyText);
        QMetaObject::invokeMethod(this, "slot_netCallBack", Qt::QueuedConnection, Q_ARG(int, id),
                                  Q_ARG(QString, fromUtf8(reply)));
    });
    return id;
}

int NetMgr::startVersionCheck(QObject* receiver, const char* slot)
{
    return startRequest(receiver, slot, [] {
        VersionCheck check;
        Outcome outcome;
        outcome.ok = check.check(&outcome.result);
        if (!outcome.ok)
            outcome.error = failureText(check);
        return outcome;
    });
}

int NetMgr::startRequest(QObject* receiver, const char* slot, Work work)
{
    const int id = enroll(receiver, slot);
    if (id < 0 || !work)
        return -1;
    run([this, id, work = std::move(work)] {
        const Outcome outcome = work();
        const QString result = fromUtf8(outcome.result);
        QString error = fromUtf8(outcome.error);
        if (outcome.ok) {
            QMetaObject::invokeMethod(this, "slot_callBack", Qt::QueuedConnection, Q_ARG(int, id),
                                      Q_ARG(QString, result), Q_ARG(QString, error));
        } else {
            if (error.isEmpty())
                error = QStringLiteral("请求失败");
            QMetaObject::invokeMethod(this, "slot_callBack", Qt::QueuedConnection, Q_ARG(int, id),
                                      Q_ARG(QString, result), Q_ARG(QString, error),
                                      Q_ARG(bool, false));
        }
    });
    return id;
}

void NetMgr::slot_callBack(int id, QString result, QString errMsg, bool isMessage)
{
    if (isMessage && !errMsg.isEmpty()) {
        showMessage(errMsg);
        return;
    }
    QString slot;
    QObject* receiver = receiverOf(id, &slot);
    if (!receiver)
        return;
    const QByteArray name = slot.toLatin1();
    if (!QMetaObject::invokeMethod(receiver, name.constData(), Q_ARG(QString, result),
                                   Q_ARG(QString, errMsg)))
        BG_LOGE("request %d: %s has no slot %s", id, receiver->metaObject()->className(),
                name.constData());
}

void NetMgr::slot_callBack(int id, QString result, QString errMsg)
{
    slot_callBack(id, result, errMsg, false);
}

void NetMgr::slot_netCallBack(int id, QString result)
{
    QString slot;
    QObject* receiver = receiverOf(id, &slot);
    if (!receiver)
        return;
    const QByteArray name = slot.toLatin1();
    if (!QMetaObject::invokeMethod(receiver, name.constData(), Q_ARG(QString, result)))
        BG_LOGE("request %d: %s has no slot %s", id, receiver->metaObject()->className(),
                name.constData());
}

void NetMgr::slot_errMsg(QString errMsg)
{
    showMessage(errMsg);
}

void NetMgr::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}
