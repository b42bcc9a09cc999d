#include "aboutwidget.h"
#include "ui_aboutwidget.h"

#include <QUrl>

#include "base/config/appsettings.h"
#include "gui/dialogs/framerequest.h"
#include "gui/skin/skinmgr.h"

AboutWidget::AboutWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::AboutWidget)
{
    m_ui->setupUi(this);
    openServiceDialogFrame(this, "关于我们");

    SkinMgr::instance()->setStyle(Skin_AboutWidget, this);

    m_ui->label_about_author_hint_en->setText(AppSettings::copyrightEn());
    m_ui->label_about_author_hint_cn->setText(
        chineseNotice(AppSettings::copyrightCn(), AppSettings::userAgreementUrl()));
    m_ui->label_about_author_hint_cn->setOpenExternalLinks(true);
}

AboutWidget::~AboutWidget()
{
    delete m_ui;
}

QString AboutWidget::chineseNotice(const QString& copyright, const QString& agreementUrl)
{
    QString text = copyright.toHtmlEscaped();
    const QUrl url(agreementUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
        text +=
            QStringLiteral(" <a href=\"%1\" style=\"color:#666666; text-decoration:underline;\">"
                           "《用户协议》</a>")
                .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped());
    }
    return text;
}
