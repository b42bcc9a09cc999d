#include "customcontextmenuwidget.h"
#include "ui_customcontextmenuwidget.h"

#include <QMouseEvent>

#include "gui/skin/skinmgr.h"

namespace {

struct EntryLook
{
    const char* iconEnding;
    const char* text;
};

// In kind order.
const EntryLook kEntries[CustomContextMenuWidget::KindCount] = {
    {"_add_sort", QT_TRANSLATE_NOOP("CustomContextMenuWidget", "新增分类")},
    {"_add_talking", QT_TRANSLATE_NOOP("CustomContextMenuWidget", "新增话术")},
    {"_menu_up", QT_TRANSLATE_NOOP("CustomContextMenuWidget", "上移")},
    {"_menu_down", QT_TRANSLATE_NOOP("CustomContextMenuWidget", "下移")},
    {"_menu_rename", QT_TRANSLATE_NOOP("CustomContextMenuWidget", "重命名")},
    {"_add_delete", QT_TRANSLATE_NOOP("CustomContextMenuWidget", "删除")},
    {"_add_delete", QT_TRANSLATE_NOOP("CustomContextMenuWidget", "清空列表")},
};

const QString kIconBase = QStringLiteral("label_customcontextmenu_icon");
const QString kHoverEnding = QStringLiteral("_hover");

const QString kPanelPlain =
    QStringLiteral("QWidget#widget_customcontextmenu{background-color:#FFFFFF;}");
const QString kPanelHover =
    QStringLiteral("QWidget#widget_customcontextmenu{background-color:#B8E4FF;}");
const QString kHintPlain = QStringLiteral("QLabel#label_customcontextmenu_hint{color:#333333;}");
const QString kHintHover = QStringLiteral("QLabel#label_customcontextmenu_hint{color:#009FFF;}");
const QString kHintOff = QStringLiteral("QLabel#label_customcontextmenu_hint{color:#AAAAAA;}");

void replaceRule(QString& sheet, const QString& from, const QString& to)
{
    if (sheet.contains(from))
        sheet.replace(from, to);
    else if (!sheet.contains(to))
        sheet.append(to);
}

// The hint's colour: one of the three rules, in place of whichever the sheet holds.
void setHintRule(QString& sheet, const QString& rule)
{
    for (const QString* other : {&kHintPlain, &kHintHover, &kHintOff}) {
        if (*other != rule)
            sheet.replace(*other, rule);
    }
    if (!sheet.contains(rule))
        sheet.append(rule);
}

} // namespace

CustomContextMenuWidget::CustomContextMenuWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::CustomContextMenuWidget)
{
    m_ui->setupUi(this);
    m_iconName = m_ui->label_customcontextmenu_icon->objectName();
    SkinMgr::instance()->setStyle(Skin_CustomContextMenuWidget, this);
}

CustomContextMenuWidget::~CustomContextMenuWidget()
{
    delete m_ui;
}

void CustomContextMenuWidget::setKind(int kind)
{
    if (kind < 0 || kind >= KindCount)
        return;
    m_kind = kind;
    m_iconName = kIconBase + QLatin1String(kEntries[kind].iconEnding);
    m_ui->label_customcontextmenu_icon->setObjectName(m_iconName);
    m_ui->label_customcontextmenu_hint->setText(tr(kEntries[kind].text));
    // Rules are matched by object name when a sheet is set: set it again for the new name.
    setStyleSheet(styleSheet());
}

QString CustomContextMenuWidget::text() const
{
    return m_ui->label_customcontextmenu_hint->text();
}

void CustomContextMenuWidget::setHovered(bool hovered)
{
    m_hovered = hovered;
    QString sheet = styleSheet();
    replaceRule(sheet, hovered ? kPanelPlain : kPanelHover, hovered ? kPanelHover : kPanelPlain);
    setHintRule(sheet, !isEnabled() ? kHintOff : hovered ? kHintHover : kHintPlain);

    QString name = m_iconName;
    if (name.endsWith(kHoverEnding))
        name.chop(kHoverEnding.size());
    if (hovered)
        name += kHoverEnding;
    m_iconName = name;
    m_ui->label_customcontextmenu_icon->setObjectName(name);
    setStyleSheet(sheet);
}

void CustomContextMenuWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // An entry that cannot be chosen now is greyed and does not light up.
        setHovered(false);
    }
    QWidget::changeEvent(event);
}

void CustomContextMenuWidget::enterEvent(QEvent* event)
{
    if (!isEnabled())
        return QWidget::enterEvent(event);
    m_ui->label_customcontextmenu_icon->activateWindow();
    setHovered(true);
    QWidget::enterEvent(event);
}

void CustomContextMenuWidget::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void CustomContextMenuWidget::mousePressEvent(QMouseEvent* event)
{
    setHovered(false);
    QWidget::mousePressEvent(event);
}
