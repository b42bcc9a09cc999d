#include "wechatcontentwidget.h"

#include "ui_wechatcontentwidget.h"

#include "gui/skin/skinmgr.h"

namespace {

// The messenger's login window, in pixels at scale 1.
constexpr int LoginWidth = 280;
constexpr int LoginHeight = 400;
// The frame's 1 px border on either side.
constexpr int FrameBorders = 2;

} // namespace

WeChatContentWidget::WeChatContentWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::WeChatContentWidget)
{
    m_ui->setupUi(this);
    SkinMgr::instance()->setStyle(Skin_WeChatContentWidget, this);
}

WeChatContentWidget::~WeChatContentWidget()
{
    delete m_ui;
}

void WeChatContentWidget::setMode(int mode)
{
    m_mode = mode;
    const bool spacers = mode == LoginMode;
    m_ui->widget_top->setVisible(spacers);
    m_ui->widget_left->setVisible(spacers);
    m_ui->widget_right->setVisible(spacers);
    m_ui->widget_bottom->setVisible(spacers);
    // The spacers share the free room so that the frame sits in the middle: the first row
    // and column hold one spacer, the rows and columns after the frame two between them.
    // Without spacers the frame takes the whole page.
    QGridLayout* grid = m_ui->gridLayout_2;
    const int one = spacers ? 1 : 0;
    grid->setRowStretch(0, 2 * one);
    grid->setRowStretch(2, one);
    grid->setRowStretch(3, one);
    grid->setColumnStretch(0, 2 * one);
    grid->setColumnStretch(2, one);
    grid->setColumnStretch(3, one);
}

void WeChatContentWidget::fitTo(const QSize& size)
{
    resize(size);
    QWidget* host = m_ui->widget_wechat_content;
    QFrame* frame = m_ui->frame_wechat;
    if (m_mode == LoginMode) {
        const double s = dpiScale();
        const int width = static_cast<int>(LoginWidth * s);
        const int height = static_cast<int>(LoginHeight * s);
        host->setFixedSize(width, height);
        frame->setFixedSize(width + FrameBorders, height + FrameBorders);
        return;
    }
    // A page that showed the login layout before must be free to grow again.
    host->setMinimumSize(0, 0);
    host->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    frame->setMinimumSize(0, 0);
    frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_size = size;
    host->resize(size);
}

QWidget* WeChatContentWidget::host() const
{
    return m_ui->widget_wechat_content;
}

QSize WeChatContentWidget::hostSize() const
{
    return m_ui->widget_wechat_content->size();
}
