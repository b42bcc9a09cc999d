#include "qrwidget.h"
#include "ui_qrwidget.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "skinmgr.h"

namespace {
// The veil over a code that is no longer valid: white, slightly see-through, so the old
// code still shows faintly under the refresh button.
const QColor kVeilColor(0xFF, 0xFF, 0xFF, 0xEA);
} // namespace

QRWidget::QRWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::QRWidget)
{
    m_ui->setupUi(this);
    SkinMgr::instance()->setStyle(Skin_QRWidget, this);
    connect(m_ui->toolButton_qrcodeRefresh, &QToolButton::clicked, this, &QRWidget::slot_refresh);
    updateRefreshControls();
}

QRWidget::~QRWidget()
{
    delete m_ui;
}

void QRWidget::setImage(const QString& path)
{
    // A file that does not load leaves an empty image; the code still counts as valid, so
    // the owner's state machine decides when to offer a refresh.
    m_pixmap = QPixmap(path);
    m_valid = true;
    updateRefreshControls();
}

void QRWidget::setValid(bool valid)
{
    m_valid = valid;
    updateRefreshControls();
    update();
}

bool QRWidget::isValid() const
{
    return m_valid;
}

QPixmap QRWidget::pixmap() const
{
    return m_pixmap;
}

void QRWidget::slot_refresh()
{
    emit sig_refresh();
}

void QRWidget::updateRefreshControls()
{
    m_ui->toolButton_qrcodeRefresh->setVisible(!m_valid);
    m_ui->label_note->setVisible(!m_valid);
}

void QRWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // What the style sheet gives a plain widget (background, border).
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    if (!m_pixmap.isNull())
        painter.drawPixmap(rect(), m_pixmap);
    if (!m_valid)
        painter.fillRect(rect(), kVeilColor);

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen());
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
