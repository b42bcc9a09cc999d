#include "loginwindow.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPushButton>

LoginWindow::LoginWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("微信"));
    resize(Width, Height);
    m_button = new QPushButton(QStringLiteral("登录"), this);
    m_button->setObjectName(QStringLiteral("loginButton"));
    m_button->setGeometry(40, 300, Width - 80, 40);
    // Not from inside the button's own signal: the button goes with its window.
    connect(m_button, &QPushButton::clicked, this, &LoginWindow::loginRequested,
            Qt::QueuedConnection);
}

void LoginWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(20, 36, QStringLiteral("微信 (stand-in)"));
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    emit closeRequested();
}
