#include "logindialog.h"
#include "ui_logindialog.h"

#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QLayout>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTimer>

#include <json/json.h>

#include <bg/bridge.h>
#include <bg/log.h>

#include "accountdata.h"
#include "chatroom.h"
#include "checkmgr.h"
#include "getwechatqrcode.h"
#include "loginrequest.h"
#include "msgprocess.h"
#include "ownframe.h"
#include "qrwidget.h"
#include "skinmgr.h"
#include "unionidlogin.h"
#include "userlogin.h"
#include "wechatloginbycode.h"
#include "wechatqrlogincheck.h"

namespace {

// The product whose deployment has no public registration.
constexpr int kProductWithoutLinks = 1001;
// What the dialog is to the chat service.
constexpr int kChatUserId = 100;
const char* const kChatHandle = "vipClient";

// Counts the asks for a WeChat code in this process; an ask that is overtaken by a later
// one within the second is dropped.
int g_wechatSession = 0;

bool parseObject(const QString& text, Json::Value* object)
{
    const QByteArray bytes = text.toUtf8();
    Json::Reader reader;
    return reader.parse(bytes.constData(), bytes.constData() + bytes.size(), *object, false) &&
           object->isObject();
}

QString stringMember(const Json::Value& object, const char* name)
{
    const Json::Value& value = object[name];
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

const char* stateText(int state)
{
    switch (state) {
    case WechatQRLoginCheck::Scanned:
        return "has scan;";
    case WechatQRLoginCheck::Cancelled:
        return "cancel scan;";
    case WechatQRLoginCheck::Confirmed:
        return "scan okay";
    case WechatQRLoginCheck::NotScanned:
        return "not scan;";
    case WechatQRLoginCheck::Expired:
        return "timeout scan";
    case WechatQRLoginCheck::Failed:
        return "scan error";
    default:
        return "unknown";
    }
}

// The vendor web site's page `path`; the site setting is a host name, or an address with
// its own scheme.
QString sitePage(const char* path)
{
    QString site = bg::CD && bg::CD->app ? QString::fromStdString(bg::CD->app->site()) : QString();
    if (site.isEmpty())
        return QString();
    if (!site.contains(QLatin1String("://")))
        site.prepend(QStringLiteral("https://"));
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + QLatin1String(path);
}

QString linkHtml(const QString& url, const QString& text)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:#009FFF; text-decoration:none;\">%2</a>")
        .arg(url.toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

LoginDialog::LoginDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::LoginDialog)
{
    // The account data must exist on this thread before any request answers on a worker.
    AccountData* account = AccountData::instance();

    m_ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("登录"));
    m_ui->stackedWidget->setCurrentWidget(m_ui->page_qrcodelogin);
    const double scale = dpiScale();
    setFixedSize(static_cast<int>(340 * scale), static_cast<int>(350 * scale));
    m_ui->widget_wechat->setFixedSize(static_cast<int>(180 * scale), static_cast<int>(180 * scale));

    Json::Value options(Json::objectValue);
    options["titleHeight"] = 44 * scale;
    options["titleText"] = "登录";
    // The form has no close button of its own; without this one only Escape closes it.
    options["showClose"] = true;
    frameOwnWindow(this, options, "this is login handle");

    setError(QString());
    m_ui->verticalLayout_userlogin->setSpacing(static_cast<int>(25 * scale));
    m_ui->label_accounticon->hide();
    m_ui->label_passwordicon->hide();
    SkinMgr::instance()->setStyle(Skin_LoginDialog, this);

    // The box shows what is remembered; it is set before it is connected so that showing
    // it writes nothing. The store is read after the dialog exists (a moment after start),
    // so the box follows each read, again without writing anything back.
    m_ui->checkBox_autologin->setChecked(account->autoLogin());
    connect(m_ui->checkBox_autologin, &QCheckBox::toggled, account,
            &AccountData::slot_setAutoLogin);
    connect(account, &AccountData::sig_loginRead, this, [this](bool autoLogin) {
        const QSignalBlocker quiet(m_ui->checkBox_autologin);
        m_ui->checkBox_autologin->setChecked(autoLogin);
    });
    connect(account, &AccountData::sig_autoLogin, this, &LoginDialog::slot_accountPwdLogin);
    setLinks();
    connect(m_ui->lb_register, &QLabel::linkActivated, this, &LoginDialog::slot_linkOpen);
    connect(m_ui->lb_findpwd, &QLabel::linkActivated, this, &LoginDialog::slot_linkOpen);
    connect(CheckMgr::instance(), &CheckMgr::sigQRCodeStateChanged, this,
            &LoginDialog::slot_wechatQRState);
    connect(m_ui->widget_wechat, &QRWidget::sig_refresh, this, &LoginDialog::slot_wechatRefresh);

    if (AccountData::productType() == kProductWithoutLinks) {
        m_ui->lb_register->hide();
        m_ui->lb_findpwd->hide();
    }

    m_ui->toolButton_qrcodelogin->setIcon(QIcon(QStringLiteral(":/imgs/qr_login.png")));
    m_ui->toolButton_pwdlogin->setIcon(QIcon(QStringLiteral(":/imgs/account_login.png")));
    m_ui->toolButton_qrcodelogin->installEventFilter(this);
    m_ui->toolButton_pwdlogin->installEventFilter(this);
}

LoginDialog::~LoginDialog()
{
    m_chatRoom.reset();
    delete m_ui;
}

QRWidget* LoginDialog::wechatWidget() const
{
    return m_ui->widget_wechat;
}

int LoginDialog::wechatRequestCounter()
{
    return g_wechatSession;
}

void LoginDialog::setLinks()
{
    m_ui->lb_register->setText(linkHtml(sitePage("/newRegister"), QStringLiteral("注册帐号")));
    m_ui->lb_findpwd->setText(linkHtml(sitePage("/forgetName"), QStringLiteral("找回密码")));
    m_ui->lb_register->setOpenExternalLinks(false);
    m_ui->lb_findpwd->setOpenExternalLinks(false);
}

void LoginDialog::setError(const QString& text)
{
    m_ui->label_error_msg->setText(text);
    m_ui->label_error_msg->setVisible(!text.isEmpty());
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event)
{
    const bool enter = event->type() == QEvent::Enter;
    if (enter || event->type() == QEvent::Leave) {
        if (watched == m_ui->toolButton_qrcodelogin) {
            m_ui->toolButton_qrcodelogin->setIcon(
                QIcon(enter ? QStringLiteral(":/imgs/qr_login_hover.png")
                            : QStringLiteral(":/imgs/qr_login.png")));
        } else if (watched == m_ui->toolButton_pwdlogin) {
            m_ui->toolButton_pwdlogin->setIcon(
                QIcon(enter ? QStringLiteral(":/imgs/account_login_hover.png")
                            : QStringLiteral(":/imgs/account_login.png")));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::on_pushButton_userlogin_clicked()
{
    const QString account = m_ui->lineEdit_account->text();
    const QString password = m_ui->lineEdit_password->text();
    if (account.toUtf8().isEmpty() || password.toUtf8().isEmpty()) {
        setError(QStringLiteral("用户名/密码不能为空"));
        return;
    }
    AccountData* data = AccountData::instance();
    data->reset();

    const std::string digest = bg::CD && bg::CD->crypto
                                   ? bg::CD->crypto->digest(password.toUtf8().toStdString())
                                   : std::string();
    if (digest.empty()) {
        BG_LOGE("no digest service: the password login is not sent");
        return;
    }
    const QString digestText = QString::fromStdString(digest);
    data->setLogin(account, digestText, m_ui->checkBox_autologin->isChecked());
    slot_accountPwdLogin(account, digestText);
}

void LoginDialog::slot_accountPwdLogin(QString account, QString password)
{
    UserLogin::start(this, "slot_loginCallBack", AccountData::productType(), account, password);
}

void LoginDialog::slot_loginCallBack(QString json_result, QString errMsg)
{
    Q_UNUSED(json_result)
    if (errMsg.isEmpty()) {
        setError(QString());
        emit sig_login(true);
        close();
        m_ui->widget_wechat->setValid(false);
        return;
    }
    switch (LoginRequest::failureOf(json_result)) {
    case LoginRequest::Failure::Refused:
        // The service turned this account or password down: it is not tried again at the
        // next start.
        AccountData::instance()->setLogin(QString(), QString(), false);
        setError(errMsg);
        break;
    case LoginRequest::Failure::Network:
        // No answer says nothing about the login: it stays remembered for the next start.
        BG_LOGI("login: the service was not reached; the remembered login is kept");
        setError(QStringLiteral("网络连接失败，请检查网络后重试（自动登录设置已保留）"));
        break;
    case LoginRequest::Failure::Other:
        setError(errMsg);
        break;
    }
}

void LoginDialog::on_toolButton_qrcodelogin_clicked()
{
    showWechatPage();
}

void LoginDialog::slot_wechatRefresh()
{
    showWechatPage();
}

void LoginDialog::showWechatPage()
{
    m_ui->stackedWidget->setCurrentWidget(m_ui->page_wechatlogin);
    setError(QString());
    if (g_wechatSession == 0) {
        g_wechatSession = 1;
        requestWechatCode();
        return;
    }
    const int token = ++g_wechatSession;
    QTimer::singleShot(1000, this, [this, token] {
        if (token != g_wechatSession) {
            BG_LOGD("------------ canceled,  token=%d, session=%d", token, g_wechatSession);
            return;
        }
        if (m_ui->stackedWidget->currentWidget() == m_ui->page_wechatlogin)
            requestWechatCode();
    });
}

void LoginDialog::requestWechatCode()
{
    GetWechatQRCode::start(this, "slot_wechatQRCodeCallBack", AccountData::productType());
}

void LoginDialog::slot_wechatQRCodeCallBack(QString json_result, QString errMsg)
{
    Json::Value result;
    if (!errMsg.isEmpty() || !parseObject(json_result, &result))
        return;
    QRWidget* widget = m_ui->widget_wechat;
    widget->setImage(stringMember(result, "img_path"));
    widget->setValid(true);
    const QString poll = stringMember(result, "wechat_net");
    if (!poll.isEmpty())
        CheckMgr::instance()->start(poll);
}

void LoginDialog::slot_wechatQRState(int state, QString wechatCode)
{
    BG_LOGD("%s", stateText(state));
    switch (state) {
    case WechatQRLoginCheck::Confirmed:
        WechatLoginByCode::start(this, "slot_loginCallBack", AccountData::productType(),
                                 wechatCode);
        break;
    case WechatQRLoginCheck::Cancelled:
    case WechatQRLoginCheck::Expired:
    case WechatQRLoginCheck::Failed:
        m_ui->widget_wechat->setValid(false);
        break;
    default:
        break;
    }
}

void LoginDialog::slot_QRcodeCallBack(QString json_result, QString errMsg)
{
    Json::Value result;
    if (!errMsg.isEmpty() || !parseObject(json_result, &result)) {
        BG_LOGD("phone-scan room data unusable");
        return;
    }
    const QString roomId = stringMember(result, "room_id");
    const QString imagePath = stringMember(result, "img_path");
    const QString roomPassword = stringMember(result, "room_pwd");
    if (bg::CD && bg::CD->values) {
        bg::CD->values->set("chatHost", bg::Value(stringMember(result, "chatHost").toStdString()));
        bg::CD->values->set("chatHostWSS",
                            bg::Value(stringMember(result, "chatHostWSS").toStdString()));
    }
    if (!joinChatRoom(roomId, roomPassword))
        return;
    BG_LOGD("%s", imagePath.toUtf8().constData());
    m_ui->toolButton_QR->setIcon(QIcon(QPixmap(imagePath)));
}

bool LoginDialog::joinChatRoom(const QString& roomId, const QString& password)
{
    m_chatRoom.reset();
    m_chatRoom = std::make_unique<cr::ChatRoom>(this);
    std::string token;
    std::string error;
    const std::string room = roomId.toStdString();
    if (!m_chatRoom->joinRoom(room, kChatUserId, password.toStdString(), token, error)) {
        BG_LOGD("%s", error.c_str());
        setError(QStringLiteral("joinRoom: %1").arg(QString::fromStdString(error)));
        // A room we could not join has nothing to follow.
        m_chatRoom.reset();
        return false;
    }
    m_chatRoom->connect(room, token, kChatUserId, kChatHandle, true);
    return true;
}

void LoginDialog::messageReceived(const QString& text)
{
    BG_LOGD("chat message of %d characters", text.size());
    Json::Value message;
    if (!parseObject(text, &message))
        return;
    // The union id is a login by itself: it is not written to the log (nor tokens, codes).
    BG_LOGE("login chat recv: %s", cr::MsgProcess::loggableText(text.toStdString()).c_str());
    const Json::Value& unionId = message["unionid"];
    if (!unionId.isString())
        return;
    UnionIdLogin::start(this, "slot_loginCallBack", AccountData::productType(),
                        QString::fromStdString(unionId.asString()));
}

void LoginDialog::connectionLost(bool lost)
{
    Q_UNUSED(lost)
    BG_LOGD("need refresh ..");
}

void LoginDialog::on_toolButton_userlogin_clicked()
{
    m_chatRoom.reset();
    m_ui->stackedWidget->setCurrentWidget(m_ui->page_userlogin);
    setError(QString());
}

void LoginDialog::on_toolButton_pwdlogin_clicked()
{
    m_ui->stackedWidget->setCurrentWidget(m_ui->page_userlogin);
    setError(QString());
}

void LoginDialog::slot_linkOpen(QString url)
{
    if (!AccountData::openWebPage(url))
        BG_LOGE("link not opened: %s", url.toUtf8().constData());
}

void LoginDialog::closeEvent(QCloseEvent* event)
{
    m_chatRoom.reset();
    QDialog::closeEvent(event);
}

void LoginDialog::reject()
{
    m_chatRoom.reset();
    QDialog::reject();
}
