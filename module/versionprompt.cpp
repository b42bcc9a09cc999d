#include "versionprompt.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <bg/bridge.h>

#include "netmgr.h"
#include "updatecheckdialog.h"

VersionPrompt* VersionPrompt::instance()
{
    static VersionPrompt* const prompt = new VersionPrompt;
    return prompt;
}

VersionPrompt::Answer VersionPrompt::decide(const QString& running, const QString& newest, bool net,
                                            bool ignoreTicked)
{
    if (!(running < newest))
        return Answer::Message;
    if (net && ignoreTicked)
        return Answer::Nothing;
    return Answer::Notice;
}

QString VersionPrompt::messageText(const QString& running, const QString& site)
{
    return QStringLiteral("当前版本 %1\n请上官网查看最新版本 ").arg(running) + site;
}

void VersionPrompt::prompt(bool net, QWidget* parent)
{
    if (!bg::CD || !bg::CD->values || !bg::CD->app)
        return;
    const QString newest =
        QString::fromStdString(bg::CD->values->get("app_current_version").toStdString());
    const QString running = QString::fromStdString(bg::CD->app->version());

    // The notice is only asked when it matters; it is created on first use.
    const bool ignore = net && running < newest && UpdateCheckDialog::instance()->ignoreTicked();
    switch (decide(running, newest, net, ignore)) {
    case Answer::Message:
        showMessage(parent, running);
        break;
    case Answer::Notice:
        UpdateCheckDialog::instance()->fillAndShow();
        break;
    case Answer::Nothing:
        break;
    }
}

void VersionPrompt::showMessage(QWidget* parent, const QString& running)
{
    const QString site = QString::fromStdString(bg::CD->app->site());
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), messageText(running, site),
                    QMessageBox::NoButton, parent);
    QPushButton* visit = box.addButton(QStringLiteral("去官网看看"), QMessageBox::AcceptRole);
    QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::RejectRole);
    box.setDefaultButton(visit);
    box.setEscapeButton(ok);
    box.exec();
    if (box.clickedButton() != visit || site.isEmpty())
        return;
    // The site setting is a host name; an address with its own scheme is taken as it is.
    const QUrl url = site.contains(QLatin1String("://"))
                         ? QUrl(site, QUrl::StrictMode)
                         : QUrl(QStringLiteral("https://") + site, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        QDesktopServices::openUrl(url);
}

void VersionPrompt::startCheck(QObject* receiver, const char* slot)
{
    NetMgr::instance()->startVersionCheck(receiver, slot);
}
