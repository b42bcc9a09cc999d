#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "base/phrases/phrasesearch.h"
#include "base/phrases/phrasevieworder.h"
#include "base/phrases/speech.h"

class QMenu;
class QTreeWidgetItem;
class QWidgetAction;
class MessageBoxWidget;
class PhraseSaver;
class SpeechcraftAddWidget;
class SpeechcraftTypeWidget;
class TeamLibrary;
class TeamLibraryEditor;
class TeamPhrasePanel;
class TeamSource;
struct PhraseBookEntry;
class TreeWidgetItemWidget;

namespace Ui {
class SpeechcraftWidget;
}

// The phrase panel: the phrase library as a tree of categories and their phrases, with the
// right-click menu, the buttons below the tree and the two editors. Every operation changes
// the store and the tree together, so the tree is never rebuilt after construction.
// Sending a phrase puts its text on the clipboard and emits sigSendSpeech.
class SpeechcraftWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SpeechcraftWidget)
public:
    explicit SpeechcraftWidget(QWidget* parent = nullptr);
    ~SpeechcraftWidget() override;

    // The panel's own current item: the one the last click, menu or operation was about.
    QTreeWidgetItem* currentItem() const { return m_currentItem; }
    // The place in the library of the phrase or category the last click, menu or send was
    // about: the category's row and the phrase's position in it (0 for a category). The
    // editors are opened on it.
    int currentCategory() const { return m_curCategory; }
    int currentPhrase() const { return m_curPhrase; }
    // The writer that saves the library shortly after every change.
    PhraseSaver* saver() const { return m_saver; }
    // The search over the library; active while the search field holds a query.
    const PhraseSearch& search() const { return m_search; }
    // The display name of the account on show, asked at each send to fill in {账号}.
    void setAccountNameSource(std::function<QString()> source);
    // Shows the library in memory again after it was replaced as a whole (import, restore).
    void reloadLibrary();

    // Sends the phrase at (category, position in the library) as a click on its row would;
    // false when there is no such phrase.
    bool sendPhrase(int category, int phrase);

    // The view option "按使用频率排序": the phrases of each category listed by how often they
    // were sent, without changing the library's order. Kept in the store for the next start.
    bool isSortedByUsage() const { return m_order.byUsage(); }
    void setSortedByUsage(bool on);
    // The place in the library of a phrase item, whatever row it is shown in; -1 for none.
    int phraseIndex(const QTreeWidgetItem* item) const;

    // The team library ("团队话术"): a file followed read-only, or the file on the team's
    // server (edited there by whom the server lets write), shown above one's own.
    TeamLibrary* teamLibrary() const { return m_team; }
    TeamPhrasePanel* teamPanel() const { return m_teamPanel; }
    TeamLibraryEditor* teamEditor() const { return m_teamEditor; }
    // Follows `path` (empty: none) and keeps it as the setting.
    void setTeamLibraryPath(const QString& path);
    // Follows `source` (None: none) and keeps it as the setting, its login protected.
    void setTeamSource(const TeamSource& source);
    // The setting's file path or address, as kept in the store.
    static QString savedTeamLibraryPath();

    // The phrase editor, the category editor and the panel's message box, framed dialogs of
    // the panel. Each is built the first time it is asked for, not with the panel: building
    // and framing them is a good part of the time to the program's first window.
    SpeechcraftAddWidget* phraseEditor();
    SpeechcraftTypeWidget* categoryEditor();
    MessageBoxWidget* messageBox();

signals:
    void sigSendSpeech();

public slots:
    void on_pushButton_add_speechcraft_clicked();
    void on_pushButton_clear_speechcraft_list_clicked();
    void on_pushButton_move_up_speechcraft_clicked();
    void on_pushButton_move_down_speechcraft_clicked();
    void on_treeWidget_customContextMenuRequested(const QPoint& pos);
    void on_treeWidget_itemClicked(QTreeWidgetItem* item, int column);
    void on_treeWidget_itemPressed(QTreeWidgetItem* item, int column);

    void slotAddSpeechTypeAction();
    void slotAddSpeechAction();
    void slotMoveUpSpeechAction();
    void slotMoveDownSpeechAction();
    void slotRenameSpeechAction();
    void slotRemoveSpeechAciton();
    void slotClearSpeechAction();

    void slotAddSpeechTypeName(QString name);
    void slotRenameSpeechTypeName(QString name);
    void slotAddSpeech(int row, SPEECHPTR speech);
    void slotEditSpeech(QString title, int category, int phrase);
    void slotConfirm();

    void slotExpand(bool isExpanded);
    void slotItemEditSpeech();
    void slotItemSendSpeech();

    void on_lineEdit_speechcraft_search_textChanged(const QString& text);

    // Export, import and restore, with their dialogs; also reached from the main menu.
    void slotExportPhrases();
    void slotImportPhrases();
    void slotRestorePhrases();
    // Asks for the team library's file or server address ("团队话术..."), or to stop using one.
    void slotChooseTeamLibrary();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTree();
    // Puts the rows of every category in library order or by usage (with the counts as they
    // are now) and makes that the view's order; the items (and their widgets, expansion and
    // selection) move with them.
    void arrangeRows(bool byUsage);
    // A send changed the counts: sort again now, or once the pointer has left the rows so
    // that no row moves away under a click.
    void arrangeRowsWhenIdle();
    // The item showing the phrase at (category, place in the library).
    QTreeWidgetItem* phraseItem(int category, int phrase) const;
    // Moving items would change the library's order behind a view that hides it.
    void syncMoveButtons();
    TreeWidgetItemWidget* createRow(int kind, const QString& title);
    TreeWidgetItemWidget* rowOf(QTreeWidgetItem* item) const;
    // The item whose row sent the current signal, else the item under the mouse cursor.
    QTreeWidgetItem* itemOfSender() const;
    void setCurrentIndexes(QTreeWidgetItem* item);
    // Makes `item` the panel's current item, taking the highlight from the previous one.
    void selectItem(QTreeWidgetItem* item);
    void unhighlight(QTreeWidgetItem* item);
    void syncExpandButton(QTreeWidgetItem* category);

    void moveUp(QTreeWidgetItem* item);
    void moveDown(QTreeWidgetItem* item);
    void moveSpeechItem(QTreeWidgetItem* item, bool up);
    void moveTypeItem(QTreeWidgetItem* item, bool up);

    void showMessage(int kind);
    void changed();
    // Puts the phrase's content on the clipboard and asks for it to be pasted.
    void sendItem(QTreeWidgetItem* item);
    void sendText(const QString& content);
    void copyTeamPhrase(const QString& category, const PhraseBookEntry& entry);
    void showTeamLibrary();

    // ---- search
    void startSearch();
    void endSearch();
    // Shows the rows the search lets through, with their marks.
    void showSearchResult();
    QTreeWidgetItem* firstHitItem() const;
    void markFirstHit(QTreeWidgetItem* item);
    void forgetItem(QTreeWidgetItem* item);
    void onTreeCurrentChanged(QTreeWidgetItem* current);

    Ui::SpeechcraftWidget* m_ui;
    QPointer<SpeechcraftAddWidget> m_speechEditor;
    QPointer<SpeechcraftTypeWidget> m_typeEditor;
    QPointer<MessageBoxWidget> m_messageBox;
    QPointer<QMenu> m_menu;
    QPointer<QWidgetAction> m_actions[7];
    QTreeWidgetItem* m_currentItem = nullptr;
    int m_curCategory = 0;
    int m_curPhrase = 0;
    PhraseSearch m_search;
    PhraseViewOrder m_order;
    bool m_orderStale = false;
    bool m_searchIndexStale = true;
    // The best hit's row, lit while searching so that the user sees what Enter sends.
    QTreeWidgetItem* m_markedHit = nullptr;
    std::function<QString()> m_accountName;
    PhraseSaver* m_saver;
    TeamLibrary* m_team;
    TeamPhrasePanel* m_teamPanel;
    TeamLibraryEditor* m_teamEditor;
};
