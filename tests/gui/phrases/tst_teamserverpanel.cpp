// The team section on the team's server (Apache with mod_dav on 127.0.0.1): its icon says
// where the library comes from and when it was brought up to date; "编辑团队话术" edits it
// with the usual editors where the server lets write, and says "只读" where not; a colleague's
// change met while publishing is offered for merging in a box, while the library goes on.

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "apachedav.h"
#include "paneltesthelpers.h"
#include "base/phrases/phraseexchange.h"
#include "base/phrases/teamlibrary.h"
#include "base/phrases/teamserverlibrary.h"
#include "gui/phrases/speechcraftaddwidget.h"
#include "gui/phrases/speechcraftwidget.h"
#include "gui/phrases/teamlibraryeditor.h"
#include "gui/phrases/teamphrasepanel.h"
#include "gui/phrases/teamsourcedialog.h"
#include "testenv.h"

namespace {

constexpr int WaitMs = 20000;

PhraseBook teamBook()
{
    PhraseBook book;
    book.categories.append({QStringLiteral("售前"),
                            {{QStringLiteral("欢迎"), QStringLiteral("欢迎光临")},
                             {QStringLiteral("价格"), QStringLiteral("价格见详情页")}}});
    return book;
}

QByteArray json(const PhraseBook& book)
{
    return PhraseExchange::write(book, PhraseExchange::Json);
}

PhraseBook parsed(const QByteArray& bytes)
{
    return PhraseExchange::read(bytes, PhraseExchange::Json).book;
}

// The entries of the "编辑团队话术" part of a menu, by text; disabled ones in brackets.
QStringList editEntries(QMenu& menu)
{
    QStringList out;
    for (QAction* action : menu.actions()) {
        if (action->menu()) {
            for (QAction* inner : action->menu()->actions()) {
                if (!inner->isSeparator())
                    out << inner->text();
            }
        } else if (action->text().startsWith(QStringLiteral("编辑团队话术"))) {
            out << (action->isEnabled() ? action->text() : "[" + action->text() + "]");
        }
    }
    return out;
}

QAction* entry(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->menu()) {
            for (QAction* inner : action->menu()->actions()) {
                if (inner->text() == text)
                    return inner;
            }
        }
    }
    return nullptr;
}

} // namespace

class TestTeamServerPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void editsWithTheKnownEditors();
    void readOnlyShareSaysSo();
    void conflictBoxMergesWhileTheLibraryGoesOn();
    void sourceDialog();

private:
    void makePanel(const QString& share, const QString& file);
    ApacheDav m_apache;
    std::unique_ptr<SpeechcraftWidget> m_panel;
};

void TestTeamServerPanel::initTestCase()
{
    QVERIFY2(ApacheDav::missing().isEmpty(), qPrintable(ApacheDav::missing()));
    m_apache.addUser(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    QVERIFY2(m_apache.start(), qPrintable(m_apache.errorLog()));
}

void TestTeamServerPanel::cleanup()
{
    if (m_panel)
        m_panel->setTeamSource(TeamSource());
    m_panel.reset();
}

void TestTeamServerPanel::makePanel(const QString& share, const QString& file)
{
    QVERIFY(m_apache.put(share, file, json(teamBook())));
    paneltest::resetLibrary(QStringLiteral("我的[a]"));
    m_panel = std::make_unique<SpeechcraftWidget>();
    m_panel->resize(216, 700);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    m_panel->setTeamSource(TeamSource::server(m_apache.url(share, file), QStringLiteral("alice"),
                                              QStringLiteral("alice-pw")));
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->teamPanel()->tree()->topLevelItemCount(), 1, WaitMs);
    TeamServerLibrary* server = m_panel->teamLibrary()->server();
    QTRY_VERIFY_WITH_TIMEOUT(!server->isLooking(), WaitMs);
    // The saved setting brings the same library back at the next start.
    QCOMPARE(TeamSource::load().location, m_apache.url(share, file));
}

void TestTeamServerPanel::editsWithTheKnownEditors()
{
    makePanel(QStringLiteral("team"), QStringLiteral("panel-edit.json"));
    TeamPhrasePanel* section = m_panel->teamPanel();
    QVERIFY(section->status().contains(QStringLiteral("上次更新")));
    QVERIFY(section->status().contains(QStringLiteral("你可以编辑团队话术")));
    QVERIFY(!section->status().contains(QStringLiteral("alice-pw")));

    QMenu menu;
    m_panel->teamEditor()->extendMenu(&menu, 0, 1);
    QCOMPARE(editEntries(menu),
             QStringList({QStringLiteral("添加话术"), QStringLiteral("修改话术"),
                          QStringLiteral("删除话术"), QStringLiteral("添加分类"),
                          QStringLiteral("重命名分类"), QStringLiteral("删除分类")}));

    // The phrase editor opens on the team's phrase, not on one's own.
    entry(menu, QStringLiteral("修改话术"))->trigger();
    SpeechcraftAddWidget* editor = m_panel->teamEditor()->phraseEditor();
    QTRY_VERIFY(editor->isVisible());
    auto* title = editor->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    auto* content = editor->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"));
    QVERIFY(title && content);
    QCOMPARE(title->text(), QStringLiteral("价格"));
    QCOMPARE(content->toPlainText(), QStringLiteral("价格见详情页"));
    content->setPlainText(QStringLiteral("价格请看详情页第二屏"));
    editor->on_pushButton_ok_clicked();

    PhraseBook expected = teamBook();
    expected.categories[0].phrases[1].content = QStringLiteral("价格请看详情页第二屏");
    TeamServerLibrary* server = m_panel->teamLibrary()->server();
    QTRY_VERIFY_WITH_TIMEOUT(!server->isPublishing(), WaitMs);
    QCOMPARE(parsed(m_apache.read(QStringLiteral("team"), QStringLiteral("panel-edit.json"))),
             expected);
    QCOMPARE(m_panel->teamLibrary()->book(), expected);
    // One's own library was not touched.
    QCOMPARE(paneltest::storeLayout(*DataMgr::instance()), QStringLiteral("我的[a]"));
}

void TestTeamServerPanel::readOnlyShareSaysSo()
{
    makePanel(QStringLiteral("ro"), QStringLiteral("panel-ro.json"));
    QVERIFY(m_panel->teamPanel()->status().contains(QStringLiteral("只读")));
    QMenu menu;
    m_panel->teamEditor()->extendMenu(&menu, 0, 0);
    QCOMPARE(editEntries(menu),
             QStringList{QStringLiteral("[编辑团队话术（只读：服务器不允许你修改）]")});
}

// A colleague published after the menu was opened: the box lists the change; a look at the
// server finishes while it is open; "合并" publishes both.
void TestTeamServerPanel::conflictBoxMergesWhileTheLibraryGoesOn()
{
    makePanel(QStringLiteral("team"), QStringLiteral("panel-conflict.json"));
    TeamLibraryEditor* editor = m_panel->teamEditor();
    TeamServerLibrary* server = m_panel->teamLibrary()->server();
    QMenu menu;
    editor->extendMenu(&menu, 0, -1);

    PhraseBook colleagues = teamBook();
    colleagues.categories[0].phrases.append({QStringLiteral("包邮"), QStringLiteral("满99包邮")});
    QTest::qWait(1100);
    QVERIFY(m_apache.put(QStringLiteral("team"), QStringLiteral("panel-conflict.json"),
                         json(colleagues)));

    // Played by a timer while the box's own loop runs: find the box, have the library look
    // at the server meanwhile, and once that look is over press "合并".
    QString boxText;
    bool lookedMeanwhile = false;
    QTimer player;
    player.setInterval(50);
    connect(&player, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (boxText.isEmpty()) {
            boxText = box->informativeText();
            server->refresh();
            return;
        }
        if (server->isLooking())
            return;
        lookedMeanwhile = true;
        player.stop();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("合并"))
                button->click();
        }
    });
    player.start();
    QVERIFY(editor->putPhrase(0, -1, QStringLiteral("售后电话"), QStringLiteral("400-000")));
    QTRY_VERIFY_WITH_TIMEOUT(!boxText.isEmpty(), WaitMs);
    QVERIFY(lookedMeanwhile);
    QVERIFY2(boxText.contains(QStringLiteral("「售前」中新增话术「包邮」")), qPrintable(boxText));

    PhraseBook merged = colleagues;
    merged.categories[0].phrases.append({QStringLiteral("售后电话"), QStringLiteral("400-000")});
    QTRY_COMPARE_WITH_TIMEOUT(
        parsed(m_apache.read(QStringLiteral("team"), QStringLiteral("panel-conflict.json"))),
        merged, WaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->teamLibrary()->book(), merged, WaitMs);
}

void TestTeamServerPanel::sourceDialog()
{
    TeamSourceDialog dialog;
    dialog.setSource(TeamSource());
    QVERIFY(dialog.stopButton()->isHidden());
    dialog.findChild<QRadioButton*>(QStringLiteral("radioButton_server"))->setChecked(true);
    auto* url = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_url"));

    url->setText(QStringLiteral("http://nas.example.com/team.json"));
    dialog.accept();
    QVERIFY(dialog.result() != QDialog::Accepted);
    QVERIFY(dialog.hint().contains(QStringLiteral("https")));

    url->setText(QStringLiteral("https://bob:pw%40x@cloud.example.com/dav/team.json"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.source(),
             TeamSource::server(QStringLiteral("https://cloud.example.com/dav/team.json"),
                                QStringLiteral("bob"), QStringLiteral("pw@x")));

    dialog.setSource(TeamSource::file(QStringLiteral("/share/team.json")));
    QVERIFY(dialog.stopButton()->isVisible() || !dialog.isVisible());
    dialog.stopButton()->click();
    QVERIFY(dialog.source().isEmpty());
}

POLYVANE_TEST_MAIN(TestTeamServerPanel)
#include "tst_teamserverpanel.moc"
