#include "wechatloginitemwidget.h"
#include "ui_wechatloginitemwidget.h"

#include <QFontMetrics>
#include <QPixmap>

#include "gui/skin/skinmgr.h"

WeChatLoginItemWidget::WeChatLoginItemWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::WeChatLoginItemWidget)
{
    m_ui->setupUi(this);
    SkinMgr::instance()->setStyle(Skin_WeChatLoginItemWidget, this);
    connect(m_ui->pushButton_loginitem_close, &QPushButton::clicked, this,
            &WeChatLoginItemWidget::sigCloseRecord);
}

WeChatLoginItemWidget::~WeChatLoginItemWidget()
{
    delete m_ui;
}

void WeChatLoginItemWidget::setAvatar(QString file)
{
    QLabel* avatar = m_ui->label_loginitem_avatar;
    avatar->ensurePolished();
    const QPixmap picture(file);
    if (picture.isNull()) {
        avatar->setPixmap(QPixmap());
        return;
    }
    avatar->setPixmap(picture.scaled(avatar->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}

void WeChatLoginItemWidget::setName(QString name)
{
    QLabel* label = m_ui->label_loginitem_name;
    label->ensurePolished();
    label->setText(QFontMetrics(label->font()).elidedText(name, Qt::ElideRight, 150));
}

void WeChatLoginItemWidget::hideClose()
{
    m_ui->pushButton_loginitem_close->hide();
}
