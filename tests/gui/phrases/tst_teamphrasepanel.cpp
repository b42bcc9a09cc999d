// The team section of the phrase panel: shown read-only from the team file, searched with
// one's own phrases, sent like them, copied into one's own library, and warning when the file
// breaks.

#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <bg/bridge.h>

#include <memory>

#include "paneltesthelpers.h"
#include "base/phrases/phraseexchange.h"
#include "base/phrases/phrasesaver.h"
#include "gui/phrases/speechcraftwidget.h"
#include "base/phrases/teamlibrary.h"
#include "gui/phrases/teamphrasepanel.h"
#include "testenv.h"

using paneltest::storeLayout;

namespace {

constexpr int WaitMs = 8000;

QString teamFile()
{
    return QString::fromStdString(bg::dataDirectory()) + QStringLiteral("/team.json");
}

PhraseBook teamBook()
{
    PhraseBook book;
    book.categories.append({QStringLiteral("售前"),
                            {{QStringLiteral("欢迎"), QStringLiteral("欢迎光临 {账号}")},
                             {QStringLiteral("价格"), QStringLiteral("价格见详情页")}}});
    book.categories.append(
        {QStringLiteral("售后"), {{QStringLiteral("退货"), QStringLiteral("七天无理由退货")}}});
    return book;
}

QByteArray digest(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

QStringList shownTitles(QTreeWidget* tree)
{
    QStringList out;
    for (int k = 0; k < tree->topLevelItemCount(); ++k) {
        QTreeWidgetItem* category = tree->topLevelItem(k);
        if (category->isHidden())
            continue;
        for (int i = 0; i < category->childCount(); ++i) {
            if (!category->child(i)->isHidden())
                out << category->child(i)->text(0);
        }
    }
    return out;
}

} // namespace

class TestTeamPhrasePanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsSearchesAndSendsTheTeamFile();
    void copyGoesIntoTheSameNamedCategory();
    void brokenFileWarnsAndKeepsTheLastCopy();
    void settingIsKeptAndCleared();

private:
    void makePanel(const QString& layout);
    std::unique_ptr<SpeechcraftWidget> m_panel;
};

void TestTeamPhrasePanel::init()
{
    QVERIFY(PhraseExchange::writeFile(teamBook(), teamFile(), nullptr));
}

void TestTeamPhrasePanel::cleanup()
{
    if (m_panel)
        m_panel->setTeamLibraryPath(QString());
    m_panel.reset();
}

void TestTeamPhrasePanel::makePanel(const QString& layout)
{
    paneltest::resetLibrary(layout);
    m_panel = std::make_unique<SpeechcraftWidget>();
    m_panel->resize(216, 700);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    m_panel->setTeamLibraryPath(teamFile());
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->teamLibrary()->hasBook(), WaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->teamPanel()->tree()->topLevelItemCount(), 2, WaitMs);
}

void TestTeamPhrasePanel::showsSearchesAndSendsTheTeamFile()
{
    const QByteArray before = digest(teamFile());
    makePanel(QStringLiteral("我的[欢迎语]"));
    TeamPhrasePanel* team = m_panel->teamPanel();
    QVERIFY(team->isVisible());
    QVERIFY(!team->warningIcon()->isVisible());
    // The icons are put in when the section first shows; the warning's is ready for later.
    auto* icon = team->findChild<QLabel*>(QStringLiteral("label_team_icon"));
    QVERIFY(icon && icon->pixmap() && !icon->pixmap()->isNull());
    QVERIFY(team->warningIcon()->pixmap() && !team->warningIcon()->pixmap()->isNull());
    QCOMPARE(shownTitles(team->tree()), (QStringList{"欢迎", "价格", "退货"}));

    // One search field for both: pinyin finds the team's phrase and one's own.
    auto* field = m_panel->findChild<QLineEdit*>("lineEdit_speechcraft_search");
    field->setText(QStringLiteral("huany"));
    QCOMPARE(shownTitles(team->tree()), QStringList{"欢迎"});
    QVERIFY(m_panel->search().isActive());
    field->clear();
    QCOMPARE(shownTitles(team->tree()).size(), 3);

    // Sent as one's own are: placeholders filled, clipboard, the signal.
    m_panel->setAccountNameSource([] { return QStringLiteral("小王"); });
    QSignalSpy sent(m_panel.get(), &SpeechcraftWidget::sigSendSpeech);
    QTreeWidgetItem* welcome = team->tree()->topLevelItem(0)->child(0);
    team->tree()->setCurrentItem(welcome);
    QTest::keyClick(team->tree(), Qt::Key_Return);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("欢迎光临 小王"));

    // Nothing was written: not the team file, not one's own library.
    QCOMPARE(digest(teamFile()), before);
    QCOMPARE(storeLayout(*DataMgr::instance()), QStringLiteral("我的[欢迎语]"));
}

void TestTeamPhrasePanel::copyGoesIntoTheSameNamedCategory()
{
    makePanel(QStringLiteral("售后[a] 其他[]"));
    TeamPhrasePanel* team = m_panel->teamPanel();
    QTreeWidgetItem* refund = team->tree()->topLevelItem(1)->child(0);
    emit team->copyRequested(team->categoryOf(refund), *team->entryOf(refund));
    QTreeWidgetItem* price = team->tree()->topLevelItem(0)->child(1);
    emit team->copyRequested(team->categoryOf(price), *team->entryOf(price));

    const QString expected = QStringLiteral("售后[a,退货] 其他[] 售前[价格]");
    QCOMPARE(storeLayout(*DataMgr::instance()), expected);
    QCOMPARE(paneltest::treeLayout(m_panel->findChild<QTreeWidget*>("treeWidget")), expected);
    const SPEECH* copied = DataMgr::instance()->findSpeech(0, 1);
    QVERIFY(copied);
    QCOMPARE(PhraseCodec::speechContent(*copied), QStringLiteral("七天无理由退货"));
    // Saved like any other change.
    QSignalSpy saved(m_panel->saver(), &PhraseSaver::saved);
    QVERIFY(saved.wait());
    QCOMPARE(storeLayout(DataMgr()), expected);
}

void TestTeamPhrasePanel::brokenFileWarnsAndKeepsTheLastCopy()
{
    makePanel(QString());
    TeamPhrasePanel* team = m_panel->teamPanel();
    QFile file(teamFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"format\":\"polyvane-phrases\",\"version\":9,\"categories\":[]}");
    file.close();
    QTRY_VERIFY_WITH_TIMEOUT(team->warningIcon()->isVisible(), WaitMs);
    QVERIFY2(team->warningIcon()->toolTip().contains(QStringLiteral("JSON version")),
             qPrintable(team->warningIcon()->toolTip()));
    QCOMPARE(shownTitles(team->tree()).size(), 3);

    QVERIFY(PhraseExchange::writeFile(teamBook(), teamFile(), nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(!team->warningIcon()->isVisible(), WaitMs);
}

void TestTeamPhrasePanel::settingIsKeptAndCleared()
{
    makePanel(QString());
    QCOMPARE(SpeechcraftWidget::savedTeamLibraryPath(), teamFile());
    // A panel made later (the next start) follows the same file.
    m_panel.reset();
    m_panel = std::make_unique<SpeechcraftWidget>();
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->teamLibrary()->hasBook(), WaitMs);
    QVERIFY(!m_panel->teamPanel()->isHidden());

    m_panel->setTeamLibraryPath(QString());
    QVERIFY(SpeechcraftWidget::savedTeamLibraryPath().isEmpty());
    QVERIFY(m_panel->teamPanel()->isHidden());
    QVERIFY(!m_panel->teamLibrary()->hasBook());
}

POLYVANE_TEST_MAIN(TestTeamPhrasePanel)
#include "tst_teamphrasepanel.moc"
