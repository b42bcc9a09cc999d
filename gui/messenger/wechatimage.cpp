#include "wechatimage.h"
#include "ui_wechatimage.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPixmap>

#include "gui/skin/skinmgr.h"

WeChatImage::WeChatImage(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::WeChatImage)
{
    m_ui->setupUi(this);
    const int side = int(42 * dpiScale());
    m_ui->label_image_avatar->setFixedSize(side, side);
    SkinMgr::instance()->setStyle(Skin_WeChatImage, this);
    connect(m_ui->pushButton_wechatimage_close, &QPushButton::clicked, this,
            &WeChatImage::sigClose);
}

WeChatImage::~WeChatImage()
{
    delete m_ui;
}

void WeChatImage::setAvatar(QString path)
{
    QLabel* avatar = m_ui->label_image_avatar;
    const QPixmap picture(path);
    if (picture.isNull()) {
        avatar->setPixmap(QPixmap());
        return;
    }
    avatar->setPixmap(picture.scaled(avatar->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}

void WeChatImage::setUserName(QString name)
{
    m_name = name;
    showName();
}

void WeChatImage::setRemark(QString remark)
{
    m_remark = remark;
    showName();
}

QString WeChatImage::displayName() const
{
    return m_remark.isEmpty() ? m_name : m_remark;
}

void WeChatImage::showName()
{
    if (layout())
        layout()->activate();
    QLabel* label = m_ui->label_user_name;
    // The sheet sets the label's font: measure with it.
    label->ensurePolished();
    const QFontMetrics metrics(label->font());
    QString text = displayName();
    if (metrics.horizontalAdvance(text) > label->width())
        text = metrics.elidedText(text, Qt::ElideRight, label->width());
    label->setText(text);
    // Under a remark the messenger's own name is still at hand.
    setToolTip(m_name);
}

void WeChatImage::showHint()
{
    m_hint = true;
    hintLabel()->show();
}

void WeChatImage::hideHint()
{
    m_hint = false;
    hintLabel()->hide();
}

QLabel* WeChatImage::hintLabel()
{
    if (!m_hintLabel) {
        m_hintLabel = new QLabel(this);
        m_hintLabel->setObjectName(QStringLiteral("label_msgHint"));
        m_hintLabel->hide();
        // Setting the entry's sheet again makes its rule for the new name apply.
        setStyleSheet(styleSheet());
        m_hintLabel->ensurePolished();
        m_hintLabel->resize(m_hintLabel->minimumSize());
        placeHint();
    }
    return m_hintLabel;
}

void WeChatImage::placeHint()
{
    if (!m_hintLabel)
        return;
    // Before the entry is first shown its layout has not placed the avatar yet.
    if (layout())
        layout()->activate();
    const QLabel* avatar = m_ui->label_image_avatar;
    const QPoint at = avatar->mapTo(this, QPoint(0, 0));
    const int d = m_hintLabel->width();
    m_hintLabel->move(at.x() + avatar->width() - d / 2, at.y() - d / 2);
}

void WeChatImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The entry is sized by the list after it was filled: the avatar moves with its width
    // and the dot follows it; the name is elided again for the new width.
    placeHint();
    showName();
}
