#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace Ui {
class AdForm;
}

// One advertisement entry as the app configuration ("configs" of the version check)
// carries it under "ad".
struct AdEntry
{
    QString name;
    QString url;
    QString describle;
    QString logoBase64;
    QColor backColor;

    // Checks and takes the entry from the configuration text. On failure `error` gets the
    // reason and `entry` is left as it was.
    static bool parse(const std::string& configs, AdEntry* entry, QString* error);
    // The logo picture: the base64 text behind the first "," (the part after a data-URL
    // prefix), decoded. Null when there is no comma or the bytes are no image.
    static QPixmap logo(const QString& logoBase64);
};

// The advertisement entry in the account window: logo, name, description and a link.
class AdForm : public QWidget
{
    Q_OBJECT
public:
    explicit AdForm(QWidget* parent = nullptr);
    ~AdForm() override;

    // Reads the named value "AppConfigsSignal". On failure the entry is not valid and the
    // reason is written to standard output.
    bool load();
    // Puts the loaded entry into the labels.
    void showAd();
    bool hasAd() const { return m_valid; }
    QString lastError() const { return m_error; }
    const AdEntry& entry() const { return m_entry; }

public slots:
    void slot_openUrl(QString url);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::AdForm* m_ui;
    AdEntry m_entry;
    bool m_valid = false;
    QString m_error;
};
