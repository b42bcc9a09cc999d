#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class CustomContextMenuWidget;
}

// One entry of the phrase panel's right-click menu: an icon and a text, both chosen by the
// entry's kind, with its own hover look.
class CustomContextMenuWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CustomContextMenuWidget)
public:
    enum Kind { AddSpeechType = 0, AddSpeech, MoveUp, MoveDown, Rename, Remove, Clear, KindCount };

    explicit CustomContextMenuWidget(QWidget* parent = nullptr);
    ~CustomContextMenuWidget() override;

    void setKind(int kind);
    int kind() const { return m_kind; }
    QString text() const;
    // The icon label's object name, which picks its image in the sheet.
    QString iconName() const { return m_iconName; }
    bool isHovered() const { return m_hovered; }

protected:
    void changeEvent(QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    Ui::CustomContextMenuWidget* m_ui;
    int m_kind = -1;
    QString m_iconName;
    bool m_hovered = false;
};
