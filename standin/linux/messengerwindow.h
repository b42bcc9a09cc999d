#pragma once

#include <QWidget>

class ChatInput;

// The stand-in's main window: the account's name, a chat input, and the red unread badge
// centred on (40, 80) while unread is on. Closing it ends the stand-in.
class MessengerWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Width = 850;
    static constexpr int Height = 600;
    static constexpr int BadgeX = 40;
    static constexpr int BadgeY = 80;
    static constexpr QRgb BadgeColour = 0xFFFA5151;

    explicit MessengerWindow(const QString& accountName);

    ChatInput* chatInput() const { return m_input; }
    void setUnread(bool unread);
    bool unread() const { return m_unread; }

signals:
    void closeRequested();
    // A press of a mouse button at a point of the window (not of the chat input).
    void pressed(const QPoint& at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_name;
    ChatInput* m_input = nullptr;
    bool m_unread = false;
};
