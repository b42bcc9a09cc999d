#pragma once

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

public slots:
    void slot_refresh();

signals:
    void sig_refresh();

private:
    Ui::QRWidget* m_ui;
    bool m_valid = false;
};
