#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "paneltesthelpers.h"
#include "base/phrases/phraseplaceholders.h"
#include "gui/phrases/speechcraftaddwidget.h"
#include "gui/phrases/speechcraftwidget.h"
#include "testenv.h"

class TestPhrasePlaceholders : public QObject
{
    Q_OBJECT

private slots:
    void expands_data();
    void expands();
    void sendingFillsInAndKeepsTheStoredPhrase();
    void editorShowsTheHint();
};

void TestPhrasePlaceholders::expands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("expected");

    const QDateTime tuesday(QDate(2026, 12, 15), QTime(9, 5, 59));
    const QString name = QString::fromUtf8("小王");
    QTest::newRow("all four") << QString::fromUtf8("今天{日期} {时间} {星期}，我是{账号}")
                              << tuesday << name
                              << QString::fromUtf8("今天2026-12-15 09:05 星期二，我是小王");
    QTest::newRow("twice") << QString::fromUtf8("{账号}{账号}") << tuesday << name
                           << QString::fromUtf8("小王小王");
    QTest::newRow("unknown and unclosed braces stay")
        << QString::fromUtf8("{名字} {日期 {} 日期} {{日期}}") << tuesday << name
        << QString::fromUtf8("{名字} {日期 {} 日期} {2026-12-15}");
    QTest::newRow("a name that looks like a placeholder stays")
        << QString::fromUtf8("{账号}") << tuesday << QString::fromUtf8("{日期}")
        << QString::fromUtf8("{日期}");
    QTest::newRow("no account on show")
        << QString::fromUtf8("您好{账号}!") << tuesday << QString() << QString::fromUtf8("您好!");
    QTest::newRow("sunday, midnight")
        << QString::fromUtf8("{星期} {时间} {日期}") << QDateTime(QDate(2027, 1, 3), QTime(0, 0))
        << name << QString::fromUtf8("星期日 00:00 2027-01-03");
    QTest::newRow("monday evening")
        << QString::fromUtf8("{星期}{时间}") << QDateTime(QDate(2026, 12, 14), QTime(23, 59))
        << name << QString::fromUtf8("星期一23:59");
    QTest::newRow("plain text") << QString::fromUtf8("没有占位符\n第二行") << tuesday << name
                                << QString::fromUtf8("没有占位符\n第二行");
}

void TestPhrasePlaceholders::expands()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, now);
    QFETCH(QString, account);
    QFETCH(QString, expected);
    QCOMPARE(PhrasePlaceholders::expand(text, now, account), expected);
}

void TestPhrasePlaceholders::sendingFillsInAndKeepsTheStoredPhrase()
{
    paneltest::resetLibrary(QStringLiteral("A[]"));
    DataMgr* data = DataMgr::instance();
    const QString stored = QString::fromUtf8("{账号}为您服务\n今天是{日期}{星期} {未知}");
    data->addSpeech(0, phrasetest::newSpeech(QString::fromUtf8("问候"), stored));
    auto panel = std::make_unique<SpeechcraftWidget>();
    panel->setAccountNameSource([] { return QString::fromUtf8("客服小李"); });
    panel->resize(216, 700);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    auto* tree = panel->findChild<QTreeWidget*>("treeWidget");
    tree->topLevelItem(0)->setExpanded(true);
    QSignalSpy sent(panel.get(), &SpeechcraftWidget::sigSendSpeech);

    const auto expected = [&stored](const QDate& day) {
        return PhrasePlaceholders::expand(stored, QDateTime(day, QTime(12, 0)),
                                          QString::fromUtf8("客服小李"));
    };
    const QDate before = QDate::currentDate();
    // The send button, then Enter in the search field: both fill in the placeholders.
    TreeWidgetItemWidget* row = paneltest::rowOf(tree, tree->topLevelItem(0)->child(0));
    QTest::mouseClick(row->findChild<QPushButton*>("pushButton_treewidgetchilditem_send"),
                      Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
    QString text = QGuiApplication::clipboard()->text();
    QVERIFY2(text == expected(before) || text == expected(QDate::currentDate()), qPrintable(text));
    QVERIFY(text.startsWith(QString::fromUtf8("客服小李为您服务\n今天是")));
    QVERIFY(text.endsWith(QString::fromUtf8(" {未知}")));

    QGuiApplication::clipboard()->clear();
    auto* field = panel->findChild<QLineEdit*>("lineEdit_speechcraft_search");
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("wh"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(sent.count(), 2);
    text = QGuiApplication::clipboard()->text();
    QVERIFY2(text == expected(before) || text == expected(QDate::currentDate()), qPrintable(text));

    // The library keeps the placeholders.
    QCOMPARE(PhraseCodec::speechContent(*data->findSpeech(0, 0)), stored);
    panel.reset();
    QTest::qWait(300); // lets the search field's clear button finish its fade
}

void TestPhrasePlaceholders::editorShowsTheHint()
{
    paneltest::resetLibrary(QStringLiteral("A[]"));
    SpeechcraftAddWidget editor;
    editor.setTarget(SpeechcraftAddWidget::AddMode, 0);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* hint = editor.findChild<QLabel*>("label_placeholder_hint");
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QString::fromUtf8("可用 {日期} {时间} {星期} {账号}"));
    QVERIFY(!hint->toolTip().isEmpty());
    // One line, whole, inside the editor.
    const QFontMetrics metrics(hint->font());
    QVERIFY(hint->height() < 2 * metrics.height());
    QVERIFY(metrics.horizontalAdvance(hint->text()) <= hint->contentsRect().width());
    QVERIFY(editor.rect().contains(
        hint->geometry().translated(hint->mapTo(&editor, QPoint()) - hint->pos())));
    editor.close();
}

POLYVANE_TEST_MAIN(TestPhrasePlaceholders)
#include "tst_phraseplaceholders.moc"
