#pragma once

#include <QWidget>

namespace Ui {
class AboutWidget;
}

// The About window: the product's logo, name and version and the vendor's copyright lines
// with the link to its user agreement. Framed by the service module.
class AboutWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(AboutWidget)
public:
    explicit AboutWidget(QWidget* parent = nullptr);
    ~AboutWidget() override;

    // The Chinese copyright line followed by the underlined agreement link (rich text; the
    // link is left out when no web address is configured).
    static QString chineseNotice(const QString& copyright, const QString& agreementUrl);

private:
    Ui::AboutWidget* m_ui;
};
