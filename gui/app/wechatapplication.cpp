#include "wechatapplication.h"

#include "gui/app/phrasecommandserver.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/titlewidget.h"
#include "base/phrases/datamgr.h"
#include "gui/phrases/speechcraftwidget.h"
#include "base/app/terminationwatcher.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <json/json.h>

#include <bg/log.h>

#include <cstring>

namespace {
const char* const SubscribedSignals[] = {"WindowProcessSignal", "UserloginSignal",
                                         "WindowMenuSignal", "NetResultSignal"};
}

WeChatApplication::WeChatApplication(int& argc, char** argv)
    : BaseSingleApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
    m_bridgeCallback.function = &WeChatApplication::onBridgeSignal;
    m_bridgeCallback.context = this;
    if (bg::CD) {
        for (const char* signal : SubscribedSignals)
            bg::CD->values->subscribe(signal, &m_bridgeCallback);
    }
    // Phrase jobs of the command line, handed over while this copy runs.
    if (!isSecondary()) {
        auto* phraseJobs = new PhraseCommandServer(this);
        connect(phraseJobs, &PhraseCommandServer::libraryReplaced, this, [this] {
            if (m_mainWindow) {
                if (auto* panel = m_mainWindow->findChild<SpeechcraftWidget*>())
                    panel->reloadLibrary();
            }
        });
    }
    QMetaObject::invokeMethod(this, "slot_initialize", Qt::QueuedConnection);
}

WeChatApplication::~WeChatApplication()
{
    // The record lives in this object: a signal emitted while the bridge shuts down must
    // not reach it any more.
    if (bg::CD) {
        for (const char* signal : SubscribedSignals)
            bg::CD->values->unsubscribe(signal, &m_bridgeCallback);
    }
    delete m_mainWindow.data();
}

void WeChatApplication::slot_initialize()
{
    // exit() only asks the event loop to end: a second copy must also leave here, or it
    // would build and show a main window of its own (and start a messenger search and the
    // login) before its loop ends.
    if (isSecondary()) {
        exit(0);
        return;
    }
    // A termination signal or the end of the session leaves through the main window's exit
    // path too, so the library is saved. Watched before anything is shown: building the
    // window and the module's login take a while, and a signal meanwhile must not kill the
    // program outright. It is handled from the event loop, so the window exists by then.
    auto* watcher = new TerminationWatcher(this);
    connect(watcher, &TerminationWatcher::terminationRequested, this, [this] {
        if (m_mainWindow)
            QMetaObject::invokeMethod(m_mainWindow.data(), "slotCloseWindow");
        else
            quit();
    });
    connect(watcher, &TerminationWatcher::saveRequested, this, [this] {
        DataMgr::instance()->saveToFile();
        if (m_mainWindow)
            m_mainWindow->rememberOpenAccounts();
    });
    watcher->start();

    if (!m_mainWindow)
        m_mainWindow = new MainWindow;
    m_mainWindow->show();
    BG_LOGI("main window shown");
    m_mainWindow->restoreLastSession();
    if (bg::CD)
        bg::CD->values->emitSignal("NeedLoginSignal", bg::Value(0));
    // Queued: the filter emits inside the mouse hook, which must return at once; switching
    // the page and bringing the window up run after it.
    connect(&m_notifyFilter, &MouseNotifyFilter::sigChoice, m_mainWindow.data(),
            &MainWindow::slotShowClickWindow, Qt::QueuedConnection);
}

MainWindow* WeChatApplication::findMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget))
            return window;
    }
    return nullptr;
}

void WeChatApplication::onBridgeSignal(const char* name, const bg::Value& value,
                                       bg::SignalCallback*)
{
    if (!name)
        return;
    if (std::strcmp(name, "NetResultSignal") == 0) {
        // Message boxes belong to the GUI thread; the reply may come from a worker.
        const std::string json = value.toStdString();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        if (QThread::currentThread() == app->thread())
            showNetResult(json);
        else
            QMetaObject::invokeMethod(
                app, [json] { showNetResult(json); }, Qt::QueuedConnection);
        return;
    }
    if (std::strcmp(name, "UserloginSignal") == 0) {
        const long long state = value.toInt();
        MainWindow* window = findMainWindow();
        if (window && (state == 0 || state == 1))
            QMetaObject::invokeMethod(window->titleBar(), "slotUpdate", Qt::QueuedConnection,
                                      Q_ARG(bool, state == 1));
        return;
    }
    if (std::strcmp(name, "WindowMenuSignal") == 0) {
        const QString key = QString::fromStdString(value.toStdString());
        BG_LOGD("menuKey = %s", key.toUtf8().constData());
        if (MainWindow* window = findMainWindow())
            QMetaObject::invokeMethod(window, "slotClickMenu", Qt::QueuedConnection,
                                      Q_ARG(QString, key));
        return;
    }
    // "WindowProcessSignal" and anything else: the program runs no such commands itself.
}

void WeChatApplication::showNetResult(const std::string& json)
{
    QWidget* parent = findMainWindow();
    const QString title = QStringLiteral("提示");
    const QString ok = QStringLiteral("确定");
    Json::Value reply;
    Json::Reader reader;
    if (!reader.parse(json, reply)) {
        QMessageBox box(QMessageBox::Warning, title, QStringLiteral("提交错误，请重试！"),
                        QMessageBox::NoButton, parent);
        box.addButton(ok, QMessageBox::AcceptRole);
        box.exec();
        return;
    }
    if (!reply.isObject() || !reply.isMember("errcode") || !reply["errcode"].isInt())
        return;
    if (reply["errcode"].asInt() == 0) {
        QMessageBox box(QMessageBox::Information, title, QStringLiteral("提交成功，感谢您的反馈！"),
                        QMessageBox::NoButton, parent);
        box.addButton(ok, QMessageBox::AcceptRole);
        box.exec();
        return;
    }
    const Json::Value& message = reply["errmsg"];
    const QString text = message.isString() ? QString::fromStdString(message.asString())
                                            : QStringLiteral("提交错误，请重试");
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    box.addButton(ok, QMessageBox::AcceptRole);
    box.exec();
}
