#pragma once

#include <QSize>
#include <QWidget>

namespace Ui {
class CenterWidget;
}

// The middle of the main window: a stack whose page 0 is the start page and whose page
// i + 1 hosts the messenger instance of row i of the account list. Pages taken out of the
// stack are never deleted here: their owner keeps them.
class CenterWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CenterWidget)
public:
    explicit CenterWidget(QWidget* parent = nullptr);
    ~CenterWidget() override;

    // Appends a page and makes the last page current.
    void addPage(QWidget* widget);
    // Makes the start page current and takes every other page out of the stack.
    void resetPages();
    void insertPage(int index, QWidget* widget);
    // Takes the page at `index` out of the stack without deleting it.
    void removePage(int index);
    void setCurrentPage(int index);
    int currentPageIndex() const;
    QWidget* currentPage() const;
    int pageCount() const;
    // The size of the area the pages are shown in.
    QSize pageAreaSize() const;

signals:
    void sigShowLogin();

private slots:
    void on_pushButton_login_clicked();

private:
    Ui::CenterWidget* m_ui;
};
