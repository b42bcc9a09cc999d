#include "keelsonobj.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <bg/log.h>

#include "chrome/framelesstitlewidget.h"
#include "chrome/framelesswidgethelper.h"
#include "loginui.h"
#include "moduleparts.h"
#include "netmgr.h"
#include "netpostseam.h"
#include "valueqt.h"
#include "versionui.h"
#include "widgetlookup.h"

namespace {

// In subscription order.
const char* const kSubscriptions[] = {
    "HeaderTitleSignal",  "FullScreenSignal", "UserNameSignal",   "NeedLoginSignal",
    "VersionCheckSignal", "LoginOurtSignal",  "AppConfigsSignal",
};

enum WindowProcess {
    ProcessOpen = 3,
    ProcessNew = 4,
    ProcessSave = 5,
    ProcessExport = 7,
    ProcessArchive = 8,
    ProcessSetting = 9,
    ProcessLogin = 20,
};

QString textOf(const bg::Value& value)
{
    return QString::fromStdString(value.toStdString());
}

} // namespace

KeelsonObj::KeelsonObj(QObject* parent)
    : QObject(parent)
{
    ModuleParts::install();
    m_callback.function = &KeelsonObj::onBridgeSignal;
    m_callback.context = this;
    if (bg::CD && bg::CD->values) {
        for (const char* signal : kSubscriptions)
            bg::CD->values->subscribe(signal, &m_callback);
        const QString color = textOf(bg::CD->values->get("defaultColor"));
        if (!color.isEmpty())
            FrameLessTitleWidget::setDefaultTitleColor(color);
    }
}

KeelsonObj::~KeelsonObj()
{
    // Requests still under way use the bridge's services, which go right after the module:
    // let them end first (the client gives up on its own after its time-out).
    if (!NetMgr::waitForRequests(40000))
        BG_LOGE("requests still running while the module goes");
    // The bridge keeps a pointer to the record: take it back before it goes.
    if (bg::CD && bg::CD->values) {
        for (const char* signal : kSubscriptions)
            bg::CD->values->unsubscribe(signal, &m_callback);
    }
}

void KeelsonObj::emitBridge(const char* signal, const bg::Value& value)
{
    if (bg::CD && bg::CD->values)
        bg::CD->values->emitSignal(signal, value);
}

void KeelsonObj::onBridgeSignal(const char* signal, const bg::Value& value,
                                bg::SignalCallback* record)
{
    auto* self = static_cast<KeelsonObj*>(record ? record->context : nullptr);
    if (!self || !signal)
        return;
    const std::string name(signal);
    if (name == "AppConfigsSignal") {
        // Emitted by the version check on a pool thread: the refresh runs on ours.
        QMetaObject::invokeMethod(self, "slot_updateAdUI", Qt::AutoConnection);
        return;
    }
    if (QThread::currentThread() == self->thread()) {
        self->handleSignal(name, value);
        return;
    }
    // The host emits on its GUI thread; anything else must not touch widgets from where it
    // runs.
    const bg::Value copy(value);
    QMetaObject::invokeMethod(
        self, [self, name, copy]() { self->handleSignal(name, copy); }, Qt::QueuedConnection);
}

void KeelsonObj::handleSignal(const std::string& signal, const bg::Value& value)
{
    if (signal == "HeaderTitleSignal") {
        if (m_frameHelper)
            m_frameHelper->setHeaderText(textOf(value));
    } else if (signal == "FullScreenSignal") {
        if (m_frameHelper)
            m_frameHelper->setFullScreen(value.toInt() != 0);
    } else if (signal == "UserNameSignal") {
        if (m_frameHelper)
            m_frameHelper->slot_setUserName(textOf(value), true);
    } else if (signal == "NeedLoginSignal") {
        slot_login(static_cast<int>(value.toInt()));
    } else if (signal == "VersionCheckSignal") {
        slot_updateCheck(false, findLiveWidget(value.toPointer()));
    } else if (signal == "LoginOurtSignal") {
        LoginUi* ui = LoginUi::instance();
        if (!ui) {
            BG_LOGE("sign-out asked, but there is no login part");
            return;
        }
        userInfoDialog();
        ui->signOut();
    }
}

FramelessWidgetHelper* KeelsonObj::adoptedFrame() const
{
    return m_frameHelper.data();
}

FramelessWidgetHelper* KeelsonObj::frameWidget(QWidget* widget, const QString& options)
{
    if (!widget)
        return nullptr;
    auto* helper = new FramelessWidgetHelper(widget, options);
    if (helper->isFramed() && qobject_cast<QMainWindow*>(widget))
        adopt(helper);
    return helper;
}

void KeelsonObj::adopt(FramelessWidgetHelper* helper)
{
    m_frameHelper = helper;
    FrameLessTitleWidget* bar = helper->titleBar();
    connect(bar, &FrameLessTitleWidget::sigArchive, this, &KeelsonObj::slot_archive);
    connect(bar, &FrameLessTitleWidget::sigExport, this, &KeelsonObj::slot_export);
    connect(bar, &FrameLessTitleWidget::sigNew, this, &KeelsonObj::slot_new);
    connect(bar, &FrameLessTitleWidget::sigOpen, this, &KeelsonObj::slot_open);
    connect(bar, &FrameLessTitleWidget::sigSave, this, &KeelsonObj::slot_save);
    connect(bar, &FrameLessTitleWidget::sigSetting, this, &KeelsonObj::slot_setting);
    connect(bar, &FrameLessTitleWidget::sigMenu, this, &KeelsonObj::slot_menu);
    connect(bar, &FrameLessTitleWidget::sigApp, this, &KeelsonObj::slot_app);
    connect(helper, &FramelessWidgetHelper::sigLogin, this, &KeelsonObj::slot_login);
    if (!helper->customLogin())
        loginDialog();
}

void KeelsonObj::netPost(const QString& path, const QString& body)
{
    if (path.isEmpty() || body.isEmpty())
        return;
    if (!NetPostSeam::post(this, "slot_netCallBack", path, body))
        BG_LOGE("posting is not available: %s", path.toUtf8().constData());
}

QWidget* KeelsonObj::loginDialog()
{
    LoginUi* ui = LoginUi::instance();
    QWidget* dialog = ui ? ui->loginDialog() : nullptr;
    if (dialog)
        connect(dialog, SIGNAL(sig_login(bool)), this, SLOT(slot_loginCallBack(bool)),
                Qt::UniqueConnection);
    return dialog;
}

QWidget* KeelsonObj::userInfoDialog()
{
    LoginUi* ui = LoginUi::instance();
    QWidget* dialog = ui ? ui->userInfoDialog() : nullptr;
    if (dialog)
        connect(dialog, SIGNAL(sig_login(bool)), this, SLOT(slot_loginCallBack(bool)),
                Qt::UniqueConnection);
    return dialog;
}

void KeelsonObj::slot_login(int state)
{
    if (m_frameHelper && m_frameHelper->customLogin()) {
        // The host shows its own login.
        emitBridge("WindowProcessSignal", bg::Value(int(ProcessLogin)));
        return;
    }
    LoginUi* ui = LoginUi::instance();
    if (!ui) {
        BG_LOGE("login asked (%d), but there is no login part", state);
        return;
    }
    QWidget* dialog = ui->isLoggedIn() ? userInfoDialog() : loginDialog();
    if (!dialog)
        return;
    switch (state) {
    case 0:
        dialog->hide();
        break;
    case 1:
    case 2:
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, state == 2);
        dialog->show();
        dialog->activateWindow();
        break;
    default:
        break;
    }
}

void KeelsonObj::slot_loginCallBack(bool login)
{
    LoginUi* ui = LoginUi::instance();
    QString name;
    if (login) {
        name = ui ? ui->userName() : QString();
        emitBridge("UserloginSignal", bg::Value(1));
    } else {
        emitBridge("UserloginSignal", bg::Value(0));
    }
    if (ui)
        ui->refreshUserInfo();
    if (m_frameHelper)
        m_frameHelper->slot_setUserName(name, login);
}

void KeelsonObj::slot_updateCheckCallBack(QString json_result, QString errMsg)
{
    Q_UNUSED(json_result)
    if (!errMsg.isEmpty() || !bg::CD || !bg::CD->values || !bg::CD->app)
        return;
    const QString newest = textOf(bg::CD->values->get("app_current_version"));
    const QString running = QString::fromStdString(bg::CD->app->version());
    // A plain text comparison, as the service has always been compared.
    if (running < newest)
        QTimer::singleShot(2000, this, [this]() { slot_updateCheck(true, nullptr); });
}

void KeelsonObj::slot_userName(QString userName, bool login)
{
    if (m_frameHelper)
        m_frameHelper->slot_setUserName(userName, login);
}

void KeelsonObj::slot_netCallBack(QString json_result)
{
    emitBridge("NetResultSignal", bg::Value(json_result.toStdString()));
}

void KeelsonObj::slot_updateAdUI()
{
    if (LoginUi* ui = LoginUi::instance())
        ui->refreshAd();
}

void KeelsonObj::slot_new()
{
    emitBridge("WindowProcessSignal", bg::Value(int(ProcessNew)));
}

void KeelsonObj::slot_open()
{
    emitBridge("WindowProcessSignal", bg::Value(int(ProcessOpen)));
}

void KeelsonObj::slot_save()
{
    emitBridge("WindowProcessSignal", bg::Value(int(ProcessSave)));
}

void KeelsonObj::slot_archive()
{
    emitBridge("WindowProcessSignal", bg::Value(int(ProcessArchive)));
}

void KeelsonObj::slot_export()
{
    emitBridge("WindowProcessSignal", bg::Value(int(ProcessExport)));
}

void KeelsonObj::slot_setting()
{
    emitBridge("WindowProcessSignal", bg::Value(int(ProcessSetting)));
}

void KeelsonObj::slot_app(QPoint pos)
{
    emitBridge("ShowAppSignal", bg::ValueQt(pos));
}

void KeelsonObj::slot_menu(QString key)
{
    if (key == QLatin1String("VERSION")) {
        slot_updateCheck(false);
        return;
    }
    emitBridge("WindowMenuSignal", bg::Value(key.toStdString()));
}

void KeelsonObj::slot_updateCheck(bool net, QWidget* parent)
{
    if (VersionUi* ui = VersionUi::instance())
        ui->prompt(net, parent);
    else
        BG_LOGE("version prompt asked, but there is no version part");
}

void KeelsonObj::slot_delayCheckVersion()
{
    QTimer::singleShot(4000, this, [this]() {
        if (VersionUi* ui = VersionUi::instance())
            ui->startCheck(this, "slot_updateCheckCallBack");
        else
            BG_LOGE("version check asked, but there is no version part");
    });
}
