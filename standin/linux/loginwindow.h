#pragma once

#include <QWidget>

class QPushButton;

// The stand-in's login window: the title "微信" and a "登录" button. Closing it ends the
// stand-in.
class LoginWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Width = 280;
    static constexpr int Height = 400;

    LoginWindow();

signals:
    void loginRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* m_button = nullptr;
};
