#include "titlewidget.h"

#include "ui_titlewidget.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

#include <bg/log.h>

#include "gui/skin/skinmgr.h"
#include "base/mainwindow/loginrequest.h"

namespace {
// Widest the user's name may show, in unscaled pixels.
constexpr double UserNameWidth = 80.0;
} // namespace

TitleWidget::TitleWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::TitleWidget)
{
    m_ui->setupUi(this);
    SkinMgr::instance()->setStyle(Skin_TitleWidget, this);
    slotUpdate(false);

    m_menu = new QMenu(this);
    m_actionTopMost = addMenuAction(tr("窗口置顶"), tr("topMost"));
    m_actionAbout = addMenuAction(tr("关于我们"), tr("about"));
    m_actionFeedback = addMenuAction(tr("意见反馈"), tr("feedback"));
    m_actionVersions = addMenuAction(tr("版本检测"), tr("versions"));
    m_actionSite = addMenuAction(tr("官方网站"), tr("site"));
    m_menu->addSeparator();
    addMenuAction(tr("导出话术..."), QStringLiteral("exportPhrases"));
    addMenuAction(tr("导入话术..."), QStringLiteral("importPhrases"));
    addMenuAction(tr("从备份恢复..."), QStringLiteral("restorePhrases"));
    addMenuAction(tr("团队话术..."), QStringLiteral("teamPhrases"));
    m_menu->addSeparator();
    m_actionRestore = addMenuAction(tr("启动时恢复上次的账号"), QStringLiteral("restoreSession"));
    m_actionRestore->setCheckable(true);
    addMenuAction(tr("快捷键设置..."), QStringLiteral("pickerKeys"));
    connect(m_menu, &QMenu::triggered, this, &TitleWidget::slotClickAction);
}

TitleWidget::~TitleWidget()
{
    delete m_ui;
}

void TitleWidget::setRestoreChecked(bool on)
{
    if (m_actionRestore)
        m_actionRestore->setChecked(on);
}

QMenu* TitleWidget::listMenu() const
{
    return m_menu.data();
}

QAction* TitleWidget::addMenuAction(const QString& text, const QString& key)
{
    QAction* action = m_menu->addAction(text);
    action->setObjectName(key);
    return action;
}

void TitleWidget::slotUpdate(bool login)
{
    BG_LOGD("slotUpdate%d", login ? 1 : 0);
    if (!login) {
        m_ui->widget_title_login->show();
        m_ui->widget_title_user->hide();
        return;
    }
    m_ui->widget_title_login->hide();
    m_ui->widget_title_user->show();

    QString name;
    if (bg::CD)
        name = QString::fromStdString(bg::CD->values->get("user.userName").toStdString());
    QPushButton* button = m_ui->pushButton_title_user_text;
    // The sheet decides the button's font; measure with that font, not the default one.
    button->ensurePolished();
    const QFontMetrics metrics(button->font());
    const int limit = static_cast<int>(UserNameWidth * dpiScale());
    if (metrics.horizontalAdvance(name) > limit)
        name = metrics.elidedText(name, Qt::ElideRight, limit);
    button->setText(name);
}

void TitleWidget::on_pushButton_title_login_icon_clicked()
{
    LoginRequest::needLogin();
}

void TitleWidget::on_pushButton_title_login_text_clicked()
{
    LoginRequest::needLogin();
}

void TitleWidget::on_pushButton_title_user_text_clicked()
{
    LoginRequest::needLogin();
}

void TitleWidget::on_pushButton_title_list_menu_clicked()
{
    if (!m_menu)
        return;
    QPushButton* button = m_ui->pushButton_title_list_menu;
    const QPoint below =
        button->mapToGlobal(QPoint(0, 0)) + QPoint(button->width() / 2, button->height());
    m_menu->exec(below);
}

void TitleWidget::on_pushButton_title_minimize_clicked()
{
    window()->showMinimized();
}

void TitleWidget::on_pushButton_title_maximize_clicked()
{
    QWidget* top = window();
    if (top->isFullScreen())
        top->showNormal();
    else
        top->showFullScreen();
}

void TitleWidget::on_pushButton_title_close_clicked()
{
    // Through the window's close event, so the main window can remember its state and
    // decide between hiding and minimizing; a window without such handling just hides.
    window()->close();
}

void TitleWidget::slotClickAction(QAction* action)
{
    if (action)
        emit sigClickMenu(action->objectName());
}
