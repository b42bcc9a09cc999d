#pragma once

#include <QSize>
#include <QWidget>

namespace Ui {
class WeChatContentWidget;
}

// One instance page of the center area: the messenger's window is reparented into the host
// widget. In the login layout (mode 1) the host has the login window's fixed size and sits
// centred in a 1 px frame between four spacers; in the main layout (mode 2) it fills the page.
class WeChatContentWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(WeChatContentWidget)
public:
    enum Mode { NoMode = 0, LoginMode = 1, MainMode = 2 };

    explicit WeChatContentWidget(QWidget* parent = nullptr);
    ~WeChatContentWidget() override;

    // Mode 1 shows the spacers around the frame, any other mode hides them.
    void setMode(int mode);
    int mode() const { return m_mode; }
    // Resizes the page; mode 1 fixes the host at the login window's size, any other mode
    // gives the host the whole size.
    void fitTo(const QSize& size);
    // The size last given in a mode other than 1.
    QSize lastSize() const { return m_size; }

    // The widget the foreign window is placed into, and its size.
    QWidget* host() const;
    QSize hostSize() const;

private:
    Ui::WeChatContentWidget* m_ui;
    int m_mode = NoMode;
    QSize m_size;
};
