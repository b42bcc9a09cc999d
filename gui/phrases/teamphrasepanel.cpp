#include "teamphrasepanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int CategoryRole = Qt::UserRole;
constexpr int PhraseRole = Qt::UserRole + 1;
// Room for a handful of rows; the user's own library keeps the rest of the panel.
constexpr int TreeMaxHeight = 180;

} // namespace

TeamPhrasePanel::TeamPhrasePanel(QWidget* parent)
    : QWidget(parent)
    , m_tree(new QTreeWidget(this))
    , m_icon(new QLabel(this))
    , m_warning(new QLabel(this))
{
    setObjectName(QStringLiteral("widget_team_phrases"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(2);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(6, 0, 6, 0);
    m_icon->setObjectName(QStringLiteral("label_team_icon"));
    auto* title = new QLabel(tr("团队话术"), this);
    title->setObjectName(QStringLiteral("label_team_title"));
    title->setToolTip(tr("团队共用的话术，只读"));
    m_warning->setObjectName(QStringLiteral("label_team_warning"));
    m_warning->hide();
    header->addWidget(m_icon);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_warning);
    layout->addLayout(header);

    m_tree->setObjectName(QStringLiteral("treeWidget_team"));
    m_tree->setHeaderHidden(true);
    m_tree->setMaximumHeight(TreeMaxHeight);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setUniformRowHeights(true);
    m_tree->installEventFilter(this);
    layout->addWidget(m_tree);

    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (const PhraseBookEntry* entry = entryOf(item))
            emit sendRequested(entry->content);
    });
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &TeamPhrasePanel::showMenu);
}

void TeamPhrasePanel::showEvent(QShowEvent* event)
{
    if (!m_iconsSet) {
        m_iconsSet = true;
        m_icon->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(16, 16));
        m_warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    }
    QWidget::showEvent(event);
}

void TeamPhrasePanel::setBook(const PhraseBook& book)
{
    m_book = book;
    m_tree->clear();
    m_places.clear();
    QVector<PhraseMatcher::Phrase> phrases;
    const QIcon categoryIcon = style()->standardIcon(QStyle::SP_DirLinkIcon);
    QList<QTreeWidgetItem*> categories;
    for (int k = 0; k < book.categories.size(); ++k) {
        const PhraseBookCategory& category = book.categories.at(k);
        auto* categoryItem = new QTreeWidgetItem({category.title});
        categoryItem->setIcon(0, categoryIcon);
        categoryItem->setData(0, CategoryRole, k);
        categoryItem->setData(0, PhraseRole, -1);
        for (int i = 0; i < category.phrases.size(); ++i) {
            const PhraseBookEntry& entry = category.phrases.at(i);
            auto* item = new QTreeWidgetItem({entry.title});
            item->setData(0, CategoryRole, k);
            item->setData(0, PhraseRole, i);
            item->setToolTip(0, entry.content);
            categoryItem->addChild(item);
            phrases.append({entry.title, entry.content});
            m_places.append({k, i});
        }
        categories.append(categoryItem);
    }
    // One insertion: adding rows one at a time to a shown tree costs a layout each.
    m_tree->addTopLevelItems(categories);
    m_matcher.setPhrases(phrases);
}

void TeamPhrasePanel::setError(const QString& error)
{
    m_error = error;
    m_warning->setToolTip(error);
    m_warning->setVisible(!error.isEmpty());
}

void TeamPhrasePanel::setStatus(const QString& status)
{
    m_status = status;
    m_icon->setToolTip(status);
}

void TeamPhrasePanel::filter(const QString& query)
{
    const bool active = !query.trimmed().isEmpty();
    QVector<QVector<bool>> shown(m_book.categories.size());
    for (int k = 0; k < m_book.categories.size(); ++k)
        shown[k].fill(!active, m_book.categories.at(k).phrases.size());
    if (active) {
        for (const PhraseMatcher::Hit& hit : m_matcher.match(query)) {
            const QPair<int, int> place = m_places.value(hit.phrase, {-1, -1});
            if (place.first >= 0)
                shown[place.first][place.second] = true;
        }
    }
    for (int k = 0; k < m_tree->topLevelItemCount(); ++k) {
        QTreeWidgetItem* category = m_tree->topLevelItem(k);
        bool any = false;
        for (int i = 0; i < category->childCount(); ++i) {
            const bool show = shown.value(k).value(i, !active);
            category->child(i)->setHidden(!show);
            any = any || show;
        }
        category->setHidden(active && !any);
        if (active && any)
            category->setExpanded(true);
    }
}

const PhraseBookEntry* TeamPhrasePanel::entryOf(QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    const int k = item->data(0, CategoryRole).toInt();
    const int i = item->data(0, PhraseRole).toInt();
    if (k < 0 || k >= m_book.categories.size() || i < 0 ||
        i >= m_book.categories.at(k).phrases.size())
        return nullptr;
    return &m_book.categories.at(k).phrases.at(i);
}

QString TeamPhrasePanel::categoryOf(QTreeWidgetItem* item) const
{
    const int k = item ? item->data(0, CategoryRole).toInt() : -1;
    return k >= 0 && k < m_book.categories.size() ? m_book.categories.at(k).title : QString();
}

bool TeamPhrasePanel::eventFilter(QObject* watched, QEvent* event)
{
    // Enter sends the current phrase; the tree's own activation needs a platform setting.
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (const PhraseBookEntry* entry = entryOf(m_tree->currentItem())) {
                emit sendRequested(entry->content);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TeamPhrasePanel::showMenu(const QPoint& pos)
{
    QTreeWidgetItem* item = m_tree->itemAt(pos);
    const PhraseBookEntry* entry = entryOf(item);
    // Copies: the book may be replaced by a reload while the menu is open.
    const PhraseBookEntry chosen = entry ? *entry : PhraseBookEntry();
    const QString category = categoryOf(item);
    QMenu menu(this);
    QAction* send = nullptr;
    QAction* copy = nullptr;
    if (entry) {
        send = menu.addAction(tr("发送"));
        copy = menu.addAction(tr("复制到我的话术"));
    }
    emit menuRequested(&menu, item ? item->data(0, CategoryRole).toInt() : -1,
                       entry ? item->data(0, PhraseRole).toInt() : -1);
    if (menu.isEmpty())
        return;
    QAction* picked = menu.exec(m_tree->viewport()->mapToGlobal(pos));
    if (picked && picked == send)
        emit sendRequested(chosen.content);
    else if (picked && picked == copy)
        emit copyRequested(category, chosen);
}
