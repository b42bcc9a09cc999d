#include "wecharimagelistwidget.h"
#include "ui_wecharimagelistwidget.h"

#include <QListWidgetItem>

#include "gui/skin/skinmgr.h"
#include "gui/messenger/wechatimage.h"

WeCharImageListWidget::WeCharImageListWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::WeCharImageListWidget)
{
    m_ui->setupUi(this);
    SkinMgr::instance()->setStyle(Skin_WeChatImageListWidget, this);
}

WeCharImageListWidget::~WeCharImageListWidget()
{
    delete m_ui;
}

QColor WeCharImageListWidget::currentColor()
{
    return QColor(0xD6, 0xD6, 0xD6);
}

QColor WeCharImageListWidget::normalColor()
{
    return QColor(0xE7, 0xE7, 0xE7);
}

void WeCharImageListWidget::addItem(QListWidgetItem* item, QWidget* widget)
{
    if (!item)
        return;
    m_ui->listWidget_image_list->addItem(item);
    m_ui->listWidget_image_list->setCurrentItem(item);
    m_ui->listWidget_image_list->setItemWidget(item, widget);
}

void WeCharImageListWidget::clear()
{
    m_ui->listWidget_image_list->clear();
}

quint32 WeCharImageListWidget::currentInstance() const
{
    const WeChatImage* entry = widgetAt(currentRow());
    return entry ? entry->pid : 0;
}

int WeCharImageListWidget::count() const
{
    return m_ui->listWidget_image_list->count();
}

int WeCharImageListWidget::currentRow() const
{
    return m_ui->listWidget_image_list->currentRow();
}

int WeCharImageListWidget::indexOfInstance(quint32 pid) const
{
    for (int row = 0; row < count(); ++row) {
        const WeChatImage* entry = widgetAt(row);
        if (entry && entry->pid == pid)
            return row;
    }
    return -1;
}

WeChatImage* WeCharImageListWidget::widgetAt(int row) const
{
    QListWidgetItem* item = itemAt(row);
    if (!item)
        return nullptr;
    return qobject_cast<WeChatImage*>(m_ui->listWidget_image_list->itemWidget(item));
}

QListWidgetItem* WeCharImageListWidget::itemAt(int row) const
{
    return m_ui->listWidget_image_list->item(row);
}

void WeCharImageListWidget::setCurrent(int row)
{
    if (row < 0 || row >= count())
        return;
    m_ui->listWidget_image_list->setCurrentRow(row);
    itemAt(row)->setBackground(currentColor());
}

void WeCharImageListWidget::select(QListWidgetItem* item)
{
    if (!item)
        return;
    item->setBackground(currentColor());
    m_ui->listWidget_image_list->setCurrentItem(item);
}

void WeCharImageListWidget::paintNormal(int row)
{
    if (QListWidgetItem* item = itemAt(row))
        item->setBackground(normalColor());
}

void WeCharImageListWidget::removeRow(int row)
{
    // takeItem() leaves the item widget behind; deleting the item removes it with it.
    delete m_ui->listWidget_image_list->takeItem(row);
}

void WeCharImageListWidget::on_listWidget_image_list_itemClicked(QListWidgetItem* item)
{
    select(item);
    emit sigItemClicked();
}

void WeCharImageListWidget::on_pushButton_add_clicked()
{
    emit sigShowLogin();
}
