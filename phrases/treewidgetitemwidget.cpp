#include "treewidgetitemwidget.h"
#include "ui_treewidgetitemwidget.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include "dialogs/skinmgr.h"

namespace {

const QString kPlainRule =
    QStringLiteral("QWidget#widget_treewidgetitem{background-color:#F5F5F5;}");
const QString kHighlightRule =
    QStringLiteral("QWidget#widget_treewidgetitem{background-color:#B8E4FF;}");

// Widths in unscaled pixels. A phrase row has two buttons beside its title, so its title is
// elided to a shorter width than a category's.
constexpr int kCategoryTitleWidth = 190;
constexpr int kPhraseTitleThreshold = 90;
constexpr int kPhraseTitleWidth = 120;

} // namespace

TreeWidgetItemWidget::TreeWidgetItemWidget(int kind, QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::TreeWidgetItemWidget)
    , m_kind(kind)
{
    m_ui->setupUi(this);
    m_ui->pushButton_expand_icon->setCheckable(true);
    m_ui->pushButton_expand_icon->setChecked(false);
    m_ui->pushButton_treewidgetchilditem_send->setToolTip(tr("复制话术"));
    m_ui->pushButton_treewidgetchilditem_edit->setToolTip(tr("编辑话术"));
    SkinMgr::instance()->setStyle(Skin_TreeWidgetItemWidget, this);
    showKindRows();

    connect(m_ui->pushButton_treewidgetchilditem_send, &QPushButton::clicked, this,
            &TreeWidgetItemWidget::sigSendSpeech);
    connect(m_ui->pushButton_treewidgetchilditem_edit, &QPushButton::clicked, this,
            &TreeWidgetItemWidget::sigEditSpeech);
}

TreeWidgetItemWidget::~TreeWidgetItemWidget()
{
    delete m_ui;
}

void TreeWidgetItemWidget::showKindRows()
{
    const bool category = m_kind == Category;
    m_ui->widget_treewidgetitem_left_space->setVisible(!category);
    m_ui->widget_treewidgetchilditem->setVisible(!category);
    m_ui->widget_treewidgettopitem->setVisible(category);
}

QString TreeWidgetItemWidget::shownTitle() const
{
    return m_kind == Category ? m_ui->label_treewidgettopitem_title->text()
                              : m_ui->label_treewidgetchilditem_title->text();
}

void TreeWidgetItemWidget::setTitle(QString title)
{
    m_title = title;
    QLabel* label = m_kind == Category ? m_ui->label_treewidgettopitem_title
                                       : m_ui->label_treewidgetchilditem_title;
    // The sheet gives the label its font; measure in that font, not in the default one.
    label->ensurePolished();
    const QFontMetrics metrics(label->font());
    const double scale = dpiScale();
    const int width = metrics.horizontalAdvance(title);
    QString shown = title;
    if (m_kind == Category) {
        const int room = int(kCategoryTitleWidth * scale);
        if (width > room)
            shown = metrics.elidedText(title, Qt::ElideRight, room);
    } else if (width > int(kPhraseTitleThreshold * scale)) {
        shown = metrics.elidedText(title, Qt::ElideRight, int(kPhraseTitleWidth * scale));
    }
    label->setText(shown);
}

void TreeWidgetItemWidget::setPanelRule(bool highlighted)
{
    const QString& from = highlighted ? kPlainRule : kHighlightRule;
    const QString& to = highlighted ? kHighlightRule : kPlainRule;
    QString sheet = styleSheet();
    if (sheet.contains(from))
        sheet.replace(from, to);
    else if (!sheet.contains(to))
        sheet.append(to);
    else
        return; // already showing the wanted background
    setStyleSheet(sheet);
}

void TreeWidgetItemWidget::highlight()
{
    setPanelRule(true);
    m_highlighted = true;
}

void TreeWidgetItemWidget::unhighlight()
{
    setPanelRule(false);
    m_selected = false;
    m_highlighted = false;
}

void TreeWidgetItemWidget::setExpandEnabled(bool enabled)
{
    m_ui->pushButton_expand_icon->setEnabled(enabled);
}

void TreeWidgetItemWidget::setExpandChecked(bool checked)
{
    m_ui->pushButton_expand_icon->setChecked(checked);
}

bool TreeWidgetItemWidget::isExpandEnabled() const
{
    return m_ui->pushButton_expand_icon->isEnabled();
}

bool TreeWidgetItemWidget::isExpandChecked() const
{
    return m_ui->pushButton_expand_icon->isChecked();
}

void TreeWidgetItemWidget::on_pushButton_expand_icon_clicked(bool checked)
{
    emit sigExpand(checked);
    m_selected = true;
    highlight();
}

void TreeWidgetItemWidget::showEvent(QShowEvent* event)
{
    showKindRows();
    QWidget::showEvent(event);
}

void TreeWidgetItemWidget::enterEvent(QEvent* event)
{
    highlight();
    QWidget::enterEvent(event);
}

void TreeWidgetItemWidget::leaveEvent(QEvent* event)
{
    if (!m_selected) {
        setPanelRule(false);
        m_highlighted = false;
    }
    QWidget::leaveEvent(event);
}

void TreeWidgetItemWidget::mousePressEvent(QMouseEvent* event)
{
    m_selected = true;
    if (!m_highlighted)
        highlight();
    // Ignored by QWidget, the press goes on to the tree, which makes the item current.
    QWidget::mousePressEvent(event);
}

void TreeWidgetItemWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_kind == Category) {
        const QLabel* label = m_ui->label_treewidgettopitem_title;
        const QRect labelRect(label->mapTo(this, QPoint(0, 0)), label->size());
        if (labelRect.contains(event->pos())) {
            // The tree toggles the category on the same double click: tell the panel the
            // state before it, and show the state after it.
            QPushButton* button = m_ui->pushButton_expand_icon;
            emit sigExpand(button->isChecked());
            button->setChecked(!button->isChecked());
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}
