#include "phrasepicker.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include "style/stylescaler.h"
#include "base/phrases/datamgr.h"

namespace {
// Unscaled size of the picker.
constexpr int PickerWidth = 360;
constexpr int PickerHeight = 300;
} // namespace

PhrasePicker::PhrasePicker(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_search(new QLineEdit(this))
    , m_view(new QListWidget(this))
{
    setObjectName(QStringLiteral("PhrasePicker"));
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    m_search->setObjectName(QStringLiteral("lineEdit_picker_search"));
    m_search->setPlaceholderText(tr("搜索话术 (支持拼音首字母)"));
    m_view->setObjectName(QStringLiteral("listWidget_picker"));
    m_view->setFocusPolicy(Qt::NoFocus); // the keys stay in the field
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setUniformItemSizes(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(m_search);
    layout->addWidget(m_view);
    setStyleSheet(
        QStringLiteral("#PhrasePicker { border: 1px solid #b0b0b0; background: white; }"));
    const double scale = dpiScale();
    resize(int(PickerWidth * scale), int(PickerHeight * scale));

    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_list.setQuery(text);
        showRows();
    });
    connect(m_view, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_list.setCurrent(m_view->row(item));
        pick();
    });
}

void PhrasePicker::open(const DataMgr& data, const QPoint& bottomLeft)
{
    {
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    m_list.setQuery(QString());
    m_list.reindex(data);
    showRows();

    QRect frame(QPoint(bottomLeft.x(), bottomLeft.y() - height()), size());
    if (const QScreen* screen = QGuiApplication::screenAt(bottomLeft)) {
        const QRect room = screen->availableGeometry();
        frame.moveLeft(qBound(room.left(), frame.left(), room.right() - frame.width()));
        frame.moveTop(qBound(room.top(), frame.top(), room.bottom() - frame.height()));
    }
    move(frame.topLeft());
    show();
    raise();
    activateWindow();
    m_search->setFocus(Qt::ActiveWindowFocusReason);
}

void PhrasePicker::showRows()
{
    m_view->clear();
    if (m_list.showingRecent() && !m_list.rows().isEmpty()) {
        auto* header = new QListWidgetItem(tr("最近使用"), m_view);
        header->setFlags(Qt::NoItemFlags);
    }
    for (const PhrasePickerList::Row& row : m_list.rows()) {
        QString text = row.title;
        if (!row.categoryTitle.isEmpty())
            text += QStringLiteral("  [") + row.categoryTitle + QLatin1Char(']');
        if (!row.firstLine.isEmpty())
            text += QLatin1Char('\n') + row.firstLine;
        auto* item = new QListWidgetItem(text, m_view);
        item->setToolTip(row.firstLine);
    }
    showCurrent();
}

void PhrasePicker::showCurrent()
{
    const int offset = m_list.showingRecent() && !m_list.rows().isEmpty() ? 1 : 0;
    if (m_list.current() < 0) {
        m_view->setCurrentRow(-1);
        return;
    }
    m_view->setCurrentRow(m_list.current() + offset);
    m_view->scrollToItem(m_view->currentItem());
}

void PhrasePicker::pick()
{
    const PhrasePickerList::Row row = m_list.currentRow();
    if (row.category < 0)
        return;
    hide();
    emit picked(row.category, row.phrase);
}

bool PhrasePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
            m_list.move(-1);
            showCurrent();
            return true;
        case Qt::Key_Down:
            m_list.move(1);
            showCurrent();
            return true;
        case Qt::Key_PageUp:
            m_list.move(-8);
            showCurrent();
            return true;
        case Qt::Key_PageDown:
            m_list.move(8);
            showCurrent();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pick();
            return true;
        case Qt::Key_Escape:
            hide();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool PhrasePicker::event(QEvent* event)
{
    // Going to another window closes the picker, as a menu would.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        hide();
    return QWidget::event(event);
}
