#include "aboutwidget.h"
#include "ui_aboutwidget.h"

#include <QUrl>

#include <json/json.h>

#include "config/appsettings.h"
#include "dialogs/framerequest.h"
#include "dialogs/skinmgr.h"

AboutWidget::AboutWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::AboutWidget)
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_ShowModal);
    const double scale = dpiScale();
    setFixedSize(static_cast<int>(494 * scale), static_cast<int>(370 * scale));

    Json::Value options(Json::objectValue);
    // Whole pixels: the title bar reads its height as an integer.
    options["titleHeight"] = static_cast<int>(38 * scale);
    options["titleText"] = "关于我们";
    options["titleBorderColor"] = "#B2E2FF";
    options["titleColor"] = "#009FFF";
    requestFrame(this, options);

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
