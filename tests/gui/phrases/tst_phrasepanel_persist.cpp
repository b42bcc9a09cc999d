#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <bg/bridge.h>

#include "paneltesthelpers.h"
#include "base/phrases/phrasesaver.h"
#include "gui/phrases/speechcraftaddwidget.h"
#include "gui/phrases/speechcrafttypewidget.h"
#include "gui/phrases/speechcraftwidget.h"
#include "testenv.h"

using paneltest::storeLayout;
using paneltest::treeLayout;

namespace {

// What a new start of the program does first: a bridge on the store file as it is on disk.
void restartBridge()
{
    static char arg0[] = "polyvane-test";
    static char* argv[] = {arg0, nullptr};
    bg::UninitBridge();
    bg::InitBridge(1, argv);
}

} // namespace

class TestPhrasePanelPersist : public QObject
{
    Q_OBJECT

private slots:
    void killedProcessKeepsTheConfirmedEdit();
    void roundTripThroughTheInterface();

private:
    QTreeWidget* tree() const { return m_panel->findChild<QTreeWidget*>("treeWidget"); }
    QTreeWidgetItem* item(int k, int i = -1) const
    {
        QTreeWidgetItem* category = tree()->topLevelItem(k);
        return i < 0 || !category ? category : category->child(i);
    }
    void startPanel();
    void addCategory(const QString& name);
    void addPhrase(int row, const QString& title, const QString& content);
    void press(const char* button);

    std::unique_ptr<SpeechcraftWidget> m_panel;
};

void TestPhrasePanelPersist::killedProcessKeepsTheConfirmedEdit()
{
    // Nothing of ours may hold the store while the probe writes it.
    QVERIFY(bg::CD->store->commit());

    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray output;
    connect(&probe, &QProcess::readyReadStandardOutput,
            [&] { output += probe.readAllStandardOutput(); });
    probe.start(QStringLiteral(PHRASEPANEL_PROBE), QStringList());
    QVERIFY(probe.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("saved"), 60000);
    QVERIFY2(output.contains("edited\nsaved 1\n"), output.constData());

    probe.kill(); // SIGKILL: no exit path, no destructor, no flush
    QVERIFY(probe.waitForFinished());
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);

    restartBridge();
    DataMgr loaded;
    QCOMPARE(storeLayout(loaded), QString::fromUtf8("默认分类[] 探针分类[探针标题]"));
    QCOMPARE(PhraseCodec::speechContent(*loaded.findSpeech(1, 0)),
             QString::fromUtf8("第一行\n第二行"));
}

void TestPhrasePanelPersist::startPanel()
{
    m_panel = std::make_unique<SpeechcraftWidget>();
    m_panel->resize(216, 700);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

void TestPhrasePanelPersist::press(const char* button)
{
    QTest::mouseClick(m_panel->findChild<QPushButton*>(button), Qt::LeftButton);
}

void TestPhrasePanelPersist::addCategory(const QString& name)
{
    // From the menu on the empty space below the rows.
    const QPoint below(10, tree()->viewport()->height() - 5);
    QVERIFY(tree()->itemAt(below) == nullptr);
    paneltest::chooseFromMenu(m_panel.get(), tree(), below, QString::fromUtf8("新增分类"));
    auto* editor = m_panel->findChild<SpeechcraftTypeWidget*>();
    QVERIFY(editor->isVisible());
    paneltest::typeText(editor->findChild<QLineEdit*>("lineEdit_speechcrafttype_text"), name);
    QTest::mouseClick(editor->findChild<QPushButton*>("pushButton_speechcrafttype_ok"),
                      Qt::LeftButton);
    QVERIFY(!editor->isVisible());
}

void TestPhrasePanelPersist::addPhrase(int row, const QString& title, const QString& content)
{
    press("pushButton_add_speechcraft");
    auto* editor = m_panel->findChild<SpeechcraftAddWidget*>();
    QVERIFY(editor->isVisible());
    editor->findChild<QComboBox*>("comboBox_type")->setCurrentIndex(row);
    paneltest::typeText(editor->findChild<QLineEdit*>("lineEdit"), title);
    paneltest::typeText(editor->findChild<QPlainTextEdit*>("plainTextEdit"), content);
    QTest::mouseClick(editor->findChild<QPushButton*>("pushButton_ok"), Qt::LeftButton);
    QVERIFY(!editor->isVisible());
}

void TestPhrasePanelPersist::roundTripThroughTheInterface()
{
    paneltest::resetLibrary(); // an empty store: the first start
    startPanel();
    QCOMPARE(treeLayout(tree()), QString::fromUtf8("默认分类[]"));

    addCategory(QString::fromUtf8("问候"));
    addCategory(QString::fromUtf8("售后"));
    addPhrase(0, QString::fromUtf8("欢迎"), QString::fromUtf8("您好\n欢迎光临"));
    addPhrase(1, QString::fromUtf8("早安"), QString::fromUtf8("早上好"));
    addPhrase(1, QString::fromUtf8("晚安"), QString::fromUtf8("晚安\n好梦"));
    addPhrase(2, QString::fromUtf8("退货"), QString::fromUtf8("七天无理由"));
    QCOMPARE(treeLayout(tree()), QString::fromUtf8("默认分类[欢迎] 问候[早安,晚安] 售后[退货]"));

    // Moves: inside a category, across one, and a whole category.
    QVERIFY(paneltest::clickRow(tree(), item(1, 1)));
    press("pushButton_move_up_speechcraft");
    QVERIFY(paneltest::clickRow(tree(), item(2, 0)));
    press("pushButton_move_up_speechcraft");
    QVERIFY(paneltest::clickRow(tree(), item(2)));
    press("pushButton_move_up_speechcraft");
    // Rename the first category from its menu.
    paneltest::chooseFromMenu(m_panel.get(), tree(), tree()->visualItemRect(item(0)).center(),
                              QString::fromUtf8("重命名"));
    auto* typeEditor = m_panel->findChild<SpeechcraftTypeWidget*>();
    auto* name = typeEditor->findChild<QLineEdit*>("lineEdit_speechcrafttype_text");
    name->clear();
    paneltest::typeText(name, QString::fromUtf8("常用"));
    QTest::mouseClick(typeEditor->findChild<QPushButton*>("pushButton_speechcrafttype_ok"),
                      Qt::LeftButton);
    // Edit a phrase with its row's edit button.
    auto* editButton = paneltest::rowOf(tree(), item(2, 1))
                           ->findChild<QPushButton*>("pushButton_treewidgetchilditem_edit");
    QTest::mouseClick(editButton, Qt::LeftButton);
    auto* phraseEditor = m_panel->findChild<SpeechcraftAddWidget*>();
    QVERIFY(phraseEditor->isVisible());
    auto* content = phraseEditor->findChild<QPlainTextEdit*>("plainTextEdit");
    QCOMPARE(content->toPlainText(), QString::fromUtf8("早上好"));
    content->moveCursor(QTextCursor::End);
    paneltest::typeText(content, QString::fromUtf8("\n今天见"));
    QTest::mouseClick(phraseEditor->findChild<QPushButton*>("pushButton_ok"), Qt::LeftButton);

    const QString expected = QString::fromUtf8("常用[欢迎] 售后[] 问候[晚安,早安,退货]");
    QCOMPARE(treeLayout(tree()), expected);
    QCOMPARE(storeLayout(*DataMgr::instance()), expected);
    const QByteArray digest = phrasetest::libraryDigest(*DataMgr::instance());

    // Quit the way the tray's exit entry does, then start again.
    QVERIFY(DataMgr::instance()->saveToFile());
    m_panel.reset();
    restartBridge();
    delete g_dataMgr;
    g_dataMgr = nullptr;
    startPanel();

    QCOMPARE(treeLayout(tree()), expected);
    QCOMPARE(storeLayout(*DataMgr::instance()), expected);
    QCOMPARE(phrasetest::libraryDigest(*DataMgr::instance()), digest);
    QVERIFY(!paneltest::rowOf(tree(), item(1))->isExpandEnabled());
    QVERIFY(paneltest::rowOf(tree(), item(2))->isExpandEnabled());

    // The edited phrase still sends its three lines.
    tree()->topLevelItem(2)->setExpanded(true);
    QSignalSpy sent(m_panel.get(), &SpeechcraftWidget::sigSendSpeech);
    QTest::mouseClick(paneltest::rowOf(tree(), item(2, 1))
                          ->findChild<QPushButton*>("pushButton_treewidgetchilditem_send"),
                      Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("早上好\n今天见"));
    m_panel.reset();
}

POLYVANE_TEST_MAIN(TestPhrasePanelPersist)
#include "tst_phrasepanel_persist.moc"
