#include "treewidgetitemwidget.h"
#include "ui_treewidgetitemwidget.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include "gui/skin/skinmgr.h"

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

// The part of the shown title that comes from the title itself: all of it, or the kept
// beginning of an elided one.
int keptLength(const QString& title, const QString& shown)
{
    if (shown == title)
        return shown.size();
    int kept = 0;
    while (kept < shown.size() && kept < title.size() && shown.at(kept) == title.at(kept))
        ++kept;
    return kept;
}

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

QLabel* TreeWidgetItemWidget::titleLabel() const
{
    return m_kind == Category ? m_ui->label_treewidgettopitem_title
                              : m_ui->label_treewidgetchilditem_title;
}

QString TreeWidgetItemWidget::shownTitle() const
{
    return m_shown;
}

void TreeWidgetItemWidget::setTitle(QString title)
{
    m_title = title;
    QLabel* label = titleLabel();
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
    m_shown = shown;
    showTitle();
}

void TreeWidgetItemWidget::showTitle()
{
    QLabel* label = titleLabel();
    const int kept = keptLength(m_title, m_shown);
    const int start = qMin(m_matchStart, kept);
    const int end = qMin(m_matchStart + m_matchLength, kept);
    if (m_matchStart < 0 || end <= start) {
        // Plain text always: a title is what the user typed, never markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(m_shown);
        return;
    }
    const auto escaped = [](const QString& text) { return text.toHtmlEscaped(); };
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<span style=\"white-space:pre;\">%1<span "
                                  "style=\"color:#009FFF;\">%2</span>%3</span>")
                       .arg(escaped(m_shown.left(start)), escaped(m_shown.mid(start, end - start)),
                            escaped(m_shown.mid(end))));
}

void TreeWidgetItemWidget::setTitleMatch(int start, int length)
{
    if (start < 0 || length <= 0) {
        start = -1;
        length = 0;
    }
    if (start == m_matchStart && length == m_matchLength)
        return;
    m_matchStart = start;
    m_matchLength = length;
    showTitle();
}

QString TreeWidgetItemWidget::matchedText() const
{
    const int kept = keptLength(m_title, m_shown);
    const int start = qMin(m_matchStart, kept);
    const int end = qMin(m_matchStart + m_matchLength, kept);
    return m_matchStart < 0 || end <= start ? QString() : m_shown.mid(start, end - start);
}

void TreeWidgetItemWidget::setContentMatch(const QString& content, int start, int length)
{
    QLabel* label = titleLabel();
    if (content.isEmpty() || start < 0 || length <= 0 || start + length > content.size()) {
        label->setToolTip(QString());
        return;
    }
    // Some context on either side, on one line.
    constexpr int kBefore = 12;
    constexpr int kAfter = 30;
    const int from = qMax(0, start - kBefore);
    const int to = qMin(content.size(), start + length + kAfter);
    const auto piece = [&content](int a, int b) {
        QString text = content.mid(a, b - a);
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text.toHtmlEscaped();
    };
    label->setToolTip(QStringLiteral("%1%2<span style=\"color:#009FFF;\">%3</span>%4%5")
                          .arg(from > 0 ? QStringLiteral("…") : QString(), piece(from, start),
                               piece(start, start + length), piece(start + length, to),
                               to < content.size() ? QStringLiteral("…") : QString()));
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
