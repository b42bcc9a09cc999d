#include "updatecheckdialog.h"
#include "ui_updatecheckdialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QUrl>

#include <json/json.h>

#include <bg/bridge.h>
#include <bg/log.h>

#include "ownframe.h"
#include "skinmgr.h"

namespace {

QString namedText(const char* key)
{
    if (!bg::CD || !bg::CD->values)
        return QString();
    return QString::fromStdString(bg::CD->values->get(key).toStdString());
}

// Only web addresses go to the browser: an address from the service that names a local
// file or another handler would otherwise start whatever program is registered for it.
bool openInBrowser(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace

UpdateCheckDialog* UpdateCheckDialog::instance()
{
    static UpdateCheckDialog* const dialog = new UpdateCheckDialog;
    return dialog;
}

UpdateCheckDialog::UpdateCheckDialog()
    : m_ui(new Ui::UpdateCheckDialog)
{
    m_ui->setupUi(this);
    const double scale = dpiScale();
    setFixedSize(static_cast<int>(430 * scale), static_cast<int>(460 * scale));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    Json::Value options(Json::objectValue);
    options["titleHeight"] = 80;
    options["showTitleBar"] = false;
    Json::Value buttons(Json::arrayValue);
    buttons.append(
        QString::asprintf("%p", static_cast<void*>(m_ui->toolButton_updateclose)).toStdString());
    options["btns"] = buttons;
    frameOwnWindow(this, options, "this is update widget handle");

    SkinMgr::instance()->setStyle(Skin_UpdateCheckDialog, this);
    m_ui->checkBox_updateIgnore->setChecked(storedIgnore() == QLatin1String("1"));
}

UpdateCheckDialog::~UpdateCheckDialog()
{
    delete m_ui;
}

QString UpdateCheckDialog::storedIgnore()
{
    if (!bg::CD || !bg::CD->store)
        return QStringLiteral("0");
    std::string value;
    if (!bg::CD->store->read("updateIgnore", &value)) {
        value = "0";
        bg::CD->store->write("updateIgnore", value);
        bg::CD->store->commit();
    }
    return QString::fromStdString(value);
}

bool UpdateCheckDialog::ignoreTicked() const
{
    return m_ui->checkBox_updateIgnore->isChecked();
}

QString UpdateCheckDialog::infoText(const QString& appName, const QString& newest,
                                    const QString& time, const QString& downloadUrl,
                                    const QString& brief)
{
    // One arg() per line, so that a value holding "%1" is never filled again.
    return QStringLiteral("产品名： %1\n").arg(appName) +
           QStringLiteral("新版本： %1\n").arg(newest) +
           QStringLiteral("发布日期：%1\n").arg(time) +
           QStringLiteral("下载地址：%1\n").arg(downloadUrl) +
           QStringLiteral("更新说明：\n%1\n").arg(brief);
}

void UpdateCheckDialog::fillAndShow()
{
    const QString appName =
        bg::CD && bg::CD->app ? QString::fromStdString(bg::CD->app->appName()) : QString();
    m_downloadUrl = namedText("app_download_url");
    m_ui->pt_info->setPlainText(infoText(appName, namedText("app_current_version"),
                                         namedText("app_update_time"), m_downloadUrl,
                                         namedText("app_update_brief")));
    m_compulsory = bg::CD && bg::CD->values && bg::CD->values->get("app_force_update").toInt() == 1;
    show();
}

void UpdateCheckDialog::on_pb_update_clicked()
{
    if (!openInBrowser(m_downloadUrl))
        showCopyDialog();
}

void UpdateCheckDialog::showCopyDialog()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("UpdateCopyDialog"));
    dialog.setOption(QInputDialog::NoButtons, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(QStringLiteral("启动默认浏览器失败"));
    dialog.setLabelText(QStringLiteral("复制以下地址到浏览器中打开:"));
    dialog.setTextValue(m_downloadUrl);
    // The dialog sizes itself to its layout when shown; let the fixed size stand instead.
    dialog.minimumSizeHint();
    if (QLayout* layout = dialog.layout())
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    dialog.setFixedSize(400, 120);
    dialog.exec();
}

void UpdateCheckDialog::on_toolButton_updateclose_clicked()
{
    close();
}

void UpdateCheckDialog::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    if (m_compulsory && event->isAccepted()) {
        BG_LOGE("compulsory update declined: leaving");
        QCoreApplication::exit(0);
    }
}

void UpdateCheckDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void UpdateCheckDialog::on_checkBox_updateIgnore_clicked(bool checked)
{
    if (!bg::CD || !bg::CD->store)
        return;
    bg::CD->store->write("updateIgnore", checked ? "1" : "0");
    bg::CD->store->commit();
}
