#include "messengerwindow.h"

#include "chatinput.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

MessengerWindow::MessengerWindow(const QString& accountName)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_name(accountName)
{
    setWindowTitle(QStringLiteral("微信"));
    m_input = new ChatInput(this);
    resize(Width, Height);
    // Whatever click gives the window the keyboard, typing goes to the chat input, as in the
    // messenger.
    m_input->setFocus();
}

void MessengerWindow::setUnread(bool unread)
{
    if (unread == m_unread)
        return;
    m_unread = unread;
    update();
}

void MessengerWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xF5, 0xF5, 0xF5));
    painter.setPen(Qt::black);
    painter.drawText(80, 36, m_name + QStringLiteral(" (stand-in)"));
    if (m_unread)
        painter.fillRect(QRect(BadgeX - 10, BadgeY - 10, 20, 20), QColor::fromRgb(BadgeColour));
}

void MessengerWindow::resizeEvent(QResizeEvent*)
{
    // The input keeps to the bottom right as the program resizes the window to its page.
    m_input->setGeometry(300, qMax(0, height() - 140), qMax(0, width() - 320), 120);
}

void MessengerWindow::showEvent(QShowEvent*)
{
    m_input->setFocus();
}

void MessengerWindow::mousePressEvent(QMouseEvent* event)
{
    emit pressed(event->pos());
    QWidget::mousePressEvent(event);
}

void MessengerWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    emit closeRequested();
}
