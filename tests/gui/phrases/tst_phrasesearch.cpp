#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

#include "gui/dialogs/messageboxwidget.h"
#include "paneltesthelpers.h"
#include "base/phrases/phrasesaver.h"
#include "gui/phrases/speechcraftaddwidget.h"
#include "gui/phrases/speechcraftwidget.h"
#include "testenv.h"

using paneltest::rowOf;
using paneltest::storeLayout;
using paneltest::treeLayout;

// The search field of the phrase panel, driven by real key events.
class TestPhraseSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void filtersAndRestores_data();
    void filtersAndRestores();
    void enterSendsTheBestHit();
    void downWalksTheResults();
    void editingAndMovingWhileFilteredChangeTheRealItems();
    void deletingWhileFilteredThenClearing();
    void addingWhileFilteredShowsTheNewPhrase();
    void marksFollowTheShownText();

private:
    bool makePanel(const QString& layout);
    QTreeWidget* tree() const { return m_panel->findChild<QTreeWidget*>("treeWidget"); }
    QLineEdit* field() const
    {
        return m_panel->findChild<QLineEdit*>("lineEdit_speechcraft_search");
    }
    QTreeWidgetItem* itemAt(int k, int i = -1) const
    {
        QTreeWidgetItem* category = tree()->topLevelItem(k);
        return category && i >= 0 ? category->child(i) : category;
    }
    // The rows on show as "A[a0] C[c1]": hidden rows and closed categories' phrases left out.
    QString shownLayout() const { return paneltest::shownLayout(tree()); }
    void search(const QString& query);

    std::unique_ptr<SpeechcraftWidget> m_panel;
};

void TestPhraseSearch::init()
{
    paneltest::resetLibrary();
    QGuiApplication::clipboard()->clear();
}

void TestPhraseSearch::cleanup()
{
    m_panel.reset();
    // The field's clear button fades in: its animation ends (and frees itself) on the next
    // ticks of the event loop, which the program has and a finished test would not.
    QTest::qWait(300);
}

bool TestPhraseSearch::makePanel(const QString& layout)
{
    if (!layout.isNull())
        paneltest::resetLibrary(layout);
    m_panel = std::make_unique<SpeechcraftWidget>();
    return paneltest::showActive(m_panel.get());
}

void TestPhraseSearch::search(const QString& query)
{
    field()->setFocus();
    QTest::keyClicks(field(), query);
}

void TestPhraseSearch::filtersAndRestores_data()
{
    QTest::addColumn<QString>("clearBy");
    QTest::newRow("escape") << "escape";
    QTest::newRow("backspace") << "backspace";
    QTest::newRow("clear button") << "clear button";
}

void TestPhraseSearch::filtersAndRestores()
{
    QFETCH(QString, clearBy);

    // Enough rows to scroll; the hits lie in an open and in a closed category.
    QStringList fillers;
    for (int i = 0; i < 12; ++i)
        fillers << QString::fromUtf8("填充%1").arg(i);
    const QString layout = QString::fromUtf8("问候[早上好,欢迎光临,%1] 售后[退货流程,欢迎再来,%1] "
                                             "物流[发货时间,%1]")
                               .arg(fillers.join(','));
    QVERIFY(makePanel(layout));
    itemAt(0)->setExpanded(true);
    itemAt(2)->setExpanded(true);
    tree()->scrollToItem(itemAt(2, 3));
    QVERIFY(paneltest::clickRow(tree(), itemAt(2, 3)));
    QCOMPARE(m_panel->currentItem(), itemAt(2, 3));
    QScrollBar* scroll = tree()->verticalScrollBar();
    QVERIFY(scroll->maximum() > 4);
    scroll->setValue(scroll->maximum() / 2 + 1);
    const int scrolled = scroll->value();
    const QString before = shownLayout();
    QVERIFY(rowOf(tree(), itemAt(2, 3))->isHighlighted());

    QCOMPARE(field()->placeholderText(), QString::fromUtf8("搜索话术 (支持拼音首字母)"));
    search(QStringLiteral("hy"));
    QCOMPARE(shownLayout(), QString::fromUtf8("问候[欢迎光临] 售后[欢迎再来]"));
    QCOMPARE(rowOf(tree(), itemAt(0, 1))->matchedText(), QString::fromUtf8("欢迎"));
    QCOMPARE(rowOf(tree(), itemAt(1, 1))->matchedText(), QString::fromUtf8("欢迎"));
    QVERIFY(rowOf(tree(), itemAt(0, 1))->shownTitle() == QString::fromUtf8("欢迎光临"));

    // Narrowing it further, then a query that finds nothing.
    QTest::keyClicks(field(), QStringLiteral("gl"));
    QCOMPARE(shownLayout(), QString::fromUtf8("问候[欢迎光临]"));
    QCOMPARE(rowOf(tree(), itemAt(0, 1))->matchedText(), QString::fromUtf8("欢迎光临"));
    QTest::keyClicks(field(), QStringLiteral("zzz"));
    QCOMPARE(shownLayout(), QString());

    if (clearBy == "escape") {
        QTest::keyClick(field(), Qt::Key_Escape);
    } else if (clearBy == "clear button") {
        // The field's one button is its clear button, there as soon as it holds text.
        QVERIFY(field()->isClearButtonEnabled());
        const QList<QToolButton*> buttons = field()->findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 1);
        buttons.first()->click();
    } else {
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(field(), Qt::Key_Backspace);
    }
    QVERIFY(field()->text().isEmpty());
    QCOMPARE(shownLayout(), before);
    QVERIFY(!itemAt(1)->isExpanded());
    QCOMPARE(tree()->currentItem(), itemAt(2, 3));
    QCOMPARE(m_panel->currentItem(), itemAt(2, 3));
    QVERIFY(rowOf(tree(), itemAt(2, 3))->isHighlighted());
    QVERIFY(!rowOf(tree(), itemAt(0, 1))->isHighlighted()); // the best hit's light is out
    QCOMPARE(rowOf(tree(), itemAt(0, 1))->matchedText(), QString());
    QCOMPARE(scroll->value(), scrolled);
    // Nothing was changed, nothing is to be saved.
    QVERIFY(!m_panel->saver()->isPending());
}

void TestPhraseSearch::enterSendsTheBestHit()
{
    paneltest::resetLibrary(QString::fromUtf8("甲[] 乙[]"));
    DataMgr* data = DataMgr::instance();
    // In library order the content hit comes first; the title hit ranks before it.
    data->addSpeech(0, phrasetest::newSpeech(QString::fromUtf8("七天退换"),
                                             QString::fromUtf8("七天内\n欢迎退货")));
    data->addSpeech(1, phrasetest::newSpeech(QString::fromUtf8("欢迎光临"),
                                             QString::fromUtf8("您好\n欢迎光临小店")));
    QVERIFY(makePanel(QString()));
    QSignalSpy sent(m_panel.get(), &SpeechcraftWidget::sigSendSpeech);

    // Enter with no query sends nothing.
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Return);
    QCOMPARE(sent.count(), 0);

    search(QStringLiteral("hy"));
    QCOMPARE(shownLayout(), QString::fromUtf8("甲[七天退换] 乙[欢迎光临]"));
    QVERIFY(rowOf(tree(), itemAt(1, 0))->isHighlighted()); // shows what Enter sends
    QVERIFY(!rowOf(tree(), itemAt(0, 0))->isHighlighted());
    QCOMPARE(rowOf(tree(), itemAt(0, 0))->matchedText(), QString()); // matched in its content
    QTest::keyClick(field(), Qt::Key_Return);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard),
             QString::fromUtf8("您好\n欢迎光临小店"));
    QCOMPARE(m_panel->currentCategory(), 1);
    QCOMPARE(m_panel->currentPhrase(), 0);
    QCOMPARE(field()->text(), QStringLiteral("hy")); // the search stays for the next reply

    // A query that finds nothing: Enter sends nothing.
    QTest::keyClicks(field(), QStringLiteral("qqq"));
    QTest::keyClick(field(), Qt::Key_Enter);
    QCOMPARE(sent.count(), 1);
}

void TestPhraseSearch::downWalksTheResults()
{
    QVERIFY(makePanel(QString::fromUtf8("甲[欢迎光临,早上好] 乙[晚安,欢迎再来]")));
    QSignalSpy sent(m_panel.get(), &SpeechcraftWidget::sigSendSpeech);
    search(QStringLiteral("hy"));
    QCOMPARE(shownLayout(), QString::fromUtf8("甲[欢迎光临] 乙[欢迎再来]"));

    QTest::keyClick(field(), Qt::Key_Down);
    QVERIFY(tree()->hasFocus());
    QCOMPARE(tree()->currentItem(), itemAt(0, 0));
    // Down again skips the hidden rows: the category 乙, then its hit.
    QTest::keyClick(tree(), Qt::Key_Down);
    QCOMPARE(tree()->currentItem(), itemAt(1));
    QTest::keyClick(tree(), Qt::Key_Down);
    QCOMPARE(tree()->currentItem(), itemAt(1, 1));
    QCOMPARE(m_panel->currentItem(), itemAt(1, 1));
    QVERIFY(rowOf(tree(), itemAt(1, 1))->isHighlighted());
    QVERIFY(!rowOf(tree(), itemAt(0, 0))->isHighlighted());
    QTest::keyClick(tree(), Qt::Key_Return);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("欢迎再来内容"));

    // Escape in the results clears the search and goes back to the field; the row the user
    // walked to stays chosen.
    QTest::keyClick(tree(), Qt::Key_Escape);
    QVERIFY(field()->text().isEmpty());
    QVERIFY(field()->hasFocus());
    QCOMPARE(shownLayout(), QString::fromUtf8("甲[] 乙[晚安,欢迎再来]"));
    QCOMPARE(tree()->currentItem(), itemAt(1, 1));
}

void TestPhraseSearch::editingAndMovingWhileFilteredChangeTheRealItems()
{
    QVERIFY(makePanel(QString::fromUtf8("A[a0,a1] B[b0,b1,欢迎光临,b3]")));
    search(QStringLiteral("hy"));
    QCOMPARE(shownLayout(), QString::fromUtf8("B[欢迎光临]"));

    TreeWidgetItemWidget* row = rowOf(tree(), itemAt(1, 2));
    QTest::mouseClick(row->findChild<QPushButton*>("pushButton_treewidgetchilditem_edit"),
                      Qt::LeftButton);
    auto* editor = m_panel->findChild<SpeechcraftAddWidget*>();
    QVERIFY(editor->isVisible());
    auto* title = editor->findChild<QLineEdit*>("lineEdit");
    QCOMPARE(title->text(), QString::fromUtf8("欢迎光临"));
    QCOMPARE(editor->findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText(),
             QString::fromUtf8("欢迎光临内容"));
    title->clear();
    paneltest::typeText(title, QString::fromUtf8("欢迎您"));
    QTest::mouseClick(editor->findChild<QPushButton*>("pushButton_ok"), Qt::LeftButton);
    QCOMPARE(storeLayout(*DataMgr::instance()), QString::fromUtf8("A[a0,a1] B[b0,b1,欢迎您,b3]"));
    QCOMPARE(shownLayout(), QString::fromUtf8("B[欢迎您]"));
    QCOMPARE(rowOf(tree(), itemAt(1, 2))->matchedText(), QString::fromUtf8("欢迎"));

    // "上移" moves the real phrase one place, past a row the search hides.
    QTest::mouseClick(m_panel->findChild<QPushButton*>("pushButton_move_up_speechcraft"),
                      Qt::LeftButton);
    QCOMPARE(storeLayout(*DataMgr::instance()), QString::fromUtf8("A[a0,a1] B[b0,欢迎您,b1,b3]"));
    QCOMPARE(treeLayout(tree()), storeLayout(*DataMgr::instance()));
    QCOMPARE(shownLayout(), QString::fromUtf8("B[欢迎您]"));
    QCOMPARE(rowOf(tree(), itemAt(1, 1))->matchedText(), QString::fromUtf8("欢迎"));

    // An edit that no longer matches takes the phrase out of the results.
    QTest::mouseClick(
        rowOf(tree(), itemAt(1, 1))->findChild<QPushButton*>("pushButton_treewidgetchilditem_edit"),
        Qt::LeftButton);
    title->clear();
    paneltest::typeText(title, QString::fromUtf8("再见"));
    auto* content = editor->findChild<QPlainTextEdit*>("plainTextEdit");
    content->setPlainText(QString::fromUtf8("再见"));
    QTest::mouseClick(editor->findChild<QPushButton*>("pushButton_ok"), Qt::LeftButton);
    QCOMPARE(storeLayout(*DataMgr::instance()), QString::fromUtf8("A[a0,a1] B[b0,再见,b1,b3]"));
    QCOMPARE(shownLayout(), QString());

    QTest::keyClick(field(), Qt::Key_Escape);
    QCOMPARE(treeLayout(tree()), storeLayout(*DataMgr::instance()));
    QCOMPARE(shownLayout(), QString::fromUtf8("A[] B[b0,再见,b1,b3]"));
}

void TestPhraseSearch::deletingWhileFilteredThenClearing()
{
    QVERIFY(makePanel(QString::fromUtf8("A[a0,欢迎光临] B[欢迎再来,b1]")));
    QVERIFY(paneltest::clickRow(tree(), itemAt(0)));
    search(QStringLiteral("hy"));
    QCOMPARE(shownLayout(), QString::fromUtf8("A[欢迎光临] B[欢迎再来]"));

    // Delete the best hit and then the category that was current before the search.
    QVERIFY(paneltest::clickRow(tree(), itemAt(0, 1)));
    paneltest::chooseFromMenu(m_panel.get(), tree(), tree()->visualItemRect(itemAt(0, 1)).center(),
                              QString::fromUtf8("删除"));
    auto* box = m_panel->findChild<MessageBoxWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QTest::mouseClick(box->findChild<QPushButton*>("pushButton_deletemessage_ok"), Qt::LeftButton);
    QCOMPARE(storeLayout(*DataMgr::instance()), QString::fromUtf8("A[a0] B[欢迎再来,b1]"));
    QCOMPARE(shownLayout(), QString::fromUtf8("B[欢迎再来]"));
    QVERIFY(rowOf(tree(), itemAt(1, 0))->isHighlighted()); // the new best hit

    tree()->setCurrentItem(itemAt(0));
    m_panel->slotRemoveSpeechAciton();
    QTest::mouseClick(box->findChild<QPushButton*>("pushButton_deletemessage_ok"), Qt::LeftButton);
    QCOMPARE(storeLayout(*DataMgr::instance()), QString::fromUtf8("B[欢迎再来,b1]"));

    QTest::keyClick(field(), Qt::Key_Escape);
    QCOMPARE(treeLayout(tree()), QString::fromUtf8("B[欢迎再来,b1]"));
    QVERIFY(!itemAt(0)->isHidden());
    QVERIFY(!itemAt(0, 1)->isHidden());
}

void TestPhraseSearch::addingWhileFilteredShowsTheNewPhrase()
{
    QVERIFY(makePanel(QString::fromUtf8("A[欢迎光临] B[b0]")));
    search(QStringLiteral("hy"));
    QCOMPARE(shownLayout(), QString::fromUtf8("A[欢迎光临]"));
    m_panel->slotAddSpeech(1, phrasetest::newSpeech(QStringLiteral("b1"), QStringLiteral("x")));
    QVERIFY(field()->text().isEmpty());
    QCOMPARE(shownLayout(), QString::fromUtf8("A[] B[b0,b1]")); // A was closed before
    QCOMPARE(tree()->currentItem(), itemAt(1, 1));
    QCOMPARE(storeLayout(*DataMgr::instance()), QString::fromUtf8("A[欢迎光临] B[b0,b1]"));
}

void TestPhraseSearch::marksFollowTheShownText()
{
    paneltest::resetLibrary(QStringLiteral("A[]"));
    DataMgr* data = DataMgr::instance();
    const QString longTitle =
        QString::fromUtf8("这是一个非常非常长的话术标题用来测试省略之后的欢迎");
    data->addSpeech(0, phrasetest::newSpeech(longTitle, QString::fromUtf8("内容")));
    data->addSpeech(0, phrasetest::newSpeech(QString::fromUtf8("退款<b>说明</b>"),
                                             QString::fromUtf8("第一行\n七天内欢迎退货，谢谢")));
    QVERIFY(makePanel(QString()));
    TreeWidgetItemWidget* longRow = rowOf(tree(), itemAt(0, 0));
    TreeWidgetItemWidget* contentRow = rowOf(tree(), itemAt(0, 1));
    QVERIFY(longRow->shownTitle() != longTitle); // elided

    // A match the elision cut off is shown without a mark; one at the start is marked.
    search(QString::fromUtf8("huany"));
    QCOMPARE(shownLayout(), QString::fromUtf8("A[%1,退款<b>说明</b>]").arg(longTitle));
    QCOMPARE(longRow->matchedText(), QString());
    QCOMPARE(longRow->shownTitle(), rowOf(tree(), itemAt(0, 0))->shownTitle());
    // A content hit: its title is unmarked and shown as typed, markup included; the tooltip
    // shows the match in its line.
    auto* label = contentRow->findChild<QLabel*>("label_treewidgetchilditem_title");
    QCOMPARE(contentRow->matchedText(), QString());
    QCOMPARE(label->text(), QString::fromUtf8("退款<b>说明</b>"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY2(label->toolTip().contains(QString::fromUtf8(">欢迎</span>")),
             qPrintable(label->toolTip()));
    QVERIFY(label->toolTip().contains(QString::fromUtf8("第一行 七天内")));

    QTest::keyClick(field(), Qt::Key_Escape);
    QCOMPARE(label->toolTip(), QString());
    search(QStringLiteral("zhe"));
    QCOMPARE(longRow->matchedText(), QString::fromUtf8("这"));
    search(QStringLiteral("s"));
    QCOMPARE(longRow->matchedText(), QString::fromUtf8("这是"));
}

POLYVANE_TEST_MAIN(TestPhraseSearch)
#include "tst_phrasesearch.moc"
