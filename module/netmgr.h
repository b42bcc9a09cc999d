#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

// Runs the requests to the vendor service on the global thread pool and hands each outcome
// back, on the GUI thread, to the object that asked, by the name of its slot. One per
// process, created on first use and never freed. Start requests on the GUI thread only.
class NetMgr : public QObject
{
    Q_OBJECT
public:
    // What a request's work gives: success, its result text and its error text.
    struct Outcome
    {
        bool ok = false;
        std::string result;
        std::string error;
    };
    using Work = std::function<Outcome()>;

    static NetMgr* instance();

    // Each gives the request's number, or -1 when called off the GUI thread.
    // The generic post: `slot` takes (QString reply).
    int startNetPost(QObject* receiver, const char* slot, const QString& path, const QString& body);
    // The version check: `slot` takes (QString result, QString errMsg).
    int startVersionCheck(QObject* receiver, const char* slot);
    // Any other request: `work` runs on a pool thread; `slot` takes (QString result,
    // QString errMsg).
    int startRequest(QObject* receiver, const char* slot, Work work);

    // Blocks until no request task is running any more, or `msecs` have passed; true when
    // none is left. The tasks use the bridge's services, so the module waits for them
    // before it goes away.
    static bool waitForRequests(int msecs);

    // The generic post as the central object reaches it (see NetPostSeam).
    static void netPost(QObject* receiver, const char* slot, const QString& path,
                        const QString& body);

public slots:
    void slot_callBack(int id, QString result, QString errMsg, bool isMessage);
    void slot_callBack(int id, QString result, QString errMsg);
    void slot_netCallBack(int id, QString result);
    void slot_errMsg(QString errMsg);

private:
    struct Entry
    {
        QString slot;
        QPointer<QObject> receiver;
    };

    NetMgr();
    int enroll(QObject* receiver, const char* slot);
    // Runs `task` on the global pool, counted for waitForRequests().
    static void run(std::function<void()> task);
    // The receiver of request `id`, when it is still alive.
    QObject* receiverOf(int id, QString* slot) const;
    static void showMessage(const QString& text);

    int m_counter = 0;
    QMap<int, Entry> m_requests;
};
