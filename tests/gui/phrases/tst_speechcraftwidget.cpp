#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidgetAction>

#include <memory>

#include <bg/bridge.h>

#include "gui/dialogs/messageboxwidget.h"
#include "gui/skin/skinmgr.h"
#include "paneltesthelpers.h"
#include "gui/phrases/customcontextmenuwidget.h"
#include "base/phrases/phrasesaver.h"
#include "gui/phrases/speechcraftaddwidget.h"
#include "gui/phrases/speechcrafttypewidget.h"
#include "gui/phrases/speechcraftwidget.h"
#include "testenv.h"

using paneltest::rowOf;
using paneltest::storeLayout;
using paneltest::treeLayout;

class TestSpeechcraftWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartShowsTheDefaultCategory();
    void buildsTheTreeFromTheLibrary();
    void addSpeechWithoutCategoryLeadsToTheCategoryEditor();
    void menuEntriesPerTarget_data();
    void menuEntriesPerTarget();
    void movesKeepTreeAndStoreInStep_data();
    void movesKeepTreeAndStoreInStep();
    void moveDownWithoutCurrentItemMovesTheFirstCategory();
    void menuMoveDownUsesTheRightClickedItem();
    void deletingThroughTheBox_data();
    void deletingThroughTheBox();
    void clearListLeavesAnEmptyTree();
    void renameThroughTheMenu();
    void anOpenEditorKeepsItsPhrase();
    void sendingPutsTheLinesOnTheClipboard();
    void expandButtonOpensAndClosesItsCategory();
    void changesAreSavedOnceTheyHaveSettled();

    void rowTitlesAreElided_data();
    void rowTitlesAreElided();
    void rowHighlightReplacesTheRule();
    void rowDoubleClickOnTheTitleToggles();
    void menuEntryKindsAndHover_data();
    void menuEntryKindsAndHover();
    void menuEntryGreyedWhileUnavailable();

private:
    SpeechcraftWidget* makePanel(const QString& layout);
    QTreeWidget* tree() const { return m_panel->findChild<QTreeWidget*>("treeWidget"); }
    QPushButton* button(const char* name) const { return m_panel->findChild<QPushButton*>(name); }
    MessageBoxWidget* panelBox() const;
    QTreeWidgetItem* itemAt(const QString& path) const;
    void clickItem(QTreeWidgetItem* item);
    void openAll();
    bool showPanel();
    QStringList openMenuAt(const QPoint& pos, const QString& trigger = QString());
    void confirmBox();

    std::unique_ptr<SpeechcraftWidget> m_panel;
};

void TestSpeechcraftWidget::init()
{
    paneltest::resetLibrary();
    QGuiApplication::clipboard()->clear();
}

void TestSpeechcraftWidget::cleanup()
{
    m_panel.reset();
}

SpeechcraftWidget* TestSpeechcraftWidget::makePanel(const QString& layout)
{
    paneltest::resetLibrary(layout);
    return showPanel() ? m_panel.get() : nullptr;
}

bool TestSpeechcraftWidget::showPanel()
{
    m_panel = std::make_unique<SpeechcraftWidget>();
    m_panel->resize(216, 700);
    m_panel->show();
    return QTest::qWaitForWindowExposed(m_panel.get());
}

void TestSpeechcraftWidget::clickItem(QTreeWidgetItem* item)
{
    QVERIFY(paneltest::clickRow(tree(), item));
}

// Opens every category the way the user does, so that their buttons follow.
void TestSpeechcraftWidget::openAll()
{
    for (int k = 0; k < tree()->topLevelItemCount(); ++k)
        tree()->topLevelItem(k)->setExpanded(true);
}

MessageBoxWidget* TestSpeechcraftWidget::panelBox() const
{
    return m_panel->findChild<MessageBoxWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// "1" is category 1, "1/0" its first phrase.
QTreeWidgetItem* TestSpeechcraftWidget::itemAt(const QString& path) const
{
    const QStringList parts = path.split('/');
    QTreeWidgetItem* item = tree()->topLevelItem(parts.at(0).toInt());
    if (item && parts.size() > 1)
        item = item->child(parts.at(1).toInt());
    return item;
}

QStringList TestSpeechcraftWidget::openMenuAt(const QPoint& pos, const QString& trigger)
{
    return paneltest::chooseFromMenu(m_panel.get(), tree(), pos, trigger);
}

void TestSpeechcraftWidget::confirmBox()
{
    MessageBoxWidget* box = panelBox();
    QVERIFY(box && box->isVisible());
    QTest::mouseClick(box->findChild<QPushButton*>("pushButton_deletemessage_ok"), Qt::LeftButton);
    QVERIFY(!box->isVisible());
}

void TestSpeechcraftWidget::firstStartShowsTheDefaultCategory()
{
    QVERIFY(makePanel(QString()));
    QCOMPARE(tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* item = tree()->topLevelItem(0);
    TreeWidgetItemWidget* row = rowOf(tree(), item);
    QVERIFY(row);
    QCOMPARE(row->kind(), int(TreeWidgetItemWidget::Category));
    QCOMPARE(row->shownTitle(), QString::fromUtf8("默认分类"));
    QVERIFY(!row->isExpandEnabled()); // no expand image
    QCOMPARE(tree()->currentItem(), item);
    QCOMPARE(m_panel->currentItem(), nullptr);
    QCOMPARE(storeLayout(*DataMgr::instance()), QString::fromUtf8("默认分类[]"));
    QVERIFY(tree()->isHeaderHidden());
    QCOMPARE(m_panel->focusPolicy(), Qt::StrongFocus);
    QVERIFY(!m_panel->styleSheet().isEmpty());

    // The new category is saved like any other change: exactly its two keys.
    QSignalSpy saved(m_panel->saver(), &PhraseSaver::saved);
    QVERIFY(saved.wait());
    std::string value;
    QVERIFY(bg::CD->store->read("0", &value));
    QCOMPARE(QByteArray::fromStdString(value), PhraseCodec::encode(QString::fromUtf8("默认分类")));
    QVERIFY(bg::CD->store->read("0_count", &value));
    QCOMPARE(value, std::string("0"));
    QVERIFY(!bg::CD->store->read("1", &value));
}

void TestSpeechcraftWidget::buildsTheTreeFromTheLibrary()
{
    QVERIFY(makePanel(QString::fromUtf8("问候[早安,晚安] 空[] 售后[退货]")));
    QCOMPARE(treeLayout(tree()), QString::fromUtf8("问候[早安,晚安] 空[] 售后[退货]"));
    QVERIFY(rowOf(tree(), itemAt("0"))->isExpandEnabled());
    QVERIFY(!rowOf(tree(), itemAt("1"))->isExpandEnabled());
    QCOMPARE(rowOf(tree(), itemAt("0/1"))->kind(), int(TreeWidgetItemWidget::Phrase));
    QCOMPARE(m_panel->currentItem(), nullptr);
    QVERIFY(!m_panel->saver()->isPending()); // nothing changed
}

void TestSpeechcraftWidget::addSpeechWithoutCategoryLeadsToTheCategoryEditor()
{
    QVERIFY(makePanel(QString::fromUtf8("甲[]")));
    QTest::mouseClick(button("pushButton_clear_speechcraft_list"), Qt::LeftButton);
    confirmBox();
    QCOMPARE(DataMgr::instance()->speechTypeCount(), 0);

    QTest::mouseClick(button("pushButton_add_speechcraft"), Qt::LeftButton);
    MessageBoxWidget* box = panelBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->kind(), EmptySpeechList);
    QCOMPARE(box->findChild<QLabel*>("label_deletemessage_hint")->text(),
             QString::fromUtf8("当前列表为空，去新增分类！"));
    // The phrase editor is built when first opened: it must not be there, or not be shown.
    auto* phraseEditor = m_panel->findChild<SpeechcraftAddWidget*>();
    QVERIFY(!phraseEditor || !phraseEditor->isVisible());

    confirmBox();
    auto* typeEditor = m_panel->findChild<SpeechcraftTypeWidget*>();
    QVERIFY(typeEditor->isVisible());
    QCOMPARE(typeEditor->mode(), SpeechcraftTypeWidget::AddMode);
    QCOMPARE(typeEditor->findChild<QLabel*>("label_speechcrafttype_title")->text(),
             QString::fromUtf8("新增分类"));

    // The name it returns becomes the first category, and then a phrase can be added.
    paneltest::typeText(typeEditor->findChild<QLineEdit*>("lineEdit_speechcrafttype_text"),
                        QString::fromUtf8("新的"));
    QTest::mouseClick(typeEditor->findChild<QPushButton*>("pushButton_speechcrafttype_ok"),
                      Qt::LeftButton);
    QVERIFY(!typeEditor->isVisible());
    QCOMPARE(treeLayout(tree()), QString::fromUtf8("新的[]"));
    QCOMPARE(storeLayout(*DataMgr::instance()), QString::fromUtf8("新的[]"));
    QCOMPARE(m_panel->currentItem(), itemAt("0"));
    QVERIFY(rowOf(tree(), itemAt("0"))->isHighlighted());
    QTest::mouseClick(button("pushButton_add_speechcraft"), Qt::LeftButton);
    phraseEditor = m_panel->findChild<SpeechcraftAddWidget*>();
    QVERIFY(phraseEditor && phraseEditor->isVisible());
    QCOMPARE(phraseEditor->mode(), SpeechcraftAddWidget::AddMode);
    phraseEditor->close();
}

void TestSpeechcraftWidget::menuEntriesPerTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("typeIndex");
    QTest::addColumn<int>("speechIndex");

    const QString add = QString::fromUtf8("新增分类");
    const QString addSpeech = QString::fromUtf8("新增话术");
    const QString up = QString::fromUtf8("上移");
    const QString down = QString::fromUtf8("下移");
    QTest::newRow("empty space") << QString()
                                 << QStringList{add, addSpeech, QString::fromUtf8("清空列表")} << 0
                                 << 0;
    QTest::newRow("category") << "1" << QStringList{add,
                                                    addSpeech,
                                                    up,
                                                    down,
                                                    QString::fromUtf8("重命名"),
                                                    QString::fromUtf8("删除")}
                              << 1 << 0;
    QTest::newRow("phrase") << "1/1"
                            << QStringList{add, addSpeech, up, down, QString::fromUtf8("删除")} << 1
                            << 1;
}

void TestSpeechcraftWidget::menuEntriesPerTarget()
{
    QFETCH(QString, target);
    QFETCH(QStringList, entries);
    QFETCH(int, typeIndex);
    QFETCH(int, speechIndex);
    // Every target also offers the view by usage and the library's export, import and restore.
    entries << QString::fromUtf8("按使用频率排序") << QString::fromUtf8("导出话术...")
            << QString::fromUtf8("导入话术...") << QString::fromUtf8("从备份恢复...");

    QVERIFY(makePanel(QString::fromUtf8("甲[a] 乙[b,c]")));
    openAll();
    // The place the menu was opened for replaces the one of an earlier click.
    clickItem(itemAt(target.isEmpty() ? QStringLiteral("1/1") : QStringLiteral("0/0")));
    QTreeWidgetItem* item = target.isEmpty() ? nullptr : itemAt(target);
    const QPoint pos =
        item ? tree()->visualItemRect(item).center() : QPoint(10, tree()->viewport()->height() - 5);
    QCOMPARE(tree()->itemAt(pos), item);

    QCOMPARE(openMenuAt(pos), entries);
    QCOMPARE(m_panel->currentCategory(), typeIndex);
    QCOMPARE(m_panel->currentPhrase(), speechIndex);
    if (item)
        QCOMPARE(m_panel->currentItem(), item);

    // The menu is rebuilt on every right-click: a second one offers the same, once.
    QCOMPARE(openMenuAt(pos), entries);
    // (and the separators around the view entry)
    QCOMPARE(m_panel->findChild<QMenu*>("menuSel_right")->actions().size(), entries.size() + 2);
}

void TestSpeechcraftWidget::movesKeepTreeAndStoreInStep_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expandEnabled"); // one letter per category: y or n

    // Start: A[a0,a1] B[b0] C[c0]
    QTest::newRow("first phrase of the first category up")
        << "0/0" << true << "A[a0,a1] B[b0] C[c0]"
        << "0/0"
        << "yyy";
    QTest::newRow("last phrase of the last category down")
        << "2/0" << false << "A[a0,a1] B[b0] C[c0]"
        << "2/0"
        << "yyy";
    QTest::newRow("phrase up inside its category") << "0/1" << true << "A[a1,a0] B[b0] C[c0]"
                                                   << "0/0"
                                                   << "yyy";
    QTest::newRow("phrase down inside its category") << "0/0" << false << "A[a1,a0] B[b0] C[c0]"
                                                     << "0/1"
                                                     << "yyy";
    QTest::newRow("first phrase up into the previous category")
        << "1/0" << true << "A[a0,a1,b0] B[] C[c0]"
        << "0/2"
        << "yny";
    QTest::newRow("last phrase down into the next category")
        << "1/0" << false << "A[a0,a1] B[] C[b0,c0]"
        << "2/0"
        << "yny";
    QTest::newRow("first category up") << "0" << true << "A[a0,a1] B[b0] C[c0]"
                                       << "0"
                                       << "yyy";
    QTest::newRow("last category down") << "2" << false << "A[a0,a1] B[b0] C[c0]"
                                        << "2"
                                        << "yyy";
    QTest::newRow("category up") << "1" << true << "B[b0] A[a0,a1] C[c0]"
                                 << "0"
                                 << "yyy";
    QTest::newRow("category down") << "0" << false << "B[b0] A[a0,a1] C[c0]"
                                   << "1"
                                   << "yyy";
}

void TestSpeechcraftWidget::movesKeepTreeAndStoreInStep()
{
    QFETCH(QString, item);
    QFETCH(bool, up);
    QFETCH(QString, expected);
    QFETCH(QString, current);
    QFETCH(QString, expandEnabled);

    QVERIFY(makePanel(QStringLiteral("A[a0,a1] B[b0] C[c0]")));
    openAll();
    QTreeWidgetItem* moving = itemAt(item);
    clickItem(moving);
    QCOMPARE(tree()->currentItem(), moving);
    QCOMPARE(m_panel->currentItem(), moving);

    QTest::mouseClick(
        button(up ? "pushButton_move_up_speechcraft" : "pushButton_move_down_speechcraft"),
        Qt::LeftButton);
    QCOMPARE(treeLayout(tree()), expected);
    QCOMPARE(storeLayout(*DataMgr::instance()), expected);
    QCOMPARE(tree()->currentItem(), itemAt(current));
    QCOMPARE(m_panel->currentItem(), itemAt(current));
    QString enabled;
    for (int k = 0; k < tree()->topLevelItemCount(); ++k)
        enabled += rowOf(tree(), itemAt(QString::number(k)))->isExpandEnabled() ? 'y' : 'n';
    QCOMPARE(enabled, expandEnabled);
    // Every row has a live widget after the move, and the moved one is highlighted.
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        QVERIFY(rowOf(tree(), *it));
    QVERIFY(rowOf(tree(), itemAt(current))->isHighlighted());
    // The expand button of an open category shows it open.
    for (int k = 0; k < tree()->topLevelItemCount(); ++k) {
        QTreeWidgetItem* category = itemAt(QString::number(k));
        QCOMPARE(rowOf(tree(), category)->isExpandChecked(), category->isExpanded());
    }
}

void TestSpeechcraftWidget::moveDownWithoutCurrentItemMovesTheFirstCategory()
{
    QVERIFY(makePanel(QStringLiteral("A[a0] B[b0] C[]")));
    // A tree that gets the focus makes its first row current by itself: take that away.
    tree()->setCurrentItem(nullptr);
    QCOMPARE(tree()->currentItem(), nullptr);
    QTest::mouseClick(button("pushButton_move_down_speechcraft"), Qt::LeftButton);
    QCOMPARE(treeLayout(tree()), QStringLiteral("B[b0] A[a0] C[]"));
    QCOMPARE(storeLayout(*DataMgr::instance()), QStringLiteral("B[b0] A[a0] C[]"));

    // "上移" without a current item does nothing.
    m_panel.reset();
    QVERIFY(makePanel(QStringLiteral("A[a0] B[b0]")));
    tree()->setCurrentItem(nullptr);
    QTest::mouseClick(button("pushButton_move_up_speechcraft"), Qt::LeftButton);
    QCOMPARE(storeLayout(*DataMgr::instance()), QStringLiteral("A[a0] B[b0]"));
}

void TestSpeechcraftWidget::menuMoveDownUsesTheRightClickedItem()
{
    QVERIFY(makePanel(QStringLiteral("A[a0,a1] B[b0]")));
    openAll();
    const QPoint pos = tree()->visualItemRect(itemAt("0/1")).center();
    QVERIFY(openMenuAt(pos, QString::fromUtf8("下移")).contains(QString::fromUtf8("下移")));
    QCOMPARE(storeLayout(*DataMgr::instance()), QStringLiteral("A[a0] B[a1,b0]"));
    QCOMPARE(treeLayout(tree()), QStringLiteral("A[a0] B[a1,b0]"));

    const QPoint upPos = tree()->visualItemRect(itemAt("1")).center();
    openMenuAt(upPos, QString::fromUtf8("上移"));
    QCOMPARE(storeLayout(*DataMgr::instance()), QStringLiteral("B[a1,b0] A[a0]"));
    QCOMPARE(treeLayout(tree()), QStringLiteral("B[a1,b0] A[a0]"));
}

void TestSpeechcraftWidget::deletingThroughTheBox_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("confirm");

    QTest::newRow("phrase") << "1/0" << int(DeleteSpeech) << "A[a0,a1] B[] C[c0]" << true;
    QTest::newRow("phrase, cancelled")
        << "1/0" << int(DeleteSpeech) << "A[a0,a1] B[b0] C[c0]" << false;
    QTest::newRow("first of two phrases")
        << "0/0" << int(DeleteSpeech) << "A[a1] B[b0] C[c0]" << true;
    QTest::newRow("category") << "1" << int(DeleteSpeechType) << "A[a0,a1] C[c0]" << true;
}

void TestSpeechcraftWidget::deletingThroughTheBox()
{
    QFETCH(QString, target);
    QFETCH(int, kind);
    QFETCH(QString, expected);
    QFETCH(bool, confirm);

    QVERIFY(makePanel(QStringLiteral("A[a0,a1] B[b0] C[c0]")));
    openAll();
    const QPoint pos = tree()->visualItemRect(itemAt(target)).center();
    clickItem(itemAt(target));
    openMenuAt(pos, QString::fromUtf8("删除"));
    MessageBoxWidget* box = panelBox();
    QCOMPARE(int(box->kind()), kind);
    QVERIFY(box->isVisible());
    if (confirm) {
        confirmBox();
    } else {
        QTest::mouseClick(box->findChild<QPushButton*>("pushButton_deletemessage_cancel"),
                          Qt::LeftButton);
    }
    QCOMPARE(treeLayout(tree()), expected);
    QCOMPARE(storeLayout(*DataMgr::instance()), expected);
    if (confirm)
        QCOMPARE(m_panel->currentItem(), nullptr);
    if (expected.contains(QStringLiteral("B[]")))
        QVERIFY(!rowOf(tree(), itemAt("1"))->isExpandEnabled());
}

void TestSpeechcraftWidget::clearListLeavesAnEmptyTree()
{
    QVERIFY(makePanel(QStringLiteral("A[a0,a1] B[b0]")));
    QTest::mouseClick(button("pushButton_clear_speechcraft_list"), Qt::LeftButton);
    QCOMPARE(panelBox()->kind(), DeleteAllSpeechTypes);
    confirmBox();
    QCOMPARE(tree()->topLevelItemCount(), 0);
    QCOMPARE(DataMgr::instance()->speechTypeCount(), 0);
    QCOMPARE(DataMgr::instance()->speechTypeTitles().size(), 0);

    // Nothing brings the default category back; the store is emptied by the next save.
    QSignalSpy saved(m_panel->saver(), &PhraseSaver::saved);
    QVERIFY(saved.wait());
    QCOMPARE(saved.at(0).at(0).toBool(), true);
    QCOMPARE(tree()->topLevelItemCount(), 0);
    std::string value;
    QVERIFY(!bg::CD->store->read("0", &value));
    QVERIFY(!bg::CD->store->read("1_count", &value));
}

void TestSpeechcraftWidget::renameThroughTheMenu()
{
    QVERIFY(makePanel(QStringLiteral("A[a0] B[b0]")));
    const QPoint pos = tree()->visualItemRect(itemAt("1")).center();
    openMenuAt(pos, QString::fromUtf8("重命名"));
    auto* editor = m_panel->findChild<SpeechcraftTypeWidget*>();
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->findChild<QLabel*>("label_speechcrafttype_title")->text(),
             QString::fromUtf8("重命名分类"));
    auto* edit = editor->findChild<QLineEdit*>("lineEdit_speechcrafttype_text");
    QCOMPARE(edit->text(), QStringLiteral("B"));
    edit->clear();
    paneltest::typeText(edit, QString::fromUtf8("售后"));
    QTest::mouseClick(editor->findChild<QPushButton*>("pushButton_speechcrafttype_ok"),
                      Qt::LeftButton);
    QCOMPARE(treeLayout(tree()), QString::fromUtf8("A[a0] 售后[b0]"));
    QCOMPARE(storeLayout(*DataMgr::instance()), QString::fromUtf8("A[a0] 售后[b0]"));
    QCOMPARE(rowOf(tree(), itemAt("1"))->shownTitle(), QString::fromUtf8("售后"));
}

void TestSpeechcraftWidget::anOpenEditorKeepsItsPhrase()
{
    // The editor is a window of its own: the user may click through the panel while it is
    // open, and OK still writes the phrase it was opened on.
    QVERIFY(makePanel(QStringLiteral("A[a0] B[b0,b1]")));
    openAll();
    QTest::mouseClick(rowOf(tree(), itemAt("1/1"))
                          ->findChild<QPushButton*>("pushButton_treewidgetchilditem_edit"),
                      Qt::LeftButton);
    auto* editor = m_panel->findChild<SpeechcraftAddWidget*>();
    QVERIFY(editor && editor->isVisible());
    clickItem(itemAt("0/0"));
    QCOMPARE(m_panel->currentCategory(), 0);

    auto* title = editor->findChild<QLineEdit*>("lineEdit");
    QCOMPARE(title->text(), QStringLiteral("b1"));
    title->setText(QStringLiteral("edited"));
    QTest::mouseClick(editor->findChild<QPushButton*>("pushButton_ok"), Qt::LeftButton);
    QCOMPARE(storeLayout(*DataMgr::instance()), QStringLiteral("A[a0] B[b0,edited]"));
    QCOMPARE(treeLayout(tree()), QStringLiteral("A[a0] B[b0,edited]"));
}

void TestSpeechcraftWidget::sendingPutsTheLinesOnTheClipboard()
{
    paneltest::resetLibrary(QStringLiteral("A[a0] B[]"));
    DataMgr* data = DataMgr::instance();
    data->addSpeech(
        1, phrasetest::newSpeech(QString::fromUtf8("两行"), QString::fromUtf8("您好\n再见")));
    QVERIFY(showPanel());
    openAll();

    QSignalSpy sent(m_panel.get(), &SpeechcraftWidget::sigSendSpeech);
    QTreeWidgetItem* item = itemAt("1/0");
    TreeWidgetItemWidget* row = rowOf(tree(), item);
    auto* send = row->findChild<QPushButton*>("pushButton_treewidgetchilditem_send");
    QVERIFY(send->isVisible());
    QCOMPARE(send->toolTip(), QString::fromUtf8("复制话术"));
    QTest::mouseClick(send, Qt::LeftButton);

    QCOMPARE(sent.count(), 1);
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    QCOMPARE(text, QString::fromUtf8("您好\n再见"));
    QCOMPARE(text.split('\n').size(), 2);
    QCOMPARE(tree()->currentItem(), item);
    QCOMPARE(m_panel->currentItem(), item);
    QCOMPARE(m_panel->currentCategory(), 1);
    QCOMPARE(m_panel->currentPhrase(), 0);
    QVERIFY(row->isHighlighted());
}

void TestSpeechcraftWidget::expandButtonOpensAndClosesItsCategory()
{
    QVERIFY(makePanel(QStringLiteral("A[a0] B[b0]")));
    QTreeWidgetItem* category = itemAt("1");
    TreeWidgetItemWidget* row = rowOf(tree(), category);
    auto* expand = row->findChild<QPushButton*>("pushButton_expand_icon");
    QVERIFY(expand->isCheckable());
    QVERIFY(!category->isExpanded());

    QTest::mouseClick(expand, Qt::LeftButton);
    QVERIFY(category->isExpanded());
    QVERIFY(expand->isChecked());
    QCOMPARE(m_panel->currentItem(), category);
    QVERIFY(row->isHighlighted());

    QTest::mouseClick(expand, Qt::LeftButton);
    QVERIFY(!category->isExpanded());
    QVERIFY(!expand->isChecked());

    // Opened another way (keyboard, tree), the button follows.
    category->setExpanded(true);
    QVERIFY(expand->isChecked());
}

void TestSpeechcraftWidget::changesAreSavedOnceTheyHaveSettled()
{
    QVERIFY(makePanel(QStringLiteral("A[a0,a1,a2] B[]")));
    openAll();
    PhraseSaver* saver = m_panel->saver();
    QVERIFY(!saver->isPending());
    QSignalSpy saved(saver, &PhraseSaver::saved);

    // A burst of moves is written once, when it has settled.
    clickItem(itemAt("0/0"));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(button("pushButton_move_down_speechcraft"), Qt::LeftButton);
    QVERIFY(saver->isPending());
    QCOMPARE(saved.count(), 0);
    QVERIFY(saved.wait());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toBool(), true);
    QVERIFY(!saver->isPending());

    // What is committed is what another start would load.
    DataMgr reloaded;
    QCOMPARE(storeLayout(reloaded), QStringLiteral("A[a1,a2] B[a0]"));

    // A change still waiting is written when the panel goes (the program is closing).
    QTest::mouseClick(button("pushButton_move_up_speechcraft"), Qt::LeftButton);
    QVERIFY(saver->isPending());
    m_panel.reset();
    DataMgr afterClose;
    QCOMPARE(storeLayout(afterClose), QStringLiteral("A[a1,a2,a0] B[]"));
}

// ---- row widgets

void TestSpeechcraftWidget::rowTitlesAreElided_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    QTest::addColumn<int>("room");

    QTest::newRow("phrase of 300 px") << int(TreeWidgetItemWidget::Phrase) << 300 << true << 120;
    QTest::newRow("phrase of 100 px") << int(TreeWidgetItemWidget::Phrase) << 100 << false << 120;
    QTest::newRow("category of 150 px")
        << int(TreeWidgetItemWidget::Category) << 150 << false << 190;
    QTest::newRow("category of 300 px")
        << int(TreeWidgetItemWidget::Category) << 300 << true << 190;
}

void TestSpeechcraftWidget::rowTitlesAreElided()
{
    QFETCH(int, kind);
    QFETCH(int, width);
    QFETCH(bool, elided);
    QFETCH(int, room);

    TreeWidgetItemWidget row(kind);
    auto* label = row.findChild<QLabel*>(kind == TreeWidgetItemWidget::Category
                                             ? "label_treewidgettopitem_title"
                                             : "label_treewidgetchilditem_title");
    label->ensurePolished();
    const QFontMetrics metrics(label->font());
    QString title;
    while (metrics.horizontalAdvance(title + QString::fromUtf8("话")) <= width)
        title += QString::fromUtf8("话");
    QVERIFY(metrics.horizontalAdvance(title) > width - 20);

    row.setTitle(title);
    QCOMPARE(row.title(), title);
    if (elided) {
        QVERIFY(label->text() != title);
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(metrics.horizontalAdvance(label->text()) <= room);
        QVERIFY(metrics.horizontalAdvance(label->text()) > room - 30);
    } else {
        QCOMPARE(label->text(), title);
    }
}

void TestSpeechcraftWidget::rowHighlightReplacesTheRule()
{
    const QString plain =
        QStringLiteral("QWidget#widget_treewidgetitem{background-color:#F5F5F5;}");
    const QString lit = QStringLiteral("QWidget#widget_treewidgetitem{background-color:#B8E4FF;}");
    TreeWidgetItemWidget row(TreeWidgetItemWidget::Phrase);
    QVERIFY(row.styleSheet().contains(plain));

    row.highlight();
    QVERIFY(row.styleSheet().contains(lit));
    QVERIFY(!row.styleSheet().contains(plain));
    QVERIFY(row.isHighlighted());

    // Leaving keeps a selected row lit and puts out one that is only hovered.
    row.setSelected(true);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    QVERIFY(row.styleSheet().contains(lit));
    row.unhighlight();
    QVERIFY(!row.isSelected());
    QVERIFY(row.styleSheet().contains(plain));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&row, &enter);
    QVERIFY(row.isHighlighted());
    QApplication::sendEvent(&row, &leave);
    QVERIFY(!row.isHighlighted());
    QVERIFY(row.styleSheet().contains(plain));

    // A press selects; without the rule in the sheet it is appended.
    row.setStyleSheet(QString());
    QTest::mousePress(&row, Qt::LeftButton, Qt::NoModifier, QPoint(60, 5));
    QVERIFY(row.isSelected());
    QCOMPARE(row.styleSheet(), lit);
    row.setStyleSheet(QString());
    row.unhighlight();
    QCOMPARE(row.styleSheet(), plain);

    // Kinds show their own row.
    row.show();
    QVERIFY(row.findChild<QWidget*>("widget_treewidgetchilditem")->isVisible());
    QVERIFY(!row.findChild<QWidget*>("widget_treewidgettopitem")->isVisible());
    QVERIFY(row.findChild<QWidget*>("widget_treewidgetitem_left_space")->isVisible());
    TreeWidgetItemWidget category(TreeWidgetItemWidget::Category);
    category.show();
    QVERIFY(!category.findChild<QWidget*>("widget_treewidgetchilditem")->isVisible());
    QVERIFY(category.findChild<QWidget*>("widget_treewidgettopitem")->isVisible());
    QVERIFY(!category.findChild<QWidget*>("widget_treewidgetitem_left_space")->isVisible());
}

void TestSpeechcraftWidget::rowDoubleClickOnTheTitleToggles()
{
    TreeWidgetItemWidget row(TreeWidgetItemWidget::Category);
    row.resize(216, 30);
    row.setTitle(QStringLiteral("A"));
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QSignalSpy expand(&row, &TreeWidgetItemWidget::sigExpand);
    auto* label = row.findChild<QLabel*>("label_treewidgettopitem_title");
    const QPoint onLabel = label->mapTo(&row, label->rect().center());

    QMouseEvent dbl(QEvent::MouseButtonDblClick, onLabel, row.mapToGlobal(onLabel), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&row, &dbl);
    QCOMPARE(expand.count(), 1);
    QCOMPARE(expand.at(0).at(0).toBool(), false); // the state before the toggle
    QVERIFY(row.isExpandChecked());

    // Outside the title nothing toggles.
    QMouseEvent elsewhere(QEvent::MouseButtonDblClick, QPoint(2, 2), row.mapToGlobal(QPoint(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&row, &elsewhere);
    QCOMPARE(expand.count(), 1);
    QVERIFY(row.isExpandChecked());
}

void TestSpeechcraftWidget::menuEntryKindsAndHover_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("text");

    const char* const endings[] = {"_add_sort",    "_add_talking", "_menu_up",   "_menu_down",
                                   "_menu_rename", "_add_delete",  "_add_delete"};
    const char* const texts[] = {"新增分类", "新增话术", "上移",    "下移",
                                 "重命名",   "删除",     "清空列表"};
    for (int kind = 0; kind < CustomContextMenuWidget::KindCount; ++kind) {
        QTest::addRow("kind %d", kind)
            << kind << QStringLiteral("label_customcontextmenu_icon") + endings[kind]
            << QString::fromUtf8(texts[kind]);
    }
}

void TestSpeechcraftWidget::menuEntryKindsAndHover()
{
    QFETCH(int, kind);
    QFETCH(QString, icon);
    QFETCH(QString, text);

    CustomContextMenuWidget entry;
    entry.setKind(kind);
    QCOMPARE(entry.text(), text);
    QCOMPARE(entry.iconName(), icon);
    QVERIFY(entry.findChild<QLabel*>(icon));

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&entry, &enter);
    QCOMPARE(entry.iconName(), icon + "_hover");
    QVERIFY(entry.findChild<QLabel*>(icon + "_hover"));
    QVERIFY(
        entry.styleSheet().contains("QWidget#widget_customcontextmenu{background-color:#B8E4FF;}"));
    QVERIFY(entry.styleSheet().contains("QLabel#label_customcontextmenu_hint{color:#009FFF;}"));
    QVERIFY(!entry.styleSheet().contains("{background-color:#FFFFFF;}"));

    QTest::mousePress(&entry, Qt::LeftButton);
    QCOMPARE(entry.iconName(), icon);
    QVERIFY(
        entry.styleSheet().contains("QWidget#widget_customcontextmenu{background-color:#FFFFFF;}"));
    QVERIFY(entry.styleSheet().contains("QLabel#label_customcontextmenu_hint{color:#333333;}"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&entry, &leave);
    QCOMPARE(entry.iconName(), icon);
}

void TestSpeechcraftWidget::menuEntryGreyedWhileUnavailable()
{
    const QString grey = QStringLiteral("QLabel#label_customcontextmenu_hint{color:#AAAAAA;}");
    CustomContextMenuWidget entry;
    entry.setKind(CustomContextMenuWidget::MoveUp);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&entry, &enter);
    entry.setEnabled(false);
    QCOMPARE(entry.iconName(), QStringLiteral("label_customcontextmenu_icon_menu_up"));
    QVERIFY(entry.styleSheet().contains(grey));

    // The pointer passing over it neither lights it nor takes the grey away.
    QApplication::sendEvent(&entry, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&entry, &leave);
    QVERIFY(!entry.isHovered());
    QVERIFY(entry.styleSheet().contains(grey));
    QVERIFY(!entry.styleSheet().contains("QLabel#label_customcontextmenu_hint{color:#333333;}"));

    entry.setEnabled(true);
    QVERIFY(!entry.styleSheet().contains(grey));
    QVERIFY(entry.styleSheet().contains("QLabel#label_customcontextmenu_hint{color:#333333;}"));
    QApplication::sendEvent(&entry, &enter);
    QVERIFY(entry.isHovered());
}

POLYVANE_TEST_MAIN(TestSpeechcraftWidget)
#include "tst_speechcraftwidget.moc"
