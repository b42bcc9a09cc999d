#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace Ui {
class TreeWidgetItemWidget;
}

// The widget that draws one row of the phrase tree: a category (expand button and title) or a
// phrase (send button, title, edit button). It keeps the full title; the label shows it
// elided to the row's room.
class TreeWidgetItemWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TreeWidgetItemWidget)
public:
    enum Kind { Category = 1, Phrase = 2 };

    explicit TreeWidgetItemWidget(int kind, QWidget* parent = nullptr);
    ~TreeWidgetItemWidget() override;

    int kind() const { return m_kind; }
    QString title() const { return m_title; }
    // The text the row shows (the title, elided when it is too wide).
    QString shownTitle() const;
    void setTitle(QString title);
    // Marks the characters [start, start + length) of the title as the search's match (as far
    // as the shown, possibly elided, title has them). A negative start clears the mark.
    void setTitleMatch(int start, int length);
    // A match inside the phrase's content: the title's tooltip shows it in its context.
    // An empty text clears it.
    void setContentMatch(const QString& content, int start, int length);
    // The marked part of the shown title; empty when there is none.
    QString matchedText() const;

    void highlight();
    void unhighlight();
    bool isHighlighted() const { return m_highlighted; }
    bool isSelected() const { return m_selected; }
    // A row the panel made current: it keeps its highlight when the mouse leaves it.
    void setSelected(bool selected) { m_selected = selected; }

    void setExpandEnabled(bool enabled);
    void setExpandChecked(bool checked);
    bool isExpandEnabled() const;
    bool isExpandChecked() const;

signals:
    void sigSendSpeech();
    void sigEditSpeech();
    void sigExpand(bool on);

public slots:
    void on_pushButton_expand_icon_clicked(bool checked);

protected:
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showKindRows();
    QLabel* titleLabel() const;
    void showTitle();
    // Replaces one background rule of the widget's own sheet by the other (or appends it).
    void setPanelRule(bool highlighted);

    Ui::TreeWidgetItemWidget* m_ui;
    int m_kind;
    QString m_title;
    QString m_shown; // the title as it fits the row
    int m_matchStart = -1;
    int m_matchLength = 0;
    bool m_selected = false;
    bool m_highlighted = false;
};
