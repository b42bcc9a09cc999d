#include "speechcraftwidget.h"
#include "ui_speechcraftwidget.h"

#include <QClipboard>
#include <QCursor>
#include <QBoxLayout>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWidgetAction>

#include <bg/bridge.h>
#include <bg/log.h>

#include "gui/dialogs/messageboxwidget.h"
#include "gui/skin/skinmgr.h"
#include "gui/phrases/customcontextmenuwidget.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"
#include "base/phrases/phrasebackups.h"
#include "base/phrases/phrasebook.h"
#include "base/phrases/phraseplaceholders.h"
#include "gui/phrases/phrasetransferdialogs.h"
#include "base/phrases/teamlibrary.h"
#include "gui/phrases/teamlibraryeditor.h"
#include "gui/phrases/teamphrasepanel.h"
#include "gui/phrases/teamsourcedialog.h"
#include "base/phrases/phrasesaver.h"
#include "gui/phrases/speechcraftaddwidget.h"
#include "gui/phrases/speechcrafttypewidget.h"
#include "gui/phrases/treewidgetitemwidget.h"

namespace {

const char kMenuStyle[] =
    "QMenu::item{height:70px;width:120px;}QMenu::item:selected{background-color:#B8E4FF;}"
    "QMenu{background-color:#FFFFFF;border: 1px solid "
    "white;/*整个菜单区域的边框粗细、样式、颜色*/}";

using ActionSlot = void (SpeechcraftWidget::*)();

// In the order of the menu entry kinds.
const ActionSlot kActionSlots[CustomContextMenuWidget::KindCount] = {
    &SpeechcraftWidget::slotAddSpeechTypeAction, &SpeechcraftWidget::slotAddSpeechAction,
    &SpeechcraftWidget::slotMoveUpSpeechAction,  &SpeechcraftWidget::slotMoveDownSpeechAction,
    &SpeechcraftWidget::slotRenameSpeechAction,  &SpeechcraftWidget::slotRemoveSpeechAciton,
    &SpeechcraftWidget::slotClearSpeechAction,
};

bool isPhrase(const QTreeWidgetItem* item)
{
    return item && item->parent();
}

// Every item of the tree: the rank is the row arrangeRows() wants it in. Sorting the tree's
// model keeps each item with its row widget, its expansion and the selection, which taking
// items out and putting them back would not.
class PanelItem final : public QTreeWidgetItem
{
public:
    int rank = 0;

    bool operator<(const QTreeWidgetItem& other) const override
    {
        const auto* item = dynamic_cast<const PanelItem*>(&other);
        return item && rank < item->rank;
    }
};

const char SortByUsageKey[] = "phraseSortByUsage";

bool savedSortByUsage()
{
    std::string value;
    return bg::CD && bg::CD->store && bg::CD->store->read(SortByUsageKey, &value) && value == "1";
}

void makeDialog(QWidget* widget)
{
    widget->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

} // namespace

SpeechcraftWidget::SpeechcraftWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::SpeechcraftWidget)
    , m_saver(new PhraseSaver(this))
    , m_team(new TeamLibrary(this))
    , m_teamPanel(new TeamPhrasePanel(this))
    , m_teamEditor(new TeamLibraryEditor(m_team, this))
{
    m_ui->setupUi(this);
    // The team section sits right above one's own tree, shown while a team file is set.
    if (auto* box = qobject_cast<QBoxLayout*>(m_ui->treeWidget->parentWidget()->layout())) {
        const int at = box->indexOf(m_ui->treeWidget);
        if (at >= 0)
            box->insertWidget(at, m_teamPanel);
    }
    m_teamPanel->hide();
    connect(m_team, &TeamLibrary::changed, this, &SpeechcraftWidget::showTeamLibrary);
    connect(m_teamPanel, &TeamPhrasePanel::sendRequested, this, &SpeechcraftWidget::sendText);
    connect(m_teamPanel, &TeamPhrasePanel::copyRequested, this, &SpeechcraftWidget::copyTeamPhrase);
    connect(m_teamPanel, &TeamPhrasePanel::menuRequested, m_teamEditor,
            &TeamLibraryEditor::extendMenu);
    connect(m_teamEditor, &TeamLibraryEditor::message, this, [this](const QString& text, bool ok) {
        if (!ok)
            QMessageBox::warning(this, tr("团队话术"), text);
    });
    SkinMgr::instance()->setStyle(Skin_SpeechcraftWidget, this);

    m_ui->treeWidget->setHeaderHidden(true);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("menuSel_right"));
    m_menu->setStyleSheet(QString::fromUtf8(kMenuStyle));
    m_ui->treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);

    buildTree();
    if (savedSortByUsage())
        arrangeRows(true);
    syncMoveButtons();
    setFocusPolicy(Qt::StrongFocus);
    QString loginError;
    if (const TeamSource team = TeamSource::load(&loginError); !team.isEmpty()) {
        m_teamPanel->show();
        m_team->setSource(team);
    }
    if (!loginError.isEmpty())
        BG_LOGE("the team library's login must be entered again");

    // The expand button shows whether its category is open, however it was opened.
    connect(m_ui->treeWidget, &QTreeWidget::itemExpanded, this,
            &SpeechcraftWidget::syncExpandButton);
    connect(m_ui->treeWidget, &QTreeWidget::itemCollapsed, this,
            &SpeechcraftWidget::syncExpandButton);

    // The search field takes Enter, Down and Escape; the tree takes them while it shows results.
    m_ui->lineEdit_speechcraft_search->installEventFilter(this);
    m_ui->treeWidget->installEventFilter(this);
    // Rows sorted by usage wait for the pointer to leave before they follow a send.
    m_ui->treeWidget->viewport()->installEventFilter(this);
    connect(m_ui->treeWidget, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { onTreeCurrentChanged(current); });
}

SpeechcraftWidget::~SpeechcraftWidget()
{
    m_saver->flush();
    delete m_ui;
}

void SpeechcraftWidget::setAccountNameSource(std::function<QString()> source)
{
    m_accountName = std::move(source);
}

void SpeechcraftWidget::reloadLibrary()
{
    QTreeWidget* tree = m_ui->treeWidget;
    // The search's remembered rows go with the tree; the field is emptied, so it ends.
    if (m_search.hasSnapshot() || !m_ui->lineEdit_speechcraft_search->text().isEmpty())
        m_ui->lineEdit_speechcraft_search->clear();
    for (int k = 0; k < tree->topLevelItemCount(); ++k)
        forgetItem(tree->topLevelItem(k));
    markFirstHit(nullptr);
    tree->clear();
    m_currentItem = nullptr;
    m_curCategory = 0;
    m_curPhrase = 0;
    buildTree();
    m_searchIndexStale = true;
}

void SpeechcraftWidget::slotExportPhrases()
{
    PhraseTransferDialogs::exportLibrary(this, *DataMgr::instance());
}

void SpeechcraftWidget::slotImportPhrases()
{
    if (PhraseTransferDialogs::importLibrary(this, *DataMgr::instance()))
        reloadLibrary();
}

void SpeechcraftWidget::slotRestorePhrases()
{
    if (PhraseTransferDialogs::restoreBackup(this, *DataMgr::instance()))
        reloadLibrary();
}

void SpeechcraftWidget::changed()
{
    m_saver->schedule();
    // The search indexes the library: a search on show follows the change at once, a later
    // one reindexes when it starts.
    m_searchIndexStale = true;
    if (m_search.isActive()) {
        m_search.reindex(*DataMgr::instance());
        m_searchIndexStale = false;
        showSearchResult();
    }
}

TreeWidgetItemWidget* SpeechcraftWidget::createRow(int kind, const QString& title)
{
    auto* row = new TreeWidgetItemWidget(kind);
    row->setTitle(title);
    if (kind == TreeWidgetItemWidget::Category) {
        connect(row, &TreeWidgetItemWidget::sigExpand, this, &SpeechcraftWidget::slotExpand);
    } else {
        connect(row, &TreeWidgetItemWidget::sigSendSpeech, this,
                &SpeechcraftWidget::slotItemSendSpeech);
        connect(row, &TreeWidgetItemWidget::sigEditSpeech, this,
                &SpeechcraftWidget::slotItemEditSpeech);
    }
    return row;
}

TreeWidgetItemWidget* SpeechcraftWidget::rowOf(QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    return qobject_cast<TreeWidgetItemWidget*>(m_ui->treeWidget->itemWidget(item, 0));
}

void SpeechcraftWidget::buildTree()
{
    DataMgr* data = DataMgr::instance();
    QTreeWidget* tree = m_ui->treeWidget;
    // The rows are made in library order; the view option sorts them afterwards.
    const bool byUsage = m_order.byUsage();
    m_order.setLibraryOrder();
    const QList<QByteArray> titles = data->speechTypeTitles();
    if (titles.isEmpty()) {
        const QString name = tr("默认分类");
        auto* item = new PanelItem();
        TreeWidgetItemWidget* row = createRow(TreeWidgetItemWidget::Category, name);
        row->setExpandEnabled(false);
        tree->addTopLevelItem(item);
        tree->setItemWidget(item, 0, row);

        auto* speechType = new SPEECHTYPE();
        PhraseCodec::copyToField(speechType->title, SpeechTitleSize, PhraseCodec::encode(name));
        speechType->head = nullptr;
        data->addSpeechType(speechType);
        tree->setCurrentItem(item);
        changed();
    } else {
        for (int k = 0; k < titles.size(); ++k) {
            const SPEECHTYPE* speechType = data->speechType(k);
            auto* item = new PanelItem();
            TreeWidgetItemWidget* row =
                createRow(TreeWidgetItemWidget::Category, PhraseCodec::decode(titles.at(k)));
            row->setExpandEnabled(speechType && speechType->count > 0);
            tree->addTopLevelItem(item);
            tree->setItemWidget(item, 0, row);
            for (const SPEECH* speech = speechType ? speechType->head : nullptr; speech;
                 speech = speech->next) {
                auto* child = new PanelItem();
                item->addChild(child);
                tree->setItemWidget(
                    child, 0,
                    createRow(TreeWidgetItemWidget::Phrase, PhraseCodec::speechTitle(*speech)));
            }
        }
    }
    m_currentItem = nullptr;
    if (byUsage)
        arrangeRows(true);
}

void SpeechcraftWidget::arrangeRows(bool byUsage)
{
    m_orderStale = false;
    QTreeWidget* tree = m_ui->treeWidget;
    const PhraseViewOrder before = m_order;
    if (byUsage)
        m_order.setUsageOrder(PhraseViewOrder::usageCounts(*DataMgr::instance()));
    else
        m_order.setLibraryOrder();
    bool moves = false;
    for (int k = 0; k < tree->topLevelItemCount(); ++k) {
        QTreeWidgetItem* category = tree->topLevelItem(k);
        if (auto* item = dynamic_cast<PanelItem*>(category))
            item->rank = k;
        for (int row = 0; row < category->childCount(); ++row) {
            auto* item = dynamic_cast<PanelItem*>(category->child(row));
            if (!item)
                continue;
            item->rank = m_order.rowOf(k, before.phraseAt(k, row));
            moves = moves || item->rank != row;
        }
    }
    if (moves) {
        tree->sortItems(0, Qt::AscendingOrder);
        // The row widgets are put on their new rows at once, not at the next layout: a
        // click in between would reach the row that used to be there.
        tree->doItemsLayout();
    }
}

void SpeechcraftWidget::arrangeRowsWhenIdle()
{
    m_orderStale = true;
    if (!m_ui->treeWidget->viewport()->underMouse())
        arrangeRows(m_order.byUsage());
}

void SpeechcraftWidget::setSortedByUsage(bool on)
{
    if (on != m_order.byUsage())
        arrangeRows(on);
    syncMoveButtons();
    if (bg::CD && bg::CD->store && savedSortByUsage() != on) {
        const bool ok =
            on ? bg::CD->store->write(SortByUsageKey, "1") : bg::CD->store->remove(SortByUsageKey);
        if (!ok || !bg::CD->store->commit())
            BG_LOGE("the phrase order setting could not be saved");
    }
}

void SpeechcraftWidget::syncMoveButtons()
{
    const bool sorted = m_order.byUsage();
    for (QPushButton* button :
         {m_ui->pushButton_move_up_speechcraft, m_ui->pushButton_move_down_speechcraft}) {
        button->setEnabled(!sorted);
        button->setToolTip(sorted ? tr("按使用频率排序时不能移动，取消该排序后可移动") : QString());
    }
}

int SpeechcraftWidget::phraseIndex(const QTreeWidgetItem* item) const
{
    if (!isPhrase(item))
        return -1;
    QTreeWidgetItem* category = item->parent();
    return m_order.phraseAt(m_ui->treeWidget->indexOfTopLevelItem(category),
                            category->indexOfChild(const_cast<QTreeWidgetItem*>(item)));
}

QTreeWidgetItem* SpeechcraftWidget::phraseItem(int category, int phrase) const
{
    QTreeWidgetItem* type = m_ui->treeWidget->topLevelItem(category);
    const int row = m_order.rowOf(category, phrase);
    return type && row >= 0 ? type->child(row) : nullptr;
}

QTreeWidgetItem* SpeechcraftWidget::itemOfSender() const
{
    // The row whose button was pressed; it lies under the cursor when the button was clicked,
    // and it is still the right one when the button was pressed from the keyboard.
    if (auto* row = qobject_cast<TreeWidgetItemWidget*>(sender())) {
        QTreeWidget* tree = m_ui->treeWidget;
        for (int k = 0; k < tree->topLevelItemCount(); ++k) {
            QTreeWidgetItem* category = tree->topLevelItem(k);
            if (rowOf(category) == row)
                return category;
            for (int i = 0; i < category->childCount(); ++i) {
                if (rowOf(category->child(i)) == row)
                    return category->child(i);
            }
        }
    }
    QWidget* viewport = m_ui->treeWidget->viewport();
    return m_ui->treeWidget->itemAt(viewport->mapFromGlobal(QCursor::pos()));
}

void SpeechcraftWidget::setCurrentIndexes(QTreeWidgetItem* item)
{
    if (!item) {
        m_curCategory = 0;
        m_curPhrase = 0;
        return;
    }
    QTreeWidgetItem* category = item->parent() ? item->parent() : item;
    m_curCategory = m_ui->treeWidget->indexOfTopLevelItem(category);
    m_curPhrase = item->parent() ? phraseIndex(item) : 0;
}

void SpeechcraftWidget::unhighlight(QTreeWidgetItem* item)
{
    if (TreeWidgetItemWidget* row = rowOf(item))
        row->unhighlight();
}

void SpeechcraftWidget::selectItem(QTreeWidgetItem* item)
{
    // A chosen row takes over from the lit best hit.
    if (m_markedHit && m_markedHit != item && m_markedHit != m_currentItem)
        unhighlight(m_markedHit);
    m_markedHit = nullptr;
    if (item != m_currentItem) {
        unhighlight(m_currentItem);
        if (TreeWidgetItemWidget* row = rowOf(item)) {
            row->setSelected(true);
            row->highlight();
        }
    }
    m_currentItem = item;
}

void SpeechcraftWidget::syncExpandButton(QTreeWidgetItem* category)
{
    if (category && !category->parent()) {
        if (TreeWidgetItemWidget* row = rowOf(category))
            row->setExpandChecked(category->isExpanded());
    }
}

SpeechcraftAddWidget* SpeechcraftWidget::phraseEditor()
{
    if (!m_speechEditor) {
        m_speechEditor = new SpeechcraftAddWidget(this);
        makeDialog(m_speechEditor);
        connect(m_speechEditor, &SpeechcraftAddWidget::sigAddSpeech, this,
                &SpeechcraftWidget::slotAddSpeech);
        connect(m_speechEditor, &SpeechcraftAddWidget::sigEditSpeech, this,
                &SpeechcraftWidget::slotEditSpeech);
    }
    return m_speechEditor;
}

SpeechcraftTypeWidget* SpeechcraftWidget::categoryEditor()
{
    if (!m_typeEditor) {
        m_typeEditor = new SpeechcraftTypeWidget(this);
        makeDialog(m_typeEditor);
        connect(m_typeEditor, &SpeechcraftTypeWidget::sigAddSpeechTypeName, this,
                &SpeechcraftWidget::slotAddSpeechTypeName);
        connect(m_typeEditor, &SpeechcraftTypeWidget::sigRenameSpeechTypeName, this,
                &SpeechcraftWidget::slotRenameSpeechTypeName);
    }
    return m_typeEditor;
}

MessageBoxWidget* SpeechcraftWidget::messageBox()
{
    if (!m_messageBox) {
        m_messageBox = new MessageBoxWidget(QSize(), this);
        makeDialog(m_messageBox);
        connect(m_messageBox, &MessageBoxWidget::sigConfirm, this, &SpeechcraftWidget::slotConfirm);
    }
    return m_messageBox;
}

void SpeechcraftWidget::showMessage(int kind)
{
    messageBox()->setKind(static_cast<MessageBoxType>(kind));
    messageBox()->show();
}

// ---- tree and buttons

void SpeechcraftWidget::on_treeWidget_itemClicked(QTreeWidgetItem* item, int)
{
    setCurrentIndexes(item);
    m_currentItem = item;
}

void SpeechcraftWidget::on_treeWidget_itemPressed(QTreeWidgetItem* item, int)
{
    if (m_markedHit && m_markedHit != item && m_markedHit != m_currentItem)
        unhighlight(m_markedHit);
    m_markedHit = nullptr;
    if (m_currentItem && m_currentItem != item)
        unhighlight(m_currentItem);
    setCurrentIndexes(item);
    m_currentItem = item;
}

void SpeechcraftWidget::on_treeWidget_customContextMenuRequested(const QPoint& pos)
{
    for (const QPointer<QWidgetAction>& action : m_actions) {
        if (action)
            disconnect(action, nullptr, this, nullptr);
    }
    m_menu->clear(); // deletes the old actions with their entries

    for (int kind = 0; kind < CustomContextMenuWidget::KindCount; ++kind) {
        auto* action = new QWidgetAction(m_menu);
        auto* entry = new CustomContextMenuWidget();
        entry->setKind(kind);
        action->setDefaultWidget(entry);
        connect(action, &QAction::triggered, this, kActionSlots[kind]);
        m_actions[kind] = action;
    }

    QTreeWidget* tree = m_ui->treeWidget;
    QTreeWidgetItem* item = tree->itemAt(pos);
    QList<int> kinds;
    if (isPhrase(item)) {
        kinds = {CustomContextMenuWidget::AddSpeechType, CustomContextMenuWidget::AddSpeech,
                 CustomContextMenuWidget::MoveUp, CustomContextMenuWidget::MoveDown,
                 CustomContextMenuWidget::Remove};
    } else if (item) {
        kinds = {CustomContextMenuWidget::AddSpeechType, CustomContextMenuWidget::AddSpeech,
                 CustomContextMenuWidget::MoveUp,        CustomContextMenuWidget::MoveDown,
                 CustomContextMenuWidget::Rename,        CustomContextMenuWidget::Remove};
    } else {
        kinds = {CustomContextMenuWidget::AddSpeechType, CustomContextMenuWidget::AddSpeech,
                 CustomContextMenuWidget::Clear};
    }
    for (int kind : kinds)
        m_menu->addAction(m_actions[kind]);
    if (m_order.byUsage()) {
        const QString why = tr("按使用频率排序时不能移动，取消该排序后可移动");
        for (int kind : {CustomContextMenuWidget::MoveUp, CustomContextMenuWidget::MoveDown}) {
            m_actions[kind]->setEnabled(false);
            m_actions[kind]->setToolTip(why);
            m_actions[kind]->defaultWidget()->setEnabled(false);
            m_actions[kind]->defaultWidget()->setToolTip(why);
        }
    }
    m_menu->addSeparator();
    QAction* byUsage = m_menu->addAction(tr("按使用频率排序"));
    byUsage->setCheckable(true);
    byUsage->setChecked(m_order.byUsage());
    connect(byUsage, &QAction::toggled, this, &SpeechcraftWidget::setSortedByUsage);
    m_menu->addSeparator();
    connect(m_menu->addAction(tr("导出话术...")), &QAction::triggered, this,
            &SpeechcraftWidget::slotExportPhrases);
    connect(m_menu->addAction(tr("导入话术...")), &QAction::triggered, this,
            &SpeechcraftWidget::slotImportPhrases);
    connect(m_menu->addAction(tr("从备份恢复...")), &QAction::triggered, this,
            &SpeechcraftWidget::slotRestorePhrases);
    if (item) {
        m_currentItem = item;
        // A mouse press already made it the tree's current item; a menu opened from the
        // keyboard did not, and the menu's entries act on the tree's current item.
        tree->setCurrentItem(item);
    }
    setCurrentIndexes(item);
    m_menu->exec(QCursor::pos());
}

void SpeechcraftWidget::on_pushButton_add_speechcraft_clicked()
{
    slotAddSpeechAction();
}

void SpeechcraftWidget::on_pushButton_clear_speechcraft_list_clicked()
{
    slotClearSpeechAction();
}

void SpeechcraftWidget::on_pushButton_move_up_speechcraft_clicked()
{
    if (QTreeWidgetItem* item = m_ui->treeWidget->currentItem())
        moveUp(item);
}

void SpeechcraftWidget::on_pushButton_move_down_speechcraft_clicked()
{
    QTreeWidget* tree = m_ui->treeWidget;
    QTreeWidgetItem* item = tree->currentItem();
    if (!item)
        item = tree->topLevelItem(0);
    if (item)
        moveDown(item);
}

// ---- menu actions

void SpeechcraftWidget::slotAddSpeechTypeAction()
{
    categoryEditor()->setTarget(SpeechcraftTypeWidget::AddMode);
    categoryEditor()->show();
}

void SpeechcraftWidget::slotAddSpeechAction()
{
    DataMgr* data = DataMgr::instance();
    if (data->speechTypeCount() > 0) {
        phraseEditor()->setTarget(SpeechcraftAddWidget::AddMode, m_curCategory);
        phraseEditor()->show();
    } else {
        showMessage(EmptySpeechList);
    }
}

void SpeechcraftWidget::slotMoveUpSpeechAction()
{
    moveUp(m_ui->treeWidget->currentItem());
}

void SpeechcraftWidget::slotMoveDownSpeechAction()
{
    moveDown(m_currentItem);
}

void SpeechcraftWidget::slotRenameSpeechAction()
{
    categoryEditor()->setTarget(SpeechcraftTypeWidget::RenameMode, m_curCategory);
    categoryEditor()->show();
}

void SpeechcraftWidget::slotRemoveSpeechAciton()
{
    showMessage(isPhrase(m_ui->treeWidget->currentItem()) ? DeleteSpeech : DeleteSpeechType);
}

void SpeechcraftWidget::slotClearSpeechAction()
{
    showMessage(DeleteAllSpeechTypes);
}

// ---- results of the editors and the box

void SpeechcraftWidget::slotAddSpeechTypeName(QString name)
{
    QTreeWidget* tree = m_ui->treeWidget;
    auto* item = new PanelItem();
    TreeWidgetItemWidget* row = createRow(TreeWidgetItemWidget::Category, name);
    row->setExpandEnabled(false);
    tree->addTopLevelItem(item);
    tree->setItemWidget(item, 0, row);
    row->highlight();

    auto* speechType = new SPEECHTYPE();
    PhraseCodec::copyToField(speechType->title, SpeechTitleSize, PhraseCodec::encode(name));
    speechType->count = 0;
    speechType->head = nullptr;
    if (isPhrase(m_currentItem))
        unhighlight(m_currentItem);
    DataMgr::instance()->addSpeechType(speechType);
    m_order.categoryAppended();
    tree->setCurrentItem(item);
    m_currentItem = item;
    changed();
    // The new category matches no query: end the search so that the user sees it.
    m_ui->lineEdit_speechcraft_search->clear();
}

void SpeechcraftWidget::slotRenameSpeechTypeName(QString name)
{
    QTreeWidgetItem* item = m_ui->treeWidget->currentItem();
    if (!item || item->parent())
        return;
    if (TreeWidgetItemWidget* row = rowOf(item))
        row->setTitle(name);
    DataMgr::instance()->renameSpeechType(m_ui->treeWidget->indexOfTopLevelItem(item), name);
    changed();
}

void SpeechcraftWidget::slotAddSpeech(int row, SPEECHPTR speech)
{
    DataMgr* data = DataMgr::instance();
    QTreeWidget* tree = m_ui->treeWidget;
    QTreeWidgetItem* category = row >= 0 ? tree->topLevelItem(row) : nullptr;
    if (!category || !speech) {
        // The record is ours; the store frees one that has no category to go to.
        data->addSpeech(row, speech);
        return;
    }
    if (TreeWidgetItemWidget* typeRow = rowOf(category)) {
        typeRow->setExpandEnabled(true);
        typeRow->setExpandChecked(true);
    }
    auto* child = new PanelItem();
    category->addChild(child);
    TreeWidgetItemWidget* speechRow =
        createRow(TreeWidgetItemWidget::Phrase, PhraseCodec::speechTitle(*speech));
    tree->setItemWidget(child, 0, speechRow);
    unhighlight(m_currentItem);
    speechRow->setSelected(true);
    speechRow->highlight();
    // The checked button says the category is open: open it, also while the panel is hidden.
    category->setExpanded(true);
    tree->setCurrentItem(child);
    m_currentItem = child;
    data->addSpeech(row, speech);
    m_order.phraseAppended(row);
    changed();
    // Show the new phrase where it went, whether or not it matches the query.
    m_ui->lineEdit_speechcraft_search->clear();
}

void SpeechcraftWidget::slotEditSpeech(QString title, int category, int phrase)
{
    // The row of the phrase the editor was opened on, wherever the panel's selection is now.
    if (TreeWidgetItemWidget* row = rowOf(phraseItem(category, phrase)))
        row->setTitle(title);
    changed();
}

void SpeechcraftWidget::slotConfirm()
{
    DataMgr* data = DataMgr::instance();
    QTreeWidget* tree = m_ui->treeWidget;
    QTreeWidgetItem* item = tree->currentItem();
    switch (messageBox()->kind()) {
    case DeleteSpeech:
        if (isPhrase(item)) {
            QTreeWidgetItem* category = item->parent();
            const int k = tree->indexOfTopLevelItem(category);
            const int phrase = phraseIndex(item);
            data->removeSpeech(k, phrase);
            m_order.phraseRemoved(k, phrase);
            const SPEECHTYPE* speechType = data->speechType(k);
            if (speechType && speechType->count == 0) {
                if (TreeWidgetItemWidget* row = rowOf(category))
                    row->setExpandEnabled(false);
            }
            category->removeChild(item);
            forgetItem(item);
            delete item;
            changed();
        }
        break;
    case DeleteSpeechType:
        if (item && !item->parent()) {
            const int k = tree->indexOfTopLevelItem(item);
            forgetItem(item);
            delete tree->takeTopLevelItem(k);
            data->removeSpeechType(k);
            m_order.categoryRemoved(k);
            // The remembered place keeps naming the same category, or the first one when
            // its own category went.
            if (m_curCategory > k) {
                --m_curCategory;
            } else if (m_curCategory == k) {
                m_curCategory = 0;
                m_curPhrase = 0;
            }
            changed();
        }
        break;
    case DeleteAllSpeechTypes: {
        // Emptied on purpose, perhaps by mistake: a copy first, or nothing is emptied.
        QString error;
        if (!PhraseBackups().backup(PhraseBook::fromData(*data), &error)) {
            QMessageBox box(QMessageBox::Warning, tr("提示"),
                            tr("无法备份当前话术，未清空：%1").arg(error), QMessageBox::NoButton,
                            this);
            box.addButton(tr("确定"), QMessageBox::AcceptRole);
            box.exec();
            break;
        }
        for (int k = 0; k < tree->topLevelItemCount(); ++k)
            forgetItem(tree->topLevelItem(k));
        tree->clear();
        data->clearAll();
        m_curCategory = 0;
        m_curPhrase = 0;
        arrangeRows(m_order.byUsage());
        changed();
        break;
    }
    case EmptySpeechList:
        categoryEditor()->setTarget(SpeechcraftTypeWidget::AddMode);
        categoryEditor()->show();
        break;
    default:
        break;
    }
    m_currentItem = nullptr;
}

// ---- rows

void SpeechcraftWidget::slotExpand(bool isExpanded)
{
    QTreeWidgetItem* item = itemOfSender();
    if (!item)
        return;
    if (m_currentItem && m_currentItem != item)
        unhighlight(m_currentItem);
    m_currentItem = item;
    item->setExpanded(isExpanded);
}

void SpeechcraftWidget::slotItemEditSpeech()
{
    QTreeWidgetItem* item = itemOfSender();
    if (!isPhrase(item))
        return;
    m_ui->treeWidget->setCurrentItem(item);
    selectItem(item);
    setCurrentIndexes(item);
    phraseEditor()->setTarget(SpeechcraftAddWidget::EditMode, m_curCategory, m_curPhrase);
    phraseEditor()->show();
}

void SpeechcraftWidget::slotItemSendSpeech()
{
    qDebug("slotItemSendSpeech");
    QTreeWidgetItem* item = itemOfSender();
    if (!isPhrase(item))
        return;
    sendItem(item);
}

bool SpeechcraftWidget::sendPhrase(int category, int phrase)
{
    QTreeWidgetItem* item = phraseItem(category, phrase);
    if (!item)
        return false;
    sendItem(item);
    return true;
}

void SpeechcraftWidget::sendItem(QTreeWidgetItem* item)
{
    m_ui->treeWidget->setCurrentItem(item);
    selectItem(item);
    setCurrentIndexes(item);

    DataMgr* data = DataMgr::instance();
    const SPEECH* speech = data->findSpeech(m_curCategory, m_curPhrase);
    if (!speech)
        return;
    data->noteSent(m_curCategory, m_curPhrase);
    m_saver->schedule();
    // Ties in the search follow the counts from the next search on.
    m_searchIndexStale = true;
    if (m_order.byUsage())
        arrangeRowsWhenIdle();
    sendText(PhraseCodec::speechContent(*speech));
}

void SpeechcraftWidget::sendText(const QString& content)
{
    // Placeholders are filled in for this send only; the stored phrase keeps them.
    const QString text = PhrasePlaceholders::expand(content, QDateTime::currentDateTime(),
                                                    m_accountName ? m_accountName() : QString());
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    emit sigSendSpeech();
}

// ---- team library

QString SpeechcraftWidget::savedTeamLibraryPath()
{
    return TeamSource::load().location;
}

void SpeechcraftWidget::setTeamLibraryPath(const QString& path)
{
    setTeamSource(TeamSource::file(path));
}

void SpeechcraftWidget::setTeamSource(const TeamSource& source)
{
    QString error;
    if (!source.save(&error))
        QMessageBox::warning(this, tr("团队话术"), tr("团队话术设置没有保存：%1").arg(error));
    m_teamPanel->setVisible(!source.isEmpty());
    m_team->setSource(source);
}

void SpeechcraftWidget::showTeamLibrary()
{
    m_teamPanel->setBook(m_team->book());
    m_teamPanel->setError(m_team->error());
    m_teamPanel->setStatus(m_team->statusText());
    m_teamPanel->filter(m_ui->lineEdit_speechcraft_search->text());
}

void SpeechcraftWidget::copyTeamPhrase(const QString& category, const PhraseBookEntry& entry)
{
    // Into one's own category of the same name, made when there is none.
    DataMgr* data = DataMgr::instance();
    const QByteArray name = PhraseCodec::encode(category);
    int row = -1;
    const QList<QByteArray> titles = data->speechTypeTitles();
    for (int k = 0; k < titles.size() && row < 0; ++k) {
        if (PhraseCodec::decode(titles.at(k)) == category)
            row = k;
    }
    if (row < 0) {
        auto* speechType = new SPEECHTYPE();
        PhraseCodec::copyToField(speechType->title, SpeechTitleSize, name);
        data->addSpeechType(speechType);
        row = data->speechTypeCount() - 1;
    }
    auto* speech = new SPEECH();
    PhraseCodec::setSpeechTitle(speech, entry.title);
    PhraseCodec::setSpeechContent(speech, entry.content);
    data->addSpeech(row, speech);
    reloadLibrary();
    changed();
}

void SpeechcraftWidget::slotChooseTeamLibrary()
{
    TeamSourceDialog dialog(this);
    dialog.setSource(m_team->source());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TeamSource chosen = dialog.source();
    if (chosen != m_team->source())
        setTeamSource(chosen);
}

// ---- moving

void SpeechcraftWidget::moveUp(QTreeWidgetItem* item)
{
    // The rows sorted by usage do not show the library's order that a move changes.
    if (!item || m_order.byUsage())
        return;
    QTreeWidget* tree = m_ui->treeWidget;
    if (isPhrase(item)) {
        const int k = tree->indexOfTopLevelItem(item->parent());
        if (k == 0 && item->parent()->indexOfChild(item) == 0)
            return;
        moveSpeechItem(item, true);
    } else {
        if (tree->indexOfTopLevelItem(item) <= 0)
            return;
        moveTypeItem(item, true);
    }
}

void SpeechcraftWidget::moveDown(QTreeWidgetItem* item)
{
    if (!item || m_order.byUsage())
        return;
    QTreeWidget* tree = m_ui->treeWidget;
    const int last = tree->topLevelItemCount() - 1;
    if (isPhrase(item)) {
        QTreeWidgetItem* category = item->parent();
        if (tree->indexOfTopLevelItem(category) == last &&
            category->indexOfChild(item) == category->childCount() - 1)
            return;
        moveSpeechItem(item, false);
    } else {
        const int k = tree->indexOfTopLevelItem(item);
        if (k < 0 || k >= last)
            return;
        moveTypeItem(item, false);
    }
}

void SpeechcraftWidget::moveSpeechItem(QTreeWidgetItem* item, bool up)
{
    DataMgr* data = DataMgr::instance();
    QTreeWidget* tree = m_ui->treeWidget;
    QTreeWidgetItem* category = item->parent();
    const int k = tree->indexOfTopLevelItem(category);
    const int i = category->indexOfChild(item);

    if (m_currentItem != item)
        unhighlight(m_currentItem);
    // The row widget goes with the item when it leaves the tree: make its successor first.
    const TreeWidgetItemWidget* oldRow = rowOf(item);
    TreeWidgetItemWidget* row =
        createRow(TreeWidgetItemWidget::Phrase, oldRow ? oldRow->title() : QString());

    const bool expanded = item->isExpanded();
    category->takeChild(i);
    QTreeWidgetItem* target = category;
    if (up) {
        if (i > 0) {
            category->insertChild(i - 1, item);
        } else {
            target = tree->topLevelItem(k - 1);
            target->addChild(item);
            if (TreeWidgetItemWidget* targetRow = rowOf(target))
                targetRow->setExpandEnabled(true);
        }
        data->moveSpeechUp(k, i);
    } else {
        if (i < category->childCount()) {
            category->insertChild(i + 1, item);
        } else {
            target = tree->topLevelItem(k + 1);
            target->insertChild(0, item);
            if (TreeWidgetItemWidget* targetRow = rowOf(target))
                targetRow->setExpandEnabled(true);
        }
        data->moveSpeechDown(k, i);
    }

    item->setExpanded(expanded);
    tree->setItemWidget(item, 0, row);
    row->setSelected(true);
    row->highlight();
    tree->setCurrentItem(item);
    m_currentItem = item;
    setCurrentIndexes(item);
    if (category->childCount() == 0) {
        if (TreeWidgetItemWidget* categoryRow = rowOf(category))
            categoryRow->setExpandEnabled(false);
    }
    syncExpandButton(target);
    changed();
}

void SpeechcraftWidget::moveTypeItem(QTreeWidgetItem* item, bool up)
{
    QTreeWidget* tree = m_ui->treeWidget;
    const int k = tree->indexOfTopLevelItem(item);

    if (m_currentItem != item)
        unhighlight(m_currentItem);
    // Every row widget under the item is lost when it leaves the tree: rebuild them all.
    QList<TreeWidgetItemWidget*> childRows;
    for (int i = 0; i < item->childCount(); ++i) {
        const TreeWidgetItemWidget* old = rowOf(item->child(i));
        childRows.append(createRow(TreeWidgetItemWidget::Phrase, old ? old->title() : QString()));
    }
    const TreeWidgetItemWidget* oldRow = rowOf(item);
    TreeWidgetItemWidget* row =
        createRow(TreeWidgetItemWidget::Category, oldRow ? oldRow->title() : QString());
    row->setExpandEnabled(item->childCount() > 0);

    const bool open = item->isExpanded();
    tree->takeTopLevelItem(k);
    tree->insertTopLevelItem(up ? k - 1 : k + 1, item);
    tree->setItemWidget(item, 0, row);
    for (int i = 0; i < item->childCount(); ++i)
        tree->setItemWidget(item->child(i), 0, childRows.at(i));
    item->setExpanded(open);
    row->setExpandChecked(open);
    tree->setCurrentItem(item);
    DataMgr::instance()->moveSpeechType(k, up ? 1 : 0);
    m_currentItem = item;
    row->setSelected(true);
    row->highlight();
    setCurrentIndexes(item);
    changed();
}

// ---- search

void SpeechcraftWidget::on_lineEdit_speechcraft_search_textChanged(const QString& text)
{
    // The clear button shows only over text, so it is put in with the first text: its icon
    // comes from the system's icon theme, whose lookup is slow enough to delay the start.
    QLineEdit* field = m_ui->lineEdit_speechcraft_search;
    if (!text.isEmpty() && !field->isClearButtonEnabled())
        field->setClearButtonEnabled(true);
    const bool active = !text.trimmed().isEmpty();
    if (active && !m_search.hasSnapshot())
        startSearch();
    if (m_searchIndexStale) {
        m_search.reindex(*DataMgr::instance());
        m_searchIndexStale = false;
    }
    m_search.apply(text);
    showSearchResult();
    m_teamPanel->filter(text);
    if (!active && m_search.hasSnapshot())
        endSearch();
}

void SpeechcraftWidget::startSearch()
{
    QTreeWidget* tree = m_ui->treeWidget;
    PhraseSearch::Snapshot snapshot;
    for (int k = 0; k < tree->topLevelItemCount(); ++k) {
        QTreeWidgetItem* category = tree->topLevelItem(k);
        snapshot.expanded.insert(category, category->isExpanded());
    }
    snapshot.treeCurrent = tree->currentItem();
    snapshot.panelCurrent = m_currentItem;
    snapshot.scroll = tree->verticalScrollBar()->value();
    m_search.remember(snapshot);
}

void SpeechcraftWidget::endSearch()
{
    QTreeWidget* tree = m_ui->treeWidget;
    markFirstHit(nullptr);
    const PhraseSearch::Restore restore = m_search.finish(tree->currentItem(), m_currentItem);
    // Only items still in the tree are touched: the keys are never used as pointers.
    QTreeWidgetItem* treeCurrent = nullptr;
    QTreeWidgetItem* panelCurrent = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item == restore.treeCurrent)
            treeCurrent = item;
        if (item == restore.panelCurrent)
            panelCurrent = item;
    }
    for (int k = 0; k < tree->topLevelItemCount(); ++k) {
        QTreeWidgetItem* category = tree->topLevelItem(k);
        const auto it = restore.expanded.constFind(category);
        if (it != restore.expanded.constEnd())
            category->setExpanded(it.value());
    }
    if (restore.keepSelection) {
        QTreeWidgetItem* current = tree->currentItem();
        if (current && current->parent())
            current->parent()->setExpanded(true);
        tree->doItemsLayout();
        if (current)
            tree->scrollToItem(current);
    } else {
        tree->setCurrentItem(treeCurrent);
        if (m_currentItem != panelCurrent)
            unhighlight(m_currentItem);
        m_currentItem = panelCurrent;
        if (TreeWidgetItemWidget* row = rowOf(panelCurrent)) {
            row->setSelected(true);
            row->highlight();
        }
        // The scroll range follows the rows shown again only once the tree has laid them out.
        tree->doItemsLayout();
        tree->verticalScrollBar()->setValue(restore.scroll);
    }
}

void SpeechcraftWidget::showSearchResult()
{
    DataMgr* data = DataMgr::instance();
    QTreeWidget* tree = m_ui->treeWidget;
    const bool active = m_search.isActive();
    QVector<const SPEECH*> records;
    for (int k = 0; k < tree->topLevelItemCount(); ++k) {
        QTreeWidgetItem* category = tree->topLevelItem(k);
        const bool shown = !active || m_search.categoryShown(k);
        category->setHidden(!shown);
        if (active && shown && !category->isExpanded())
            category->setExpanded(true);
        // The records are gathered once: looking each one up would go down the chain from
        // its head every time.
        records.clear();
        const SPEECHTYPE* speechType = data->speechType(k);
        for (const SPEECH* speech = speechType ? speechType->head : nullptr; speech;
             speech = speech->next)
            records.append(speech);
        for (int i = 0; i < category->childCount(); ++i) {
            QTreeWidgetItem* child = category->child(i);
            const int phrase = m_order.phraseAt(k, i);
            const SPEECH* record = records.value(phrase);
            const PhraseSearch::Mark& mark = m_search.mark(k, phrase);
            const bool hit = active && mark.shown;
            child->setHidden(active && !hit);
            TreeWidgetItemWidget* row = rowOf(child);
            if (!row)
                continue;
            const bool inTitle = hit && mark.field == PhraseMatcher::Title;
            row->setTitleMatch(inTitle ? mark.start : -1, mark.length);
            const SPEECH* speech = hit && !inTitle ? record : nullptr;
            row->setContentMatch(speech ? PhraseCodec::speechContent(*speech) : QString(),
                                 mark.start, mark.length);
        }
    }
    QTreeWidgetItem* first = active ? firstHitItem() : nullptr;
    markFirstHit(first);
    if (first)
        tree->scrollToItem(first);
}

QTreeWidgetItem* SpeechcraftWidget::firstHitItem() const
{
    const PhraseSearch::Place place = m_search.firstHit();
    return place.isValid() ? phraseItem(place.category, place.phrase) : nullptr;
}

void SpeechcraftWidget::markFirstHit(QTreeWidgetItem* item)
{
    if (m_markedHit && m_markedHit != item && m_markedHit != m_currentItem)
        unhighlight(m_markedHit);
    m_markedHit = item;
    if (item && item != m_currentItem) {
        // Moves give an item a fresh row: light it whether or not it was lit before.
        if (TreeWidgetItemWidget* row = rowOf(item)) {
            row->setSelected(true);
            row->highlight();
        }
    }
}

void SpeechcraftWidget::forgetItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    for (int i = 0; i < item->childCount(); ++i)
        forgetItem(item->child(i));
    m_search.forget(item);
    if (m_markedHit == item)
        m_markedHit = nullptr;
}

void SpeechcraftWidget::onTreeCurrentChanged(QTreeWidgetItem* current)
{
    // Walking the results with the arrow keys chooses the row the keys are on.
    if (m_search.isActive() && current && m_ui->treeWidget->hasFocus()) {
        selectItem(current);
        setCurrentIndexes(current);
    }
}

bool SpeechcraftWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Leave && m_orderStale && watched == m_ui->treeWidget->viewport())
        arrangeRows(m_order.byUsage());
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    QLineEdit* field = m_ui->lineEdit_speechcraft_search;
    QTreeWidget* tree = m_ui->treeWidget;
    if (watched == field) {
        if (key == Qt::Key_Escape && !field->text().isEmpty()) {
            field->clear();
            return true;
        }
        if (!m_search.isActive() || !(enter || key == Qt::Key_Down))
            return QWidget::eventFilter(watched, event);
        QTreeWidgetItem* hit = firstHitItem();
        if (hit && enter) {
            sendItem(hit);
        } else if (hit) {
            tree->setFocus(Qt::TabFocusReason);
            tree->setCurrentItem(hit);
            selectItem(hit);
            setCurrentIndexes(hit);
        }
        return true;
    }
    if (watched == tree && m_search.isActive()) {
        QTreeWidgetItem* current = tree->currentItem();
        if (enter && isPhrase(current)) {
            sendItem(current);
            return true;
        }
        if (key == Qt::Key_Escape) {
            field->clear();
            field->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (key == Qt::Key_Up && current && !tree->itemAbove(current)) {
            field->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
