#pragma once

#include <QWidget>

class QListWidgetItem;
class WeChatImage;

namespace Ui {
class WeCharImageListWidget;
}

// The account column: one entry per running messenger instance and the add button. The
// current entry is shown by its item's background alone; the list's own selection and focus
// are not used. Rows are 0-based.
class WeCharImageListWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(WeCharImageListWidget)
public:
    explicit WeCharImageListWidget(QWidget* parent = nullptr);
    ~WeCharImageListWidget() override;

    // Appends the item, makes it current and sets `widget` as its item widget.
    void addItem(QListWidgetItem* item, QWidget* widget);
    void clear();
    // The process id of the current row's entry; 0 when there is none.
    quint32 currentInstance() const;
    int count() const;
    int currentRow() const;
    // The row of the first entry standing for `pid`; -1 when none.
    int indexOfInstance(quint32 pid) const;
    // The entry of `row`; null when there is none.
    WeChatImage* widgetAt(int row) const;
    QListWidgetItem* itemAt(int row) const;
    // Makes `row` current and paints it; nothing when the row does not exist.
    void setCurrent(int row);
    void select(QListWidgetItem* item);
    // Paints `row` as one that is not current; nothing when the row does not exist.
    void paintNormal(int row);
    // Takes the row out and deletes its item and entry.
    void removeRow(int row);

    // The background of the current entry and of every other one.
    static QColor currentColor();
    static QColor normalColor();

signals:
    void sigItemClicked();
    void sigShowLogin();

private slots:
    void on_listWidget_image_list_itemClicked(QListWidgetItem* item);
    void on_pushButton_add_clicked();

private:
    Ui::WeCharImageListWidget* m_ui;
};
