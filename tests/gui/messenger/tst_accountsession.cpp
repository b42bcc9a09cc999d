// The accounts of a session as the user keeps them: remarks shown in place of the nickname
// and kept by account, and the accounts open at quit brought back at the next start, paced
// and in their order, through the login records.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <functional>

#include <platform/sim/simdesktop.h>

#include "accountfixture.h"
#include "base/config/appsettings.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/titlewidget.h"
#include "base/messenger/accountremarks.h"
#include "base/messenger/sessionrestore.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"
#include "gui/messenger/wechatloginwidget.h"
#include "base/messenger/instancetable.h"
#include "messengerfixture.h"
#include "testenv.h"

using namespace platform;

namespace {

const std::wstring kExe = L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe";
// Nothing listens there: avatar downloads fail at once and never leave the machine.
const QByteArray kAvatarHost = "127.0.0.1:9";

// Runs `act` on the first modal dialog of type T that opens (a nested event loop is running
// by then).
template <typename T> void whenModal(std::function<void(T*)> act)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start(10);
}

} // namespace

class TestAccountSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void remarksAreCheckedBeforeTheyAreStored_data();
    void remarksAreCheckedBeforeTheyAreStored();
    void remarkFollowsTheAccountAcrossRowsAndRestarts();
    void restoreBringsBackRememberedAccountsPacedAndInOrder();
    void restoreCanBeSwitchedOff();

private:
    void writeAccount(const QByteArray& id, const QByteArray& name);
    MainWindow* makeWindow();
    // Logs `id` in through the login records and waits for its row; the messenger's pid.
    quint32 login(const QByteArray& id);
    // Chooses `text` in the entry's context menu; `remark` goes into the dialog that opens.
    void chooseInMenu(WeChatImage* entry, const QString& text, const QString& remark = QString());
    QStringList rowIds() const;
    QLabel* nameLabel(WeChatImage* entry) const
    {
        return entry->findChild<QLabel*>(QStringLiteral("label_user_name"));
    }

    QTemporaryDir m_tmp;
    QTemporaryDir m_data;
    SimDesktop* m_sim = nullptr;
    MainWindow* m_window = nullptr;
    WeCharImageListWidget* m_column = nullptr;
    // What the simulated messenger saw when it started: its account, and when.
    QMap<quint32, QByteArray> m_accountOf;
    QList<quint32> m_started;
    QList<qint64> m_startedAt;
    QElapsedTimer m_clock;
    // Milliseconds a starting messenger takes to show its login window, by start number.
    QList<int> m_windowDelays;
};

void TestAccountSession::initTestCase()
{
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    qApp->setQuitOnLastWindowClosed(false);
    MainWindow::setNotificationAreaProbe([] { return true; });
    m_clock.start();
}

void TestAccountSession::init()
{
    TestEnv::instance()->writeConfig(
        QStringLiteral("[messenger]\navatar_host=%1\n[session]\nrestore_interval_ms=300\n")
            .arg(QString::fromLatin1(kAvatarHost)));
    m_sim = &TestEnv::instance()->resetDesktop();
    installMessenger(*m_sim);
    m_sim->setRegistryString(HKEY_CURRENT_USER, L"Software\\Tencent\\WeChat", L"FileSavePath",
                             m_data.path().toStdWString());
    QString folder = m_data.path();
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString record =
        m_data.path() + QStringLiteral("/WeChat Files/All Users/config/config.data");
    QVERIFY(writeFile(record, folder.toUtf8() + "\\WeChat Files\\none\\config\\config.data"));

    // The messenger: it starts with the account its record names, writes the record its own
    // way, and shows its login window.
    m_accountOf.clear();
    m_started.clear();
    m_startedAt.clear();
    m_windowDelays.clear();
    m_sim->setProcessStartedHook(
        [this, record, folder](std::uint32_t pid, const std::wstring& exe) {
            if (exe != kExe)
                return;
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral(R"(WeChat Files\\([^\\]+)\\config)"))
                    .match(QString::fromUtf8(readFile(record)));
            const QByteArray id = match.captured(1).toUtf8();
            m_accountOf.insert(pid, id);
            writeFile(record, folder.toUtf8() + "\\WeChat Files\\" + id + "\\config\\config.data");
            const int delay = m_windowDelays.value(m_started.size(), 0);
            m_started.append(pid);
            m_startedAt.append(m_clock.elapsed());
            SimDesktop* sim = m_sim;
            auto show = [sim, pid] {
                SimWindowSpec spec;
                spec.pid = pid;
                spec.className = L"WeChatLoginWndForPC";
                spec.rect = Rect{100, 100, 380, 500};
                sim->addWindow(spec);
            };
            if (delay > 0)
                QTimer::singleShot(delay, show);
            else
                show();
        });
    writeAccount("wxid_a", "Alice");
    writeAccount("wxid_b", "Bob");
    writeAccount("wxid_c", "Carol");
}

void TestAccountSession::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_column = nullptr;
    InstanceTable* data = InstanceTable::instance();
    while (data->instanceCount() > 0)
        data->removeInstanceAt(0);
    while (data->pageStateCount() > 0)
        data->removePageStateAt(0);
    QThreadPool::globalInstance()->waitForDone();
    QDir(m_data.path() + QStringLiteral("/WeChat Files")).removeRecursively();
}

void TestAccountSession::writeAccount(const QByteArray& id, const QByteArray& name)
{
    const QString file = m_data.path() + QStringLiteral("/WeChat Files/") + QString::fromUtf8(id) +
                         QStringLiteral("/config/AccInfo.dat");
    QVERIFY(writeFile(file, accountFileBytes(id, name, "http://" + kAvatarHost + "/" + id)));
}

MainWindow* TestAccountSession::makeWindow()
{
    delete m_window;
    m_window = new MainWindow;
    m_window->show();
    m_column =
        m_window->findChild<WeCharImageListWidget*>(QStringLiteral("widget_wechat_image_list"));
    return m_window;
}

quint32 TestAccountSession::login(const QByteArray& id)
{
    auto* records = m_window->loginRecords();
    const int rows = m_column->count();
    if (!records || !records->loginRemembered(id))
        return 0;
    if (!QTest::qWaitFor([&] { return m_column->count() == rows + 1; }, 5000))
        return 0;
    return m_column->widgetAt(rows)->pid;
}

void TestAccountSession::chooseInMenu(WeChatImage* entry, const QString& text,
                                      const QString& remark)
{
    QTimer::singleShot(0, [text, remark] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                chosen = action;
        }
        QVERIFY(chosen && chosen->isEnabled());
        if (!remark.isNull()) {
            whenModal<QInputDialog>([remark](QInputDialog* dialog) {
                dialog->setTextValue(remark);
                dialog->accept();
            });
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    emit entry->customContextMenuRequested(QPoint(10, 10));
}

QStringList TestAccountSession::rowIds() const
{
    QStringList ids;
    for (int row = 0; row < m_column->count(); ++row)
        ids << m_column->widgetAt(row)->wechatId;
    return ids;
}

void TestAccountSession::remarksAreCheckedBeforeTheyAreStored_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("remark");

    QTest::newRow("plain") << "wxid_a" << QStringLiteral("大客户") << true
                           << QStringLiteral("大客户");
    QTest::newRow("trimmed") << "wxid_a" << QStringLiteral("  老王  ") << true
                             << QStringLiteral("老王");
    QTest::newRow("twenty characters")
        << "wxid_a" << QString(20, QChar(u'字')) << true << QString(20, QChar(u'字'));
    QTest::newRow("twenty-one characters")
        << "wxid_a" << QString(21, QChar(u'字')) << false << QString();
    // An emoji is one character to the user, two to UTF-16.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("twenty emoji") << "wxid_a" << smile.repeated(20) << true << smile.repeated(20);
    QTest::newRow("line break") << "wxid_a" << QStringLiteral("a\nb") << false << QString();
    QTest::newRow("no account id") << "" << QStringLiteral("客户") << false << QString();
}

void TestAccountSession::remarksAreCheckedBeforeTheyAreStored()
{
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(bool, stored);
    QFETCH(QString, remark);
    {
        AccountRemarks remarks;
        QVERIFY(remarks.clearRemark(QStringLiteral("wxid_a")));
        QCOMPARE(remarks.setRemark(id, text), stored);
    }
    // What was stored is what a fresh reader finds.
    QCOMPARE(AccountRemarks().remark(QStringLiteral("wxid_a")), remark);
    // A blank remark removes it.
    AccountRemarks remarks;
    QVERIFY(remarks.setRemark(QStringLiteral("wxid_a"), QStringLiteral("   ")));
    QCOMPARE(AccountRemarks().remark(QStringLiteral("wxid_a")), QString());
}

void TestAccountSession::remarkFollowsTheAccountAcrossRowsAndRestarts()
{
    makeWindow();
    const quint32 bob = login("wxid_b");
    QVERIFY(login("wxid_a"));
    QCOMPARE(rowIds(), (QStringList{"wxid_b", "wxid_a"}));
    WeChatImage* alice = m_column->widgetAt(1);
    QCOMPARE(nameLabel(alice)->text(), QStringLiteral("Alice"));

    chooseInMenu(alice, QStringLiteral("备注..."), QStringLiteral("大客户"));
    QCOMPARE(nameLabel(alice)->text(), QStringLiteral("大客户"));
    QCOMPARE(alice->toolTip(), QStringLiteral("Alice"));
    // Her unread messages are told under the remark.
    alice->showHint();
    auto* tray = m_window->findChild<QSystemTrayIcon*>();
    QVERIFY(tray);
    QTRY_COMPARE(tray->toolTip(), QStringLiteral("Polyvane — 1 个账号有未读消息: 大客户"));

    // Bob's row goes: Alice moves up and keeps her remark.
    m_window->closeInstance(bob);
    QCOMPARE(rowIds(), QStringList{"wxid_a"});
    QCOMPARE(nameLabel(m_column->widgetAt(0))->text(), QStringLiteral("大客户"));

    // After a restart Alice comes second, behind Carol: the remark is hers, not the row's.
    makeWindow();
    QVERIFY(login("wxid_c"));
    QVERIFY(login("wxid_a"));
    QCOMPARE(rowIds(), (QStringList{"wxid_c", "wxid_a"}));
    QCOMPARE(nameLabel(m_column->widgetAt(0))->text(), QStringLiteral("Carol"));
    alice = m_column->widgetAt(1);
    QCOMPARE(nameLabel(alice)->text(), QStringLiteral("大客户"));

    chooseInMenu(alice, QStringLiteral("清除备注"));
    QCOMPARE(nameLabel(alice)->text(), QStringLiteral("Alice"));
    QCOMPARE(AccountRemarks().remark(QStringLiteral("wxid_a")), QString());
}

void TestAccountSession::restoreBringsBackRememberedAccountsPacedAndInOrder()
{
    QCOMPARE(AppSettings::restoreIntervalMs(SessionRestore::DefaultIntervalMs), 300);
    // The first session: Carol, Alice and Bob, in this order; Bob has a remark. Quitting
    // remembers them.
    makeWindow();
    QVERIFY(login("wxid_c"));
    QVERIFY(login("wxid_a"));
    QVERIFY(login("wxid_b"));
    QVERIFY(AccountRemarks().setRemark(QStringLiteral("wxid_b"), QStringLiteral("老板")));
    QVERIFY(QMetaObject::invokeMethod(m_window, "slotCloseWindow"));
    QCOMPARE(SessionRestore::remembered(),
             (QList<SessionRestore::Account>{{"wxid_c", QStringLiteral("Carol")},
                                             {"wxid_a", QStringLiteral("Alice")},
                                             {"wxid_b", QStringLiteral("Bob")}}));
    delete m_window;
    m_window = nullptr;
    InstanceTable* data = InstanceTable::instance();
    while (data->instanceCount() > 0)
        data->removeInstanceAt(0);
    while (data->pageStateCount() > 0)
        data->removePageStateAt(0);

    // Meanwhile Alice's record has gone, and Carol's messenger is slow to show its window.
    QVERIFY(QDir(m_data.path() + QStringLiteral("/WeChat Files/wxid_a")).removeRecursively());
    m_started.clear();
    m_startedAt.clear();
    m_windowDelays = {700, 0};

    makeWindow();
    m_window->restoreLastSession();
    QTRY_COMPARE_WITH_TIMEOUT(m_column->count(), 2, 10000);
    QCOMPARE(rowIds(), (QStringList{"wxid_c", "wxid_b"}));
    QCOMPARE(m_started.size(), 2);
    QCOMPARE(m_accountOf.value(m_started.at(0)), QByteArray("wxid_c"));
    QCOMPARE(m_accountOf.value(m_started.at(1)), QByteArray("wxid_b"));
    // Paced: never within the interval, and Bob only once Carol had her row.
    QVERIFY2(m_startedAt.at(1) - m_startedAt.at(0) >= 700,
             qPrintable(QString::number(m_startedAt.at(1) - m_startedAt.at(0))));
    QCOMPARE(nameLabel(m_column->widgetAt(1))->text(), QStringLiteral("老板"));

    // Alice is named once, in one message.
    QTRY_COMPARE(m_window->findChildren<QMessageBox*>().size(), 1);
    const QString text = m_window->findChild<QMessageBox*>()->text();
    QVERIFY2(text.contains(QStringLiteral("Alice")), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("Alice")), 1);
    QVERIFY(!text.contains(QStringLiteral("Carol")) && !text.contains(QStringLiteral("老板")));
}

void TestAccountSession::restoreCanBeSwitchedOff()
{
    makeWindow();
    auto* title = m_window->findChild<TitleWidget*>();
    QAction* entry = nullptr;
    for (QAction* action : title->listMenu()->actions()) {
        if (action->objectName() == QLatin1String("restoreSession"))
            entry = action;
    }
    QVERIFY(entry);
    // On by default.
    QVERIFY(SessionRestore::enabled());
    QVERIFY(entry->isChecked());
    QVERIFY(SessionRestore::remember({{"wxid_a", QStringLiteral("Alice")}}));

    entry->trigger();
    QVERIFY(!SessionRestore::enabled());
    QVERIFY(!entry->isChecked());
    makeWindow();
    QVERIFY(!m_window->findChild<TitleWidget*>()->listMenu()->actions().last()->isChecked());
    m_window->restoreLastSession();
    // The first start would have come at once.
    QVERIFY(m_started.isEmpty());

    // Switched on again, it brings Alice back.
    m_window->slotClickMenu(QStringLiteral("restoreSession"));
    QVERIFY(SessionRestore::enabled());
    m_window->restoreLastSession();
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_accountOf.value(m_started.at(0)), QByteArray("wxid_a"));
}

POLYVANE_TEST_MAIN(TestAccountSession)
#include "tst_accountsession.moc"
