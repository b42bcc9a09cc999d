// The keyboard picker: what it lists for a query and for none, and how it takes the keys.
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

#include "phraselibrary.h"
#include "base/phrases/datamgr.h"
#include "gui/phrases/phrasepicker.h"
#include "base/phrases/phrasepickerlist.h"
#include "testenv.h"

using phrasetest::newSpeech;
using phrasetest::newType;

namespace {

// 常用: 欢迎光临, 稍等, 发货时间; 售后: 退换货, 欢迎回来.
void fill(DataMgr& data)
{
    data.clearAll();
    data.addSpeechType(newType("常用"));
    data.addSpeechType(newType("售后"));
    data.addSpeech(0, newSpeech("欢迎光临", "您好，欢迎光临本店\n有什么可以帮您？"));
    data.addSpeech(0, newSpeech("稍等", "请稍等，马上为您查询"));
    data.addSpeech(0, newSpeech("发货时间", "下单后48小时内发货"));
    data.addSpeech(1, newSpeech("退换货", "七天无理由退换，欢迎联系"));
    data.addSpeech(1, newSpeech("欢迎回来", "欢迎回来！"));
}

QStringList titles(const PhrasePickerList& list)
{
    QStringList out;
    for (const auto& row : list.rows())
        out << row.title;
    return out;
}

} // namespace

class TestPhrasePicker : public QObject
{
    Q_OBJECT

private slots:
    void listsRankedHits_data();
    void listsRankedHits();
    void rowsCarryFirstLineCategoryAndMark();
    void emptyQueryListsTheRecentlySent();
    void pickMovesWithinTheRows();
    void reopeningFollowsTheLibrary();
    void keysPickSendAndClose();
};

void TestPhrasePicker::listsRankedHits_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("initials") << "hy" << QStringList{"欢迎光临", "欢迎回来", "退换货"};
    QTest::newRow("full pinyin") << "huanyingg" << QStringList{"欢迎光临"};
    QTest::newRow("title prefix first") << "稍" << QStringList{"稍等"};
    QTest::newRow("content only") << "48" << QStringList{"发货时间"};
    QTest::newRow("nothing") << "zzzz" << QStringList{};
}

void TestPhrasePicker::listsRankedHits()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    DataMgr data;
    fill(data);
    PhrasePickerList list;
    list.reindex(data);
    list.setQuery(query);
    QVERIFY(!list.showingRecent());
    QCOMPARE(titles(list), expected);
    QCOMPARE(list.current(), expected.isEmpty() ? -1 : 0);
}

void TestPhrasePicker::rowsCarryFirstLineCategoryAndMark()
{
    DataMgr data;
    fill(data);
    // Ties of one tier go to the phrase sent more often.
    data.noteSent(1, 1);
    PhrasePickerList list;
    list.reindex(data);
    list.setQuery("hy");
    QCOMPARE(titles(list).mid(0, 2), (QStringList{"欢迎回来", "欢迎光临"}));
    const PhrasePickerList::Row row = list.rows().at(1);
    QCOMPARE(row.category, 0);
    QCOMPARE(row.phrase, 0);
    QCOMPARE(row.categoryTitle, QString("常用"));
    QCOMPARE(row.firstLine, QString("您好，欢迎光临本店"));
    QCOMPARE(row.field, PhraseMatcher::Title);
    QCOMPARE(row.markStart, 0);
    QCOMPARE(row.markLength, 2);
    list.setQuery("48");
    QCOMPARE(list.rows().at(0).field, PhraseMatcher::Content);
    QCOMPARE(list.rows().at(0).markStart, 3);

    // More hits than the picker shows: the best ones.
    for (int n = 0; n < PhrasePickerList::MaxRows + 10; ++n)
        data.addSpeech(1, newSpeech(QString("欢迎%1").arg(n), "x"));
    list.reindex(data);
    list.setQuery("hy");
    QCOMPARE(list.rows().size(), PhrasePickerList::MaxRows);
}

void TestPhrasePicker::emptyQueryListsTheRecentlySent()
{
    DataMgr data;
    fill(data);
    PhrasePickerList list;
    list.reindex(data);
    QVERIFY(list.showingRecent());
    QVERIFY(list.rows().isEmpty());
    QCOMPARE(list.current(), -1);

    data.noteSent(0, 2);
    data.noteSent(1, 0);
    data.noteSent(0, 2);
    list.reindex(data);
    list.setQuery("  ");
    QVERIFY(list.showingRecent());
    QCOMPARE(titles(list), (QStringList{"发货时间", "退换货"}));
    QCOMPARE(list.rows().at(1).categoryTitle, QString("售后"));
}

void TestPhrasePicker::pickMovesWithinTheRows()
{
    DataMgr data;
    fill(data);
    PhrasePickerList list;
    list.reindex(data);
    list.move(1); // no rows: nothing
    QCOMPARE(list.current(), -1);
    QCOMPARE(list.currentRow().category, -1);
    list.setQuery("hy");
    list.move(-1);
    QCOMPARE(list.current(), 0);
    list.move(5);
    QCOMPARE(list.current(), 2);
    QCOMPARE(list.currentRow().title, QString("退换货"));
    list.setCurrent(7);
    QCOMPARE(list.current(), 2);
    list.setCurrent(1);
    QCOMPARE(list.currentRow().title, QString("欢迎回来"));
    // A new query starts at its best hit.
    list.setQuery("hyg");
    QCOMPARE(list.current(), 0);
}

void TestPhrasePicker::reopeningFollowsTheLibrary()
{
    DataMgr data;
    fill(data);
    PhrasePickerList list;
    list.reindex(data);
    list.setQuery("hy");
    QCOMPARE(titles(list).first(), QString("欢迎光临"));
    // Only the counts changed: the order follows them.
    data.noteSent(1, 1);
    list.reindex(data);
    QCOMPARE(titles(list).first(), QString("欢迎回来"));
    QCOMPARE(list.rows().first().category, 1);
    // A text changed in place, even without going through an operation of the store.
    PhraseCodec::setSpeechTitle(data.findSpeech(1, 1), "再见");
    list.reindex(data);
    // Its content still matches, and its count puts it first among the content hits.
    QCOMPARE(titles(list), (QStringList{"欢迎光临", "再见", "退换货"}));
    // A phrase moved to another category: its place is new.
    data.moveSpeechUp(1, 0);
    list.reindex(data);
    list.setQuery(QString());
    QCOMPARE(titles(list), QStringList{"再见"});
    QCOMPARE(list.rows().first().category, 1);
    QCOMPARE(list.rows().first().phrase, 0);
}

void TestPhrasePicker::keysPickSendAndClose()
{
    DataMgr data;
    fill(data);
    data.noteSent(0, 1);
    PhrasePicker picker;
    QSignalSpy picked(&picker, &PhrasePicker::picked);
    picker.open(data, QPoint(100, 500));
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QLineEdit* field = picker.searchField();
    QTRY_VERIFY(field->hasFocus());
    // Empty: the heading and the recent phrase, which is picked.
    QCOMPARE(picker.listView()->count(), 2);
    QCOMPARE(picker.listView()->item(0)->text(), QString("最近使用"));
    QCOMPARE(picker.listView()->currentRow(), 1);

    QTest::keyClicks(field, "hy");
    QCOMPARE(picker.listView()->count(), 3);
    QVERIFY(picker.listView()->item(0)->text().startsWith("欢迎光临  [常用]\n您好"));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Up);
    QCOMPARE(picker.listView()->currentRow(), 1);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0), (QList<QVariant>{1, 1}));
    QVERIFY(picker.isHidden());

    // Opened again: a fresh query; Escape closes without sending; Enter on nothing sends
    // nothing.
    picker.open(data, QPoint(100, 500));
    QCOMPARE(field->text(), QString());
    QTest::keyClicks(field, "zzz");
    QTest::keyClick(field, Qt::Key_Enter);
    QVERIFY(picker.isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(picker.isHidden());
    QCOMPARE(picked.count(), 1);

    // A click on a hit sends it.
    picker.open(data, QPoint(100, 500));
    QTest::keyClicks(field, "th");
    QListWidget* view = picker.listView();
    QCOMPARE(view->count(), 1);
    const QRect cell = view->visualItemRect(view->item(0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(picked.count(), 2);
    QCOMPARE(picked.at(1), (QList<QVariant>{1, 0}));
    QVERIFY(picker.isHidden());
}

POLYVANE_TEST_MAIN(TestPhrasePicker)
#include "tst_phrasepicker.moc"
