// The panel's side of import, restore and clearing: the dialogs answered as a user would,
// the tree shown again, and the backups written on the way.

#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <bg/bridge.h>

#include <memory>

#include "gui/dialogs/messageboxwidget.h"
#include "paneltesthelpers.h"
#include "base/phrases/phrasebackups.h"
#include "base/phrases/phraseexchange.h"
#include "base/phrases/phrasesaver.h"
#include "gui/phrases/phrasetransferdialogs.h"
#include "gui/phrases/speechcraftwidget.h"
#include "testenv.h"

using paneltest::storeLayout;
using paneltest::treeLayout;

namespace {

// Answers every modal box that comes up: a message box with the next of `choices` (by
// button text), an item dialog with its first item. Keeps what the boxes said.
class DialogAnswerer : public QObject
{
public:
    explicit DialogAnswerer(QStringList choices)
        : m_choices(std::move(choices))
    {
        connect(&m_poll, &QTimer::timeout, this, &DialogAnswerer::answer);
        m_poll.start(10);
    }

    QStringList texts;

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            texts << box->text() + QLatin1Char('|') + box->informativeText();
            const QString choice =
                m_choices.isEmpty() ? QStringLiteral("确定") : m_choices.takeFirst();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == choice) {
                    button->click();
                    return;
                }
            }
            box->reject();
        } else if (auto* dialog = qobject_cast<QInputDialog*>(modal)) {
            texts << dialog->comboBoxItems().join(QLatin1Char('\n'));
            dialog->accept();
        }
    }

    QStringList m_choices;
    QTimer m_poll;
};

QString home()
{
    return QString::fromStdString(bg::dataDirectory());
}

} // namespace

class TestPhraseTransferUi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void importAsksAndShowsTheNewLibrary_data();
    void importAsksAndShowsTheNewLibrary();
    void badFileIsReportedAndChangesNothing();
    void restoreListsTheBackups();
    void clearingBacksUpFirst();
    void savesMakeOneBackupADay();

private:
    QTreeWidget* tree() const { return m_panel->findChild<QTreeWidget*>("treeWidget"); }
    void makePanel(const QString& layout);

    std::unique_ptr<SpeechcraftWidget> m_panel;
};

void TestPhraseTransferUi::init()
{
    QDir(PhraseBackups::defaultDirectory()).removeRecursively();
}

void TestPhraseTransferUi::cleanup()
{
    m_panel.reset();
}

void TestPhraseTransferUi::makePanel(const QString& layout)
{
    paneltest::resetLibrary(layout);
    m_panel = std::make_unique<SpeechcraftWidget>();
    m_panel->resize(216, 700);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

void TestPhraseTransferUi::importAsksAndShowsTheNewLibrary_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("layout");
    QTest::newRow("merge") << "合并"
                           << "A[a0,n] B[b0] C[c0]";
    QTest::newRow("replace") << "替换"
                             << "A[a0,n] C[c0]";
    QTest::newRow("cancel") << "取消"
                            << "A[a0] B[b0]";
}

void TestPhraseTransferUi::importAsksAndShowsTheNewLibrary()
{
    QFETCH(QString, choice);
    QFETCH(QString, layout);
    makePanel(QStringLiteral("A[a0] B[b0]"));
    // A search on show ends with the tree it searched.
    m_panel->findChild<QLineEdit*>("lineEdit_speechcraft_search")->setText(QStringLiteral("b0"));

    DataMgr incoming;
    paneltest::seedLibrary(incoming, QStringLiteral("A[a0,n] C[c0]"));
    const QString path = home() + QStringLiteral("/in.csv");
    QVERIFY(PhraseExchange::writeFile(PhraseBook::fromData(incoming), path, nullptr));

    DialogAnswerer answerer({choice});
    const bool changed =
        PhraseTransferDialogs::importLibraryFrom(m_panel.get(), *DataMgr::instance(), path);
    QCOMPARE(changed, choice != QStringLiteral("取消"));
    if (changed)
        m_panel->reloadLibrary();
    QVERIFY(answerer.texts.size() >= 1);
    QVERIFY2(answerer.texts[0].contains(QStringLiteral(
                 "合并：将新增 1 个分类、2 条话术，并入同名分类 1 个，跳过相同话术 1 条")),
             qPrintable(answerer.texts[0]));
    QVERIFY2(answerer.texts[0].contains(QStringLiteral("替换：将以 2 个分类、3 条话术替换当前的 2 "
                                                       "个分类、2 条话术")),
             qPrintable(answerer.texts[0]));

    QCOMPARE(treeLayout(tree()), layout);
    QCOMPARE(storeLayout(*DataMgr::instance()), layout);
    QCOMPARE(storeLayout(DataMgr()), layout);
    QCOMPARE(PhraseBackups().list().size(), changed ? 1 : 0);
    // The panel works on the new rows: searching finds an imported phrase.
    if (changed) {
        m_panel->findChild<QLineEdit*>("lineEdit_speechcraft_search")
            ->setText(QStringLiteral("c0"));
        QVERIFY(m_panel->search().isActive());
        QVERIFY(!tree()->topLevelItem(layout.count('[') - 1)->isHidden());
    }
}

void TestPhraseTransferUi::badFileIsReportedAndChangesNothing()
{
    makePanel(QStringLiteral("A[a0]"));
    const QString path = home() + QStringLiteral("/bad.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"format\":\"polyvane-phrases\",\"version\":1,\"categories\":[{\"title\":3}]}");
    file.close();

    DialogAnswerer answerer({});
    QVERIFY(!PhraseTransferDialogs::importLibraryFrom(m_panel.get(), *DataMgr::instance(), path));
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts[0].contains(QStringLiteral("JSON categories[0].title")),
             qPrintable(answerer.texts[0]));
    QCOMPARE(storeLayout(*DataMgr::instance()), QStringLiteral("A[a0]"));
    QVERIFY(PhraseBackups().list().isEmpty());
}

void TestPhraseTransferUi::restoreListsTheBackups()
{
    makePanel(QStringLiteral("Now[n]"));
    DataMgr old;
    paneltest::seedLibrary(old, QStringLiteral("Old[o1,o2] X[]"));
    QVERIFY(PhraseBackups().backup(PhraseBook::fromData(old), nullptr, nullptr,
                                   QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))));

    DialogAnswerer answerer({});
    QVERIFY(PhraseTransferDialogs::restoreBackup(m_panel.get(), *DataMgr::instance()));
    m_panel->reloadLibrary();
    QCOMPARE(answerer.texts.value(0), QStringLiteral("2026-01-02 03:04:05  2 个分类、2 条话术"));
    QCOMPARE(treeLayout(tree()), QStringLiteral("Old[o1,o2] X[]"));
    QCOMPARE(storeLayout(DataMgr()), QStringLiteral("Old[o1,o2] X[]"));
    // The library it replaced is the newest backup now.
    const QVector<PhraseBackups::Entry> entries = PhraseBackups().list();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].categories, 1);
}

void TestPhraseTransferUi::clearingBacksUpFirst()
{
    makePanel(QStringLiteral("A[a0,a1] B[b0]"));
    QTest::mouseClick(m_panel->findChild<QPushButton*>("pushButton_clear_speechcraft_list"),
                      Qt::LeftButton);
    auto* box = m_panel->findChild<MessageBoxWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(box && box->isVisible());
    QTest::mouseClick(box->findChild<QPushButton*>("pushButton_deletemessage_ok"), Qt::LeftButton);
    QCOMPARE(tree()->topLevelItemCount(), 0);

    const QVector<PhraseBackups::Entry> entries = PhraseBackups().list();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].categories, 2);
    QCOMPARE(entries[0].phrases, 3);
}

void TestPhraseTransferUi::savesMakeOneBackupADay()
{
    paneltest::resetLibrary(QStringLiteral("A[a0]"));
    PhraseSaver saver(nullptr, DataMgr::instance(), 0);
    saver.schedule();
    QVERIFY(saver.flush());
    QCOMPARE(PhraseBackups().list().size(), 1);
    saver.schedule();
    QVERIFY(saver.flush());
    QCOMPARE(PhraseBackups().list().size(), 1);
}

POLYVANE_TEST_MAIN(TestPhraseTransferUi)
#include "tst_phrasetransferui.moc"
