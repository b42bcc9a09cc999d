#include "centerwidget.h"

#include "ui_centerwidget.h"

#include "gui/skin/skinmgr.h"

CenterWidget::CenterWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::CenterWidget)
{
    m_ui->setupUi(this);
    SkinMgr::instance()->setStyle(Skin_CenterWidget, this);
}

CenterWidget::~CenterWidget()
{
    delete m_ui;
}

void CenterWidget::addPage(QWidget* widget)
{
    if (!widget)
        return;
    m_ui->stackedWidget->addWidget(widget);
    m_ui->stackedWidget->setCurrentIndex(m_ui->stackedWidget->count() - 1);
}

void CenterWidget::resetPages()
{
    QStackedWidget* stack = m_ui->stackedWidget;
    stack->setCurrentIndex(0);
    while (stack->count() > 1)
        stack->removeWidget(stack->widget(stack->count() - 1));
}

void CenterWidget::insertPage(int index, QWidget* widget)
{
    if (widget)
        m_ui->stackedWidget->insertWidget(index, widget);
}

void CenterWidget::removePage(int index)
{
    if (QWidget* page = m_ui->stackedWidget->widget(index))
        m_ui->stackedWidget->removeWidget(page);
}

void CenterWidget::setCurrentPage(int index)
{
    m_ui->stackedWidget->setCurrentIndex(index);
}

int CenterWidget::currentPageIndex() const
{
    return m_ui->stackedWidget->currentIndex();
}

QWidget* CenterWidget::currentPage() const
{
    return m_ui->stackedWidget->currentWidget();
}

int CenterWidget::pageCount() const
{
    return m_ui->stackedWidget->count();
}

QSize CenterWidget::pageAreaSize() const
{
    return m_ui->stackedWidget->size();
}

void CenterWidget::on_pushButton_login_clicked()
{
    emit sigShowLogin();
}
