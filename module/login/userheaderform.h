#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The signed-in account's avatar. A web address is downloaded on the global thread pool
// into a fixed file in the temporary folder; a local path is loaded at once. Without an
// image the default head is drawn.
class UserHeaderForm : public QWidget
{
    Q_OBJECT
public:
    explicit UserHeaderForm(QWidget* parent = nullptr);

    void setUrl(const QString& url);
    QString url() const { return m_url; }
    // The loaded avatar; null while the default head is shown.
    QImage image() const { return m_image; }

    // The file every download is written to (overwritten by the next one).
    static QString downloadPath();

public slots:
    void slot_imageCallBack(QString imagePath);

signals:
    // A downloaded avatar was taken (or failed to load) and the form repainted.
    void sig_imageUpdated();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Drops the answer of a download that a later setUrl() has overtaken, so a slow
    // download can never bring back the avatar of an account that is no longer shown.
    void downloadFinished(int generation, QString imagePath);

    QString m_url;
    QImage m_image;
    QImage m_defaultImage;
    int m_generation = 0;
};
