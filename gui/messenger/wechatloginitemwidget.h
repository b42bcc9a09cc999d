#pragma once

#include <QWidget>

namespace Ui {
class WeChatLoginItemWidget;
}

// One row of the login records: the account's avatar, its name and a small close button that
// asks to forget the account.
class WeChatLoginItemWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(WeChatLoginItemWidget)
public:
    explicit WeChatLoginItemWidget(QWidget* parent = nullptr);
    ~WeChatLoginItemWidget() override;

    // Shows the picture file scaled into the avatar label, aspect kept.
    void setAvatar(QString file);
    // Shows the name, elided at the right to 150 pixels.
    void setName(QString name);
    void hideClose();

signals:
    void sigCloseRecord();

private:
    Ui::WeChatLoginItemWidget* m_ui;
};
