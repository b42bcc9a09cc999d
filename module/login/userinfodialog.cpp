#include "userinfodialog.h"
#include "ui_userinfodialog.h"

#include <QLayout>

#include <json/json.h>

#include <bg/bridge.h>
#include <bg/log.h>

#include "accountdata.h"
#include "adform.h"
#include "ownframe.h"
#include "skinmgr.h"
#include "userheaderform.h"

namespace {
constexpr int kWidth = 488;
constexpr int kHeight = 296;
constexpr int kHeightWithAd = 350;

QSize scaledSize(int width, int height)
{
    const double scale = dpiScale();
    return QSize(static_cast<int>(width * scale), static_cast<int>(height * scale));
}
} // namespace

UserInfoDialog::UserInfoDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::UserInfoDialog)
{
    m_ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("账号信息"));
    setFixedSize(scaledSize(kWidth, kHeight));

    Json::Value options(Json::objectValue);
    options["titleHeight"] = 32 * dpiScale();
    options["titleText"] = "账号信息";
    // The form has no close button of its own; without this one only Escape closes it.
    options["showClose"] = true;
    frameOwnWindow(this, options, "this is user handle");

    SkinMgr::instance()->setStyle(Skin_UserInfoDialog, this);
    m_ui->widget_ad->hide();
    layout()->setContentsMargins(0, 0, 0, 0);
}

UserInfoDialog::~UserInfoDialog()
{
    delete m_ui;
}

void UserInfoDialog::refreshUserInfo()
{
    AccountData* data = AccountData::instance();
    m_ui->label_username->setText(data->displayName());
    m_ui->label_userid->setText(QString::number(data->userId()));
    m_ui->widget_header->setUrl(data->avatar());
}

void UserInfoDialog::refreshAd()
{
    if (m_ui->widget_ad->load()) {
        m_ui->widget_ad->showAd();
        m_ui->widget_ad->show();
        setFixedSize(scaledSize(kWidth, kHeightWithAd));
    } else {
        // Back to the plain size, so an entry that went away leaves no empty band.
        m_ui->widget_ad->hide();
        setFixedSize(scaledSize(kWidth, kHeight));
    }
}

void UserInfoDialog::signOut()
{
    AccountData::instance()->reset();
    emit sig_login(false);
    close();
}

void UserInfoDialog::on_toolButton_usercenter_clicked()
{
    AccountData::instance()->openUserPage(AccountData::UserPage::UserCenter);
}

void UserInfoDialog::on_toolButton_changepwd_clicked()
{
    const QString address =
        bg::CD && bg::CD->values
            ? QString::fromStdString(bg::CD->values->get("changePasswordUrl").toStdString())
            : QString();
    if (address.isEmpty()) {
        BG_LOGE("no changePasswordUrl: nothing to open");
        return;
    }
    AccountData::openWebPage(address);
}

void UserInfoDialog::on_toolButton_loginout_clicked()
{
    signOut();
}
