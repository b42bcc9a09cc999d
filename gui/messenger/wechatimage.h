#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QListWidgetItem;

namespace Ui {
class WeChatImage;
}

// One entry of the account column: the account's avatar, its name, a small close button and
// the red unread dot on the avatar's top-right corner.
class WeChatImage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(WeChatImage)
public:
    explicit WeChatImage(QWidget* parent = nullptr);
    ~WeChatImage() override;

    // Shows the picture file `path` scaled into the avatar (aspect kept, not cropped); a
    // missing or unreadable file shows nothing.
    void setAvatar(QString path);
    // Shows the name, elided at the right when it is wider than the name label.
    void setUserName(QString name);
    // The whole name, as given (the label may show it elided).
    QString userName() const { return m_name; }
    // The user's remark for the account, shown instead of the name (which then goes to the
    // tooltip); empty for none.
    void setRemark(QString remark);
    QString remark() const { return m_remark; }
    // What the entry shows: the remark when there is one, else the name.
    QString displayName() const;
    void showHint();
    void hideHint();
    bool hintShown() const { return m_hint; }

    // Written by the main window: the account's folder name (empty until known), the list
    // item that carries this entry and the messenger process it stands for.
    QString wechatId;
    QListWidgetItem* item = nullptr;
    quint32 pid = 0;

signals:
    void sigClose();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Creates the unread dot on first use.
    QLabel* hintLabel();
    // Puts the dot's centre on the avatar's top-right corner.
    void placeHint();
    // Shows the name, elided to the name label's current width.
    void showName();

    Ui::WeChatImage* m_ui;
    QPointer<QLabel> m_hintLabel;
    bool m_hint = false;
    QString m_name;
    QString m_remark;
};
