#pragma once

#include <QPixmap>
#include <QWidget>

namespace Ui {
class QRWidget;
}

// Shows a login QR code. Once the code is no longer valid a veil covers it with a refresh
// button; clicking the button asks the owner for a new code.
class QRWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QRWidget(QWidget* parent = nullptr);
    ~QRWidget() override;

    void setImage(const QString& path);
    void setValid(bool valid);
    bool isValid() const;
    // The code's image as loaded by setImage(); null when none was loaded or it failed.
    QPixmap pixmap() const;

public slots:
    void slot_refresh();

signals:
    void sig_refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The refresh button and its note are offered exactly while the code is not valid.
    void updateRefreshControls();

    Ui::QRWidget* m_ui;
    QPixmap m_pixmap;
    bool m_valid = false;
};
