// The main window taking in what the capture thread reports, on the simulated desktop with the
// thread running: one account's whole road from its login window to its main window, two
// accounts side by side, a forced logout, the fit timer, resizing, and pasting a phrase.

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

#include <platform/sim/simdesktop.h>

#include "localhttpserver.h"
#include "mainwindowparts.h"
#include "gui/mainwindow/centerwidget.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/messenger/capturestate.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatcontentwidget.h"
#include "gui/messenger/wechatimage.h"
#include "gui/messenger/wechatloginwidget.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/inputsynth.h"
#include "base/phrases/phrasecodec.h"
#include "gui/phrases/phrasepicker.h"

#include <QLineEdit>
#include "gui/phrases/treewidgetitemwidget.h"
#include "messengerfixture.h"
#include "messengerfolderfixture.h"
#include "testenv.h"

using namespace platform;

namespace {

const QString kPhraseContent = QStringLiteral("您好，请问有什么可以帮您？");

Rect sized(int x, int y, int w, int h)
{
    return Rect{x, y, x + w, y + h};
}

struct Messenger
{
    std::uint32_t pid = 0;
    Handle login = 0;
    Handle main = 0;
};

QList<SimEvent> inputs(const std::vector<SimEvent>& journal)
{
    QList<SimEvent> out;
    for (const SimEvent& e : journal) {
        if (e.kind == SimEvent::KeyInput || e.kind == SimEvent::MouseInput)
            out.append(e);
    }
    return out;
}

bool hasEvent(const std::vector<SimEvent>& journal, SimEvent::Kind kind, Handle window,
              std::int64_t a, std::int64_t b = 0, std::int64_t c = 0, std::int64_t d = 0)
{
    return std::any_of(journal.begin(), journal.end(), [&](const SimEvent& e) {
        return e.kind == kind && e.window == window && e.a == a && e.b == b && e.c == c && e.d == d;
    });
}

} // namespace

class TestCaptureMainWindow : public QObject,
                              private MainWindowParts,
                              private MessengerFolderFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneAccountFromLoginToMainWindow();
    void twoAccountsSideBySide();
    void aLoginWindowAfterTheMainWindowReplacesThePage();
    void theFitTimerKeepsTheWindowOnShowAndSized();
    void resizingMovesEveryMainWindow();
    void sendingPastesIntoTheWindowOnShow();
    void sendingWithoutAnAccountOnlyCopies();
    void theHotKeyPickerSendsIntoTheWindowOnShow();
    void theAccountPlaceholderNamesTheAccountOnShow();
    void aProcessThatEndsBeforeItsLoginWindowLeavesNoRecord();
    void anInstanceBeingClosedIsNotTakenInAgain();

private:
    // Starts a messenger as the program does for an account.
    Messenger startMessenger(const UserData& account);
    // The user picks a remembered account in the login records window.
    Messenger pickAccount(const QByteArray& id);
    // The messenger's windows with their shadows, all shown.
    void showLogin(Messenger& messenger);
    void showMain(Messenger& messenger);
    WeChatContentWidget* pageAt(int index) const;
    Handle hostOf(int pageIndex) const;
    void clickSend(const QString& title = QStringLiteral("问候"));

    SimDesktop* m_sim = nullptr;
    QList<std::uint32_t> m_started;
};

void TestCaptureMainWindow::initTestCase()
{
    keepTempFilesInside();
}

void TestCaptureMainWindow::init()
{
    startAvatarHost();
    if (QTest::currentTestFailed())
        return;
    m_sim = &TestEnv::instance()->resetDesktop();
    installMessenger(*m_sim);
    makeDataFolder(*m_sim);
    m_started.clear();
    m_sim->setProcessStartedHook(
        [this](std::uint32_t pid, const std::wstring&) { m_started.append(pid); });

    DataMgr* data = DataMgr::instance();
    data->clearAll();
    auto* category = new SPEECHTYPE();
    PhraseCodec::copyToField(category->title, SpeechTitleSize,
                             PhraseCodec::encode(QStringLiteral("常用")));
    data->addSpeechType(category);
    auto* speech = new SPEECH();
    PhraseCodec::setSpeechTitle(speech, QStringLiteral("问候"));
    PhraseCodec::setSpeechContent(speech, kPhraseContent);
    data->addSpeech(0, speech);
    auto* signed_ = new SPEECH();
    PhraseCodec::setSpeechTitle(signed_, QStringLiteral("署名"));
    PhraseCodec::setSpeechContent(signed_, QStringLiteral("{账号}为您服务"));
    data->addSpeech(0, signed_);

    showMainWindow();
}

void TestCaptureMainWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
    while (!QThreadPool::globalInstance()->waitForDone(1))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    m_server.reset();
    InstanceTable* instances = InstanceTable::instance();
    while (instances->instanceCount() > 0)
        instances->removeInstanceAt(0);
    while (instances->pageStateCount() > 0)
        instances->removePageStateAt(0);
    CaptureState::clear();
    forgetCachedAvatars();
}

Messenger TestCaptureMainWindow::startMessenger(const UserData& account)
{
    const int before = m_started.size();
    m_window->slotLogin(account);
    Messenger messenger;
    if (m_started.size() == before + 1)
        messenger.pid = m_started.last();
    return messenger;
}

Messenger TestCaptureMainWindow::pickAccount(const QByteArray& id)
{
    const int before = m_started.size();
    m_records->show();
    auto* rows = m_records->findChild<QListWidget*>(QStringLiteral("listWidget_login"));
    const int row = m_records->wechatIds().indexOf(id);
    Messenger messenger;
    if (rows && row >= 0)
        m_records->slotClicked(rows->item(row));
    if (m_started.size() == before + 1)
        messenger.pid = m_started.last();
    return messenger;
}

void TestCaptureMainWindow::showLogin(Messenger& messenger)
{
    SimWindowSpec spec;
    spec.pid = messenger.pid;
    spec.className = L"WeChatLoginWndForPC";
    spec.rect = sized(820, 340, 280, 400);
    messenger.login = m_sim->addWindow(spec);
    spec.className = L"popupshadow";
    spec.rect = sized(801, 321, 318, 438);
    m_sim->addWindow(spec);
}

void TestCaptureMainWindow::showMain(Messenger& messenger)
{
    SimWindowSpec spec;
    spec.pid = messenger.pid;
    spec.className = L"WeChatMainWndForPC";
    spec.rect = sized(300, 200, 850, 600);
    messenger.main = m_sim->addWindow(spec);
    spec.className = L"popupshadow";
    spec.rect = sized(280, 180, 890, 640);
    m_sim->addWindow(spec);
}

WeChatContentWidget* TestCaptureMainWindow::pageAt(int index) const
{
    auto* stack = m_center->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    return stack ? qobject_cast<WeChatContentWidget*>(stack->widget(index)) : nullptr;
}

Handle TestCaptureMainWindow::hostOf(int pageIndex) const
{
    WeChatContentWidget* page = pageAt(pageIndex);
    return page ? static_cast<Handle>(page->host()->winId()) : 0;
}

void TestCaptureMainWindow::clickSend(const QString& title)
{
    for (TreeWidgetItemWidget* row : m_window->findChildren<TreeWidgetItemWidget*>()) {
        if (row->title() == title) {
            row->findChild<QPushButton*>(QStringLiteral("pushButton_treewidgetchilditem_send"))
                ->click();
            return;
        }
    }
    QFAIL("the phrase's row is not in the panel");
}

void TestCaptureMainWindow::oneAccountFromLoginToMainWindow()
{
    // The user asks for a new account: the records window offers it as its last row.
    m_records->show();
    auto* rows = m_records->findChild<QListWidget*>(QStringLiteral("listWidget_login"));
    QVERIFY(rows);
    QCOMPARE(rows->count(), 1);
    m_records->slotClicked(rows->item(0));
    QCOMPARE(m_started.size(), 1);
    Messenger messenger;
    messenger.pid = m_started.first();

    // Its login window: a new page in the login layout and an entry "登录中...".
    showLogin(messenger);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{2});
    QCOMPARE(m_center->pageCount(), 2);
    QCOMPARE(m_center->currentPageIndex(), 1);
    QPointer<WeChatContentWidget> loginPage = pageAt(1);
    QVERIFY(loginPage);
    QCOMPARE(loginPage->mode(), int(WeChatContentWidget::LoginMode));
    QCOMPARE(loginPage->hostSize(), QSize(280, 400));
    QCOMPARE(m_sim->parentOf(messenger.login), hostOf(1));
    QCOMPARE(m_sim->styleOf(messenger.login), WS_VISIBLE);
    QVERIFY(hasEvent(m_sim->journal(), SimEvent::MoveWindow, messenger.login, 0, 0, 280, 400));
    QCOMPARE(CaptureState::currentWindow(), messenger.login);
    QCOMPARE(CaptureState::currentPage(), loginPage);
    QCOMPARE(m_column->count(), 1);
    QCOMPARE(entryAt(0)->pid, messenger.pid);
    QCOMPARE(entryName(0), QStringLiteral("登录中..."));
    QVERIFY(entryHasAvatar(0));
    QVERIFY(entryAt(0)->wechatId.isEmpty());
    QCOMPARE(m_column->currentRow(), 0);

    // The user confirms on the phone: the messenger records the account and opens its main
    // window; the page switches to the main layout and the entry shows the account.
    writeAccount("wxid_alice", "Alice");
    cacheAvatar("wxid_alice");
    writeLastLogin("wxid_alice");
    showMain(messenger);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{3});
    QCOMPARE(m_center->pageCount(), 2);
    QCOMPARE(m_center->currentPageIndex(), 1);
    WeChatContentWidget* mainPage = pageAt(1);
    QVERIFY(mainPage && mainPage != loginPage);
    QCOMPARE(mainPage->mode(), int(WeChatContentWidget::MainMode));
    QCOMPARE(m_sim->parentOf(messenger.main), hostOf(1));
    QCOMPARE(m_sim->styleOf(messenger.main), WS_VISIBLE);
    const QSize host = mainPage->hostSize();
    QVERIFY(hasEvent(m_sim->journal(), SimEvent::MoveWindow, messenger.main, 0, 0, host.width(),
                     host.height()));
    QCOMPARE(CaptureState::currentWindow(), messenger.main);
    QCOMPARE(CaptureState::currentPage(), mainPage);
    QCOMPARE(m_column->count(), 1);
    QCOMPARE(entryName(0), QStringLiteral("Alice"));
    QCOMPARE(entryAt(0)->wechatId, QStringLiteral("wxid_alice"));
    QVERIFY(entryHasAvatar(0));
    // The replaced login page is out of the stack but alive.
    QVERIFY(loginPage);
    QCOMPARE(m_center->findChild<QStackedWidget*>()->indexOf(loginPage), -1);
}

void TestCaptureMainWindow::twoAccountsSideBySide()
{
    writeAccount("wxid_alice", "Alice");
    cacheAvatar("wxid_alice");
    writeAccount("wxid_bob", "Bob"); // Bob's picture is downloaded while he logs in

    writeLastLogin("wxid_bob");

    // Picking an account points the messenger's record at its account file; until the
    // messenger records the login itself, the entry is one that is logging in.
    Messenger alice = pickAccount("wxid_alice");
    QVERIFY(alice.pid);
    showLogin(alice);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{2});
    QCOMPARE(entryName(0), QStringLiteral("登录中..."));
    writeLastLogin("wxid_alice");
    showMain(alice);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{3});
    QCOMPARE(entryName(0), QStringLiteral("Alice"));
    QVERIFY(entryHasAvatar(0));

    Messenger bob = pickAccount("wxid_bob");
    QVERIFY(bob.pid);
    showLogin(bob);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), (QList<qint32>{3, 2}));
    QCOMPARE(m_column->count(), 2);
    QCOMPARE(m_column->currentRow(), 1);
    QCOMPARE(m_center->currentPageIndex(), 2);

    // The user goes back to Alice while Bob confirms his login.
    m_column->setCurrent(0);
    emit m_column->sigItemClicked();
    QCOMPARE(m_center->currentPageIndex(), 1);
    QCOMPARE(CaptureState::currentPage(), pageAt(1));

    // Bob's main window goes to Bob's page, not to Alice's page on show.
    writeLastLogin("wxid_bob");
    showMain(bob);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), (QList<qint32>{3, 3}));
    QCOMPARE(m_center->pageCount(), 3);
    QCOMPARE(m_sim->parentOf(alice.main), hostOf(1));
    QCOMPARE(m_sim->parentOf(bob.main), hostOf(2));
    QCOMPARE(pageAt(1)->mode(), int(WeChatContentWidget::MainMode));
    QCOMPARE(pageAt(2)->mode(), int(WeChatContentWidget::MainMode));
    QCOMPARE(m_center->currentPageIndex(), 2);
    QCOMPARE(m_column->currentRow(), 1);
    QCOMPARE(CaptureState::currentWindow(), bob.main);
    QCOMPARE(CaptureState::currentPage(), pageAt(2));
    // Only the row on show keeps the current colour.
    QCOMPARE(m_column->itemAt(0)->background().color(), WeCharImageListWidget::normalColor());
    QCOMPARE(m_column->itemAt(1)->background().color(), WeCharImageListWidget::currentColor());

    QCOMPARE(entryAt(0)->pid, alice.pid);
    QCOMPARE(entryName(0), QStringLiteral("Alice"));
    QCOMPARE(entryAt(1)->pid, bob.pid);
    QCOMPARE(entryName(1), QStringLiteral("Bob"));
    QCOMPARE(entryAt(1)->wechatId, QStringLiteral("wxid_bob"));
    // The avatar wait puts Bob's picture on once it is downloaded.
    QTRY_VERIFY(entryHasAvatar(1));
    QVERIFY(QFile::exists(WeChatLoginWidget::avatarCacheFile("wxid_bob")));
}

void TestCaptureMainWindow::aLoginWindowAfterTheMainWindowReplacesThePage()
{
    writeAccount("wxid_alice", "Alice");
    cacheAvatar("wxid_alice");
    writeLastLogin("wxid_alice");
    Messenger alice = startMessenger(UserData{"Alice", "", "wxid_alice"});
    showLogin(alice);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{2});
    showMain(alice);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{3});
    WeChatContentWidget* mainPage = pageAt(1);

    // The messenger logs the account out and shows a login window again.
    m_center->setCurrentPage(0);
    Messenger again = alice;
    showLogin(again);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{2});
    QCOMPARE(m_center->pageCount(), 2);
    QCOMPARE(m_center->currentPageIndex(), 1);
    QVERIFY(pageAt(1) != mainPage);
    QCOMPARE(pageAt(1)->mode(), int(WeChatContentWidget::LoginMode));
    QCOMPARE(m_sim->parentOf(again.login), hostOf(1));
    QCOMPARE(m_column->count(), 1);
    QCOMPARE(m_column->currentRow(), 0);
    QCOMPARE(entryName(0), QStringLiteral("Alice"));
    QCOMPARE(CaptureState::currentWindow(), again.login);
}

void TestCaptureMainWindow::theFitTimerKeepsTheWindowOnShowAndSized()
{
    Messenger messenger = startMessenger(WeChatLoginWidget::newLoginData());
    showLogin(messenger);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{2});

    // The messenger moves and hides its embedded window: the fit timer puts it back.
    m_sim->moveWindow(messenger.login, 40, 30, 200, 100, true);
    m_sim->setVisible(messenger.login, false);
    m_sim->clearJournal();
    QTRY_VERIFY(m_sim->isWindowVisible(messenger.login));
    const std::vector<SimEvent> journal = m_sim->journal();
    QVERIFY(hasEvent(journal, SimEvent::ShowWindow, messenger.login, SW_SHOWNORMAL));
    QVERIFY(hasEvent(journal, SimEvent::MoveWindow, messenger.login, 0, 0, 280, 400));

    // While the main window is hidden, the embedded window is only kept sized.
    m_window->hide();
    m_sim->setVisible(messenger.login, false);
    m_sim->clearJournal();
    QTRY_VERIFY(hasEvent(m_sim->journal(), SimEvent::MoveWindow, messenger.login, 0, 0, 280, 400));
    QVERIFY(!m_sim->isWindowVisible(messenger.login));
}

void TestCaptureMainWindow::resizingMovesEveryMainWindow()
{
    Messenger first = startMessenger(WeChatLoginWidget::newLoginData());
    showMain(first);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{3});
    Messenger second = startMessenger(WeChatLoginWidget::newLoginData());
    showMain(second);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), (QList<qint32>{3, 3}));

    m_sim->clearJournal();
    m_window->resize(m_window->width() + 200, m_window->height() + 100);
    QTRY_VERIFY(hasEvent(m_sim->journal(), SimEvent::MoveWindow, second.main, 0, 0,
                         m_center->width(), m_center->height()));
    QVERIFY(hasEvent(m_sim->journal(), SimEvent::MoveWindow, first.main, 0, 0, m_center->width(),
                     m_center->height()));
}

void TestCaptureMainWindow::sendingPastesIntoTheWindowOnShow()
{
    Messenger messenger = startMessenger(WeChatLoginWidget::newLoginData());
    showMain(messenger);
    QTRY_COMPARE(CaptureState::currentWindow(), messenger.main);

    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    m_sim->setScreenSize(screen.width(), screen.height());
    m_sim->setCursorPos(333, 222);
    QGuiApplication::clipboard()->clear();
    m_sim->clearJournal();

    QElapsedTimer clock;
    clock.start();
    clickSend();
    QCOMPARE(QGuiApplication::clipboard()->text(), kPhraseContent);

    // The click at once, 10 px into the center area.
    const QPoint corner = m_center->mapToGlobal(QPoint(0, 0));
    const int ax = InputSynth::normalised(corner.x() + 10, screen.width());
    const int ay = InputSynth::normalised(corner.y() + 10, screen.height());
    const std::int64_t move = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    QList<SimEvent> sent = inputs(m_sim->journal());
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].kind, SimEvent::MouseInput);
    QCOMPARE(sent[0].a, std::int64_t(ax));
    QCOMPARE(sent[0].b, std::int64_t(ay));
    QCOMPARE(sent[0].c, move | MOUSEEVENTF_LEFTDOWN);
    QCOMPARE(sent[1].kind, SimEvent::MouseInput);
    QCOMPARE(sent[1].a, std::int64_t(ax));
    QCOMPARE(sent[1].c, move | MOUSEEVENTF_LEFTUP);

    // Ctrl+V 50 ms later, then the pointer goes back.
    QTRY_COMPARE(inputs(m_sim->journal()).size(), 7);
    QVERIFY(clock.elapsed() >= 50);
    sent = inputs(m_sim->journal());
    const struct
    {
        std::int64_t key;
        std::int64_t flags;
    } strokes[] = {
        {VK_LCONTROL, 0}, {'V', 0}, {'V', KEYEVENTF_KEYUP}, {VK_LCONTROL, KEYEVENTF_KEYUP}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(sent[2 + i].kind, SimEvent::KeyInput);
        QCOMPARE(sent[2 + i].a, strokes[i].key);
        QCOMPARE(sent[2 + i].b, strokes[i].flags);
    }
    QCOMPARE(sent[6].kind, SimEvent::MouseInput);
    QCOMPARE(sent[6].c, move);
    int x = 0;
    int y = 0;
    QVERIFY(m_sim->cursorPos(&x, &y));
    QCOMPARE(QPoint(x, y), QPoint(333, 222));
}

void TestCaptureMainWindow::theHotKeyPickerSendsIntoTheWindowOnShow()
{
    Messenger messenger = startMessenger(WeChatLoginWidget::newLoginData());
    showMain(messenger);
    QTRY_COMPARE(CaptureState::currentWindow(), messenger.main);
    const auto holdsPickerKey = [this] {
        for (const SimHotKey& key : m_sim->hotKeys()) {
            if (key.modifiers == MOD_ALT && key.virtualKey == 'Q')
                return true;
        }
        return false;
    };

    // Another program in front: the combination is not taken from it.
    SimWindowSpec notepad;
    notepad.pid = m_sim->addProcess(L"notepad.exe");
    const Handle other = m_sim->addWindow(notepad);
    m_sim->setForegroundWindow(other);
    QTRY_VERIFY(!holdsPickerKey());
    QVERIFY(!m_sim->pressHotKey(MOD_ALT, 'Q'));

    // The embedded messenger window has the keyboard: the program's window is in front.
    m_window->activateWindow();
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    m_sim->setForegroundWindow(messenger.main);
    QTRY_VERIFY(holdsPickerKey());

    QGuiApplication::clipboard()->clear();
    m_sim->clearJournal();
    QVERIFY(m_sim->pressHotKey(MOD_ALT, 'Q'));
    PhrasePicker* picker = m_window->phrasePicker();
    QVERIFY(picker && picker->isVisible());
    // Next to the chat input: over the lower part of the center area.
    const QRect area(m_center->mapToGlobal(QPoint(0, 0)), m_center->size());
    QVERIFY(area.contains(picker->geometry().bottomLeft()));
    QTest::keyClicks(picker->searchField(), "wh");
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    QVERIFY(picker->isHidden());
    QCOMPARE(QGuiApplication::clipboard()->text(), kPhraseContent);
    // The paste path as a click on the row: the click into the window, then Ctrl+V.
    QTRY_COMPARE(inputs(m_sim->journal()).size(), 7);
    QCOMPARE(inputs(m_sim->journal()).at(3).a, std::int64_t('V'));
    QCOMPARE(DataMgr::instance()->usageCount(0, 0), 1u);

    // Opened again, the phrase is the recent one; Escape closes without sending.
    QVERIFY(m_sim->pressHotKey(MOD_ALT, 'Q'));
    QTRY_VERIFY(picker->isVisible());
    QCOMPARE(picker->list().rows().size(), 1);
    QCOMPARE(picker->list().rows().at(0).title, QStringLiteral("问候"));
    QTest::keyClick(picker->searchField(), Qt::Key_Escape);
    QVERIFY(picker->isHidden());

    // A new combination from the settings: the old one is given back, the new one kept.
    QVERIFY(m_window->setPickerKeys(QKeySequence("Ctrl+Alt+P")));
    QVERIFY(!holdsPickerKey());
    QVERIFY(m_sim->pressHotKey(MOD_CONTROL | MOD_ALT, 'P'));
    QTRY_VERIFY(picker->isVisible());
    QCOMPARE(DataMgr(nullptr).pickerKeys, QStringLiteral("Ctrl+Alt+P"));
    QVERIFY(!m_window->setPickerKeys(QKeySequence("P")));
    QVERIFY(m_window->setPickerKeys(QKeySequence("Alt+Q")));
}

void TestCaptureMainWindow::sendingWithoutAnAccountOnlyCopies()
{
    QGuiApplication::clipboard()->clear();
    m_sim->clearJournal();
    clickSend();
    QCOMPARE(QGuiApplication::clipboard()->text(), kPhraseContent);
    QTest::qWait(80); // longer than the paste's delay: nothing may come
    QVERIFY(inputs(m_sim->journal()).isEmpty());
}

void TestCaptureMainWindow::theAccountPlaceholderNamesTheAccountOnShow()
{
    writeAccount("wxid_alice", "Alice");
    writeLastLogin("wxid_alice");
    Messenger messenger = startMessenger(WeChatLoginWidget::newLoginData());
    showLogin(messenger);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{2});
    showMain(messenger);
    QTRY_COMPARE(entryName(0), QStringLiteral("Alice"));

    QGuiApplication::clipboard()->clear();
    clickSend(QStringLiteral("署名"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Alice为您服务"));
    // The stored phrase keeps its placeholder.
    const SPEECH* stored = DataMgr::instance()->findSpeech(0, 1);
    QVERIFY(stored);
    QCOMPARE(PhraseCodec::speechContent(*stored), QStringLiteral("{账号}为您服务"));
}

void TestCaptureMainWindow::aProcessThatEndsBeforeItsLoginWindowLeavesNoRecord()
{
    // A messenger shows a shadow and ends before any login window: its record, which has no
    // row, must not stay ahead of the records of later accounts.
    const std::uint32_t pid = m_sim->addProcess(L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe");
    SimWindowSpec spec;
    spec.pid = pid;
    spec.className = L"popupshadow";
    spec.rect = sized(801, 321, 318, 438);
    m_sim->addWindow(spec);
    QTRY_VERIFY(InstanceTable::instance()->indexOfPid(pid) >= 0);
    m_sim->killProcess(pid);
    QTRY_COMPARE(InstanceTable::instance()->indexOfPid(pid), -1);
    QCOMPARE(InstanceTable::instance()->instanceCount(), 0);
    QCOMPARE(m_column->count(), 0);
}

void TestCaptureMainWindow::anInstanceBeingClosedIsNotTakenInAgain()
{
    // The sibling takes its time to end the process; meanwhile the messenger draws a shadow
    // again as it goes.
    QStringList commands;
    m_sim->setCommandHook(
        [&commands](const std::wstring& line) { commands.append(QString::fromStdWString(line)); });
    Messenger alice = startMessenger(UserData());
    QVERIFY(alice.pid);
    showLogin(alice);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{2});
    showMain(alice);
    QTRY_COMPARE(InstanceTable::instance()->pageStates(), QList<qint32>{3});

    m_window->slotCloseWeChat();
    // Its main window and its login window are both still there: a command for each.
    QCOMPARE(commands.size(), 2);
    QCOMPARE(m_column->count(), 0);
    QCOMPARE(InstanceTable::instance()->instanceCount(), 0);

    SimWindowSpec spec;
    spec.pid = alice.pid;
    spec.className = L"popupshadow";
    spec.rect = sized(280, 180, 890, 640);
    m_sim->addWindow(spec);
    // Twenty watch cycles and more.
    QTest::qWait(300);
    QCOMPARE(InstanceTable::instance()->indexOfPid(alice.pid), -1);
    QCOMPARE(m_column->count(), 0);

    // Once the process has ended, the same id may belong to a new messenger again.
    m_sim->killProcess(alice.pid);
    // A system gives an id out again only some time after its process ended.
    QTest::qWait(100);
    const std::uint32_t again =
        m_sim->addProcess(L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe", alice.pid);
    QCOMPARE(again, alice.pid);
    m_sim->addWindow(spec);
    QTRY_VERIFY(InstanceTable::instance()->indexOfPid(again) >= 0);
}

POLYVANE_TEST_MAIN(TestCaptureMainWindow)
#include "tst_capturemainwindow.moc"
