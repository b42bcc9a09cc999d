#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include <bg/bridge.h>

#include "gui/dialogs/messageboxwidget.h"
#include "paneltesthelpers.h"
#include "base/phrases/phrasesaver.h"
#include "gui/phrases/speechcraftaddwidget.h"
#include "gui/phrases/speechcraftwidget.h"
#include "testenv.h"

using paneltest::rowOf;
using paneltest::storeLayout;
using paneltest::treeLayout;

namespace {

const QString kSortByUsage = QString::fromUtf8("按使用频率排序");
const QString kMoveOff = QString::fromUtf8("按使用频率排序时不能移动，取消该排序后可移动");

// Sent: a1 once, a2 and a3 three times each (a2 comes first in the library), b1 once.
const char kLibrary[] = "A[a0,a1,a2,a3] B[b0,b1]";
const char kSorted[] = "A[a2,a3,a1,a0] B[b1,b0]";

} // namespace

// The phrase panel's view "按使用频率排序", with a real store under it.
class TestPhraseUsageView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sortsByUsageAndBack();
    void actionsOnASortedRowHitTheirPhrase_data();
    void actionsOnASortedRowHitTheirPhrase();
    void sendsMoveRowsOnlyOnceThePointerHasLeft();
    void movingIsRefusedWhileSorted();
    void searchingWhileSorted();

private:
    // The library of `layout`, then each (category, place, times) sent.
    bool makePanel(const QString& layout, const QVector<QVector<int>>& sends);
    bool makeDefaultPanel()
    {
        return makePanel(QString::fromUtf8(kLibrary), {{0, 1, 1}, {0, 2, 3}, {0, 3, 3}, {1, 1, 1}});
    }
    QTreeWidget* tree() const { return m_panel->findChild<QTreeWidget*>("treeWidget"); }
    QLineEdit* field() const
    {
        return m_panel->findChild<QLineEdit*>("lineEdit_speechcraft_search");
    }
    QPushButton* button(const char* name) const { return m_panel->findChild<QPushButton*>(name); }
    QTreeWidgetItem* itemAt(int k, int i = -1) const
    {
        QTreeWidgetItem* category = tree()->topLevelItem(k);
        return category && i >= 0 ? category->child(i) : category;
    }
    QPushButton* rowButton(QTreeWidgetItem* item, const char* name) const
    {
        TreeWidgetItemWidget* row = rowOf(tree(), item);
        return row ? row->findChild<QPushButton*>(name) : nullptr;
    }
    QStringList menuAt(QTreeWidgetItem* item, const QString& trigger,
                       QStringList* unavailable = nullptr)
    {
        const QPoint pos = item ? tree()->visualItemRect(item).center() : QPoint(5, 690);
        return paneltest::chooseFromMenu(m_panel.get(), tree(), pos, trigger, unavailable);
    }
    // The rows on show as "A[a0] C[c1]": hidden rows and closed categories' phrases left out.
    QString shownLayout() const { return paneltest::shownLayout(tree()); }
    QString clipboard() const { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

    std::unique_ptr<SpeechcraftWidget> m_panel;
};

void TestPhraseUsageView::init()
{
    paneltest::resetLibrary();
    QGuiApplication::clipboard()->clear();
    // Every case starts in library order, whatever the one before chose.
    bg::CD->store->remove("phraseSortByUsage");
    QVERIFY(bg::CD->store->commit());
}

void TestPhraseUsageView::cleanup()
{
    m_panel.reset();
    QTest::qWait(300); // the search field's clear button animation ends on the event loop
}

bool TestPhraseUsageView::makePanel(const QString& layout, const QVector<QVector<int>>& sends)
{
    paneltest::resetLibrary(layout);
    DataMgr* data = DataMgr::instance();
    for (const QVector<int>& send : sends) {
        for (int n = 0; n < send.at(2); ++n)
            data->noteSent(send.at(0), send.at(1));
    }
    data->saveToFile();
    m_panel = std::make_unique<SpeechcraftWidget>();
    return paneltest::showActive(m_panel.get());
}

void TestPhraseUsageView::sortsByUsageAndBack()
{
    QVERIFY(makeDefaultPanel());
    DataMgr* data = DataMgr::instance();
    itemAt(0)->setExpanded(true);
    QTreeWidgetItem* a0 = itemAt(0, 0);
    QVERIFY(paneltest::clickRow(tree(), a0));

    QVERIFY(menuAt(a0, kSortByUsage).contains(kSortByUsage));
    QVERIFY(m_panel->isSortedByUsage());
    QCOMPARE(treeLayout(tree()), QString::fromUtf8(kSorted));
    // Only the view changed: the library, its order and the chosen row stay.
    QCOMPARE(storeLayout(*data), QString::fromUtf8(kLibrary));
    QVERIFY(!m_panel->saver()->isPending());
    QCOMPARE(itemAt(0, 3), a0);
    QCOMPARE(tree()->currentItem(), a0);
    QCOMPARE(m_panel->currentItem(), a0);
    QVERIFY(rowOf(tree(), a0)->isHighlighted());
    QVERIFY(itemAt(0)->isExpanded());
    QVERIFY(!itemAt(1)->isExpanded());
    QCOMPARE(m_panel->phraseIndex(itemAt(0, 0)), 2);
    QCOMPARE(m_panel->phraseIndex(itemAt(1, 0)), 1);

    // The choice is kept for the next start.
    {
        SpeechcraftWidget next;
        QVERIFY(next.isSortedByUsage());
        QCOMPARE(treeLayout(next.findChild<QTreeWidget*>("treeWidget")),
                 QString::fromUtf8(kSorted));
    }

    menuAt(a0, kSortByUsage);
    QVERIFY(!m_panel->isSortedByUsage());
    QCOMPARE(treeLayout(tree()), QString::fromUtf8(kLibrary));
    QCOMPARE(itemAt(0, 0), a0);
    QCOMPARE(tree()->currentItem(), a0);
    QVERIFY(itemAt(0)->isExpanded());
    QVERIFY(!m_panel->saver()->isPending());
    {
        SpeechcraftWidget next;
        QVERIFY(!next.isSortedByUsage());
        QCOMPARE(treeLayout(next.findChild<QTreeWidget*>("treeWidget")),
                 QString::fromUtf8(kLibrary));
    }
}

void TestPhraseUsageView::actionsOnASortedRowHitTheirPhrase_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("send button") << "send";
    QTest::newRow("picker") << "picker";
    QTest::newRow("edit") << "edit";
    QTest::newRow("delete") << "delete";
}

void TestPhraseUsageView::actionsOnASortedRowHitTheirPhrase()
{
    QFETCH(QString, action);
    QVERIFY(makeDefaultPanel());
    DataMgr* data = DataMgr::instance();
    m_panel->setSortedByUsage(true);
    itemAt(0)->setExpanded(true);
    // The first row shows a2, the library's third phrase.
    QTreeWidgetItem* first = itemAt(0, 0);
    QCOMPARE(rowOf(tree(), first)->title(), QStringLiteral("a2"));

    if (action == "send") {
        QTest::mouseClick(rowButton(first, "pushButton_treewidgetchilditem_send"), Qt::LeftButton);
        QCOMPARE(clipboard(), QStringLiteral("a2内容"));
        QCOMPARE(data->usageCount(0, 2), 4u);
        QCOMPARE(data->usageCount(0, 0), 0u);
        QCOMPARE(m_panel->currentPhrase(), 2);
    } else if (action == "picker") {
        // The picker names phrases by their place in the library.
        QVERIFY(m_panel->sendPhrase(0, 1));
        QCOMPARE(clipboard(), QStringLiteral("a1内容"));
        QCOMPARE(data->usageCount(0, 1), 2u);
        QCOMPARE(tree()->currentItem(), itemAt(0, 2));
        QCOMPARE(rowOf(tree(), itemAt(0, 2))->title(), QStringLiteral("a1"));
        QVERIFY(!m_panel->sendPhrase(0, 4));
    } else if (action == "edit") {
        QTest::mouseClick(rowButton(first, "pushButton_treewidgetchilditem_edit"), Qt::LeftButton);
        auto* editor = m_panel->findChild<SpeechcraftAddWidget*>();
        QVERIFY(editor->isVisible());
        auto* title = editor->findChild<QLineEdit*>("lineEdit");
        QCOMPARE(title->text(), QStringLiteral("a2"));
        QCOMPARE(editor->findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText(),
                 QStringLiteral("a2内容"));
        title->clear();
        paneltest::typeText(title, QStringLiteral("x2"));
        QTest::mouseClick(editor->findChild<QPushButton*>("pushButton_ok"), Qt::LeftButton);
        QCOMPARE(storeLayout(*data), QStringLiteral("A[a0,a1,x2,a3] B[b0,b1]"));
        QCOMPARE(treeLayout(tree()), QStringLiteral("A[x2,a3,a1,a0] B[b1,b0]"));
        QCOMPARE(data->usageCount(0, 2), 3u); // the count stays with the edited phrase
    } else {
        menuAt(first, QString::fromUtf8("删除"));
        auto* box = m_panel->findChild<MessageBoxWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QTest::mouseClick(box->findChild<QPushButton*>("pushButton_deletemessage_ok"),
                          Qt::LeftButton);
        QCOMPARE(storeLayout(*data), QStringLiteral("A[a0,a1,a3] B[b0,b1]"));
        QCOMPARE(treeLayout(tree()), QStringLiteral("A[a3,a1,a0] B[b1,b0]"));
        // The rows after it still lead to their own phrases.
        QTest::mouseClick(rowButton(itemAt(0, 1), "pushButton_treewidgetchilditem_send"),
                          Qt::LeftButton);
        QCOMPARE(clipboard(), QStringLiteral("a1内容"));
        QTest::mouseClick(rowButton(itemAt(0, 0), "pushButton_treewidgetchilditem_send"),
                          Qt::LeftButton);
        QCOMPARE(clipboard(), QStringLiteral("a3内容"));
    }

    m_panel->setSortedByUsage(false);
    QCOMPARE(treeLayout(tree()), storeLayout(*data));
}

void TestPhraseUsageView::sendsMoveRowsOnlyOnceThePointerHasLeft()
{
    QVERIFY(makeDefaultPanel());
    DataMgr* data = DataMgr::instance();
    m_panel->setSortedByUsage(true);
    itemAt(0)->setExpanded(true);
    itemAt(1)->setExpanded(true);
    QTreeWidgetItem* a1 = itemAt(0, 2);

    // Clicked three times in a row: each click lands on a1 although its count passes the
    // rows above it.
    QWidget* viewport = tree()->viewport();
    viewport->setAttribute(Qt::WA_UnderMouse, true);
    for (int n = 0; n < 3; ++n) {
        QTest::mouseClick(rowButton(itemAt(0, 2), "pushButton_treewidgetchilditem_send"),
                          Qt::LeftButton);
        QCOMPARE(clipboard(), QStringLiteral("a1内容"));
    }
    QCOMPARE(data->usageCount(0, 1), 4u);
    QCOMPARE(treeLayout(tree()), QString::fromUtf8(kSorted));

    viewport->setAttribute(Qt::WA_UnderMouse, false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    QCOMPARE(treeLayout(tree()), QStringLiteral("A[a1,a2,a3,a0] B[b1,b0]"));
    QCOMPARE(itemAt(0, 0), a1);
    QCOMPARE(tree()->currentItem(), a1);

    // Sent from elsewhere (the picker, the search field) the rows follow at once: b0 ties
    // with b1 and comes first in the library.
    QVERIFY(m_panel->sendPhrase(1, 0));
    QCOMPARE(treeLayout(tree()), QStringLiteral("A[a1,a2,a3,a0] B[b0,b1]"));
    QCOMPARE(storeLayout(*data), QString::fromUtf8(kLibrary));
}

void TestPhraseUsageView::movingIsRefusedWhileSorted()
{
    QVERIFY(makeDefaultPanel());
    DataMgr* data = DataMgr::instance();
    menuAt(nullptr, kSortByUsage);
    QVERIFY(m_panel->isSortedByUsage());
    itemAt(0)->setExpanded(true);
    QTreeWidgetItem* a3 = itemAt(0, 1);
    QVERIFY(paneltest::clickRow(tree(), a3));
    QPushButton* up = button("pushButton_move_up_speechcraft");
    QPushButton* down = button("pushButton_move_down_speechcraft");

    // Greyed, with the reason, in the menu and below the tree.
    QVERIFY(!up->isEnabled());
    QVERIFY(!down->isEnabled());
    QCOMPARE(up->toolTip(), kMoveOff);
    QStringList unavailable;
    menuAt(a3, QString::fromUtf8("上移"), &unavailable);
    QCOMPARE(unavailable, (QStringList{QString::fromUtf8("上移"), QString::fromUtf8("下移")}));
    // Reached some other way, a move of a phrase or a category does nothing.
    m_panel->slotMoveUpSpeechAction();
    m_panel->on_pushButton_move_down_speechcraft_clicked();
    tree()->setCurrentItem(itemAt(0));
    m_panel->on_pushButton_move_down_speechcraft_clicked();
    QCOMPARE(storeLayout(*data), QString::fromUtf8(kLibrary));
    QCOMPARE(treeLayout(tree()), QString::fromUtf8(kSorted));
    QVERIFY(!m_panel->saver()->isPending());

    // In library order again, moving works on the real phrase.
    menuAt(a3, kSortByUsage, &unavailable);
    QVERIFY(up->isEnabled());
    QCOMPARE(up->toolTip(), QString());
    QVERIFY(paneltest::clickRow(tree(), a3));
    QTest::mouseClick(up, Qt::LeftButton);
    QCOMPARE(storeLayout(*data), QStringLiteral("A[a0,a1,a3,a2] B[b0,b1]"));
    QCOMPARE(treeLayout(tree()), storeLayout(*data));
    unavailable.clear();
    menuAt(a3, QString(), &unavailable);
    QCOMPARE(unavailable, QStringList());
}

void TestPhraseUsageView::searchingWhileSorted()
{
    // 欢迎再来 is sent most; both 欢迎 phrases match "hy" the same way.
    QVERIFY(makePanel(QString::fromUtf8("A[欢迎光临,早上好,欢迎再来,晚安] B[b0]"),
                      {{0, 2, 2}, {0, 3, 1}}));
    DataMgr* data = DataMgr::instance();
    const QString library = storeLayout(*data);
    m_panel->setSortedByUsage(true);
    QCOMPARE(treeLayout(tree()), QString::fromUtf8("A[欢迎再来,晚安,欢迎光临,早上好] B[b0]"));
    QVERIFY(paneltest::clickRow(tree(), itemAt(1)));

    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("hy"));
    QCOMPARE(shownLayout(), QString::fromUtf8("A[欢迎再来,欢迎光临]"));
    QCOMPARE(rowOf(tree(), itemAt(0, 0))->matchedText(), QString::fromUtf8("欢迎"));
    QCOMPARE(rowOf(tree(), itemAt(0, 2))->matchedText(), QString::fromUtf8("欢迎"));
    QVERIFY(rowOf(tree(), itemAt(0, 0))->isHighlighted()); // the best hit
    QTest::keyClick(field(), Qt::Key_Return);
    QCOMPARE(clipboard(), QString::fromUtf8("欢迎再来内容"));

    // Walking down to the second hit and sending it.
    QTest::keyClick(field(), Qt::Key_Down);
    QTest::keyClick(tree(), Qt::Key_Down);
    QCOMPARE(tree()->currentItem(), itemAt(0, 2));
    QTest::keyClick(tree(), Qt::Key_Return);
    QCOMPARE(clipboard(), QString::fromUtf8("欢迎光临内容"));
    QCOMPARE(data->usageCount(0, 0), 1u);

    // Back to library order during the search: still filtered, marks on their rows.
    menuAt(tree()->currentItem(), kSortByUsage);
    QCOMPARE(shownLayout(), QString::fromUtf8("A[欢迎光临,欢迎再来]"));
    QCOMPARE(rowOf(tree(), itemAt(0, 0))->matchedText(), QString::fromUtf8("欢迎"));
    QVERIFY(itemAt(0, 1)->isHidden());

    // Clearing puts the whole tree back; the row walked to stays chosen.
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Escape);
    QCOMPARE(treeLayout(tree()), library);
    QCOMPARE(shownLayout(), QString::fromUtf8("A[欢迎光临,早上好,欢迎再来,晚安] B[]"));
    QCOMPARE(tree()->currentItem(), itemAt(0, 0));
    QCOMPARE(storeLayout(*data), library);
}

POLYVANE_TEST_MAIN(TestPhraseUsageView)
#include "tst_phraseusageview.moc"
