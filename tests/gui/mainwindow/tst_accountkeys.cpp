// Switching accounts by key: the hot keys pressed on the simulated desktop while the program
// is in front, each leading to its row and page; none held while another program is in
// front; keys taken by another program told in one message.
#include <QListWidgetItem>
#include <QMessageBox>
#include <QTest>

#include <platform/sim/simdesktop.h>

#include "gui/mainwindow/centerwidget.h"
#include "gui/mainwindow/mainwindow.h"
#include "base/messenger/instancetable.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"
#include "testenv.h"

using namespace platform;

class TestAccountKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keysLeadToTheirRows_data();
    void keysLeadToTheirRows();
    void keysAreHeldOnlyWhileTheProgramIsInFront();
    void takenKeysAreToldInOneMessage();

private:
    void makeWindow(int accounts);

    SimDesktop* m_sim = nullptr;
    Handle m_own = 0;
    MainWindow* m_window = nullptr;
    WeCharImageListWidget* m_column = nullptr;
    CenterWidget* m_center = nullptr;
};

void TestAccountKeys::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    MainWindow::setNotificationAreaProbe([] { return true; });
}

void TestAccountKeys::init()
{
    m_sim = &TestEnv::instance()->resetDesktop();
    SimWindowSpec own;
    own.pid = m_sim->addProcess(L"Polyvane.exe", std::uint32_t(QCoreApplication::applicationPid()));
    own.title = L"Mosaiq";
    own.rect = {0, 0, 1100, 721};
    m_own = m_sim->addWindow(own);
    m_sim->setForegroundWindow(m_own);
}

void TestAccountKeys::cleanup()
{
    delete m_window;
    m_window = nullptr;
    InstanceTable* table = InstanceTable::instance();
    while (table->instanceCount() > 0)
        table->removeInstanceAt(0);
    while (table->pageStateCount() > 0)
        table->removePageStateAt(0);
}

void TestAccountKeys::makeWindow(int accounts)
{
    m_window = new MainWindow;
    m_window->show();
    m_column = m_window->findChild<WeCharImageListWidget*>();
    m_center = m_window->findChild<CenterWidget*>();
    for (int i = 0; i < accounts; ++i) {
        WeChatInstance record;
        record.pid = m_sim->addProcess(L"C:\\WeChat\\WeChat.exe");
        record.type = WINDOW_MAIN;
        InstanceTable::instance()->addInstance(record);
        m_center->addPage(new QWidget);
        InstanceTable::instance()->appendPageState(3);
        auto* item = new QListWidgetItem;
        auto* entry = new WeChatImage;
        entry->pid = record.pid;
        entry->item = item;
        m_column->addItem(item, entry);
    }
}

void TestAccountKeys::keysLeadToTheirRows_data()
{
    QTest::addColumn<uint>("modifiers");
    QTest::addColumn<uint>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("dots");
    QTest::addColumn<int>("to");

    QTest::newRow("Ctrl+2") << uint(MOD_CONTROL) << uint('2') << 0 << "...." << 1;
    QTest::newRow("Ctrl+4") << uint(MOD_CONTROL) << uint('4') << 0 << "...." << 3;
    QTest::newRow("Ctrl+5 of four") << uint(MOD_CONTROL) << uint('5') << 2 << "...." << 2;
    QTest::newRow("Ctrl+Tab") << uint(MOD_CONTROL) << uint(VK_TAB) << 1 << "...." << 2;
    QTest::newRow("Ctrl+Tab at the end") << uint(MOD_CONTROL) << uint(VK_TAB) << 3 << "...." << 0;
    QTest::newRow("Ctrl+Shift+Tab")
        << uint(MOD_CONTROL | MOD_SHIFT) << uint(VK_TAB) << 0 << "...." << 3;
    QTest::newRow("Ctrl+U") << uint(MOD_CONTROL) << uint('U') << 2 << "x.x." << 0;
    QTest::newRow("Ctrl+U, nothing unread") << uint(MOD_CONTROL) << uint('U') << 2 << "...." << 2;
}

void TestAccountKeys::keysLeadToTheirRows()
{
    QFETCH(uint, modifiers);
    QFETCH(uint, key);
    QFETCH(int, from);
    QFETCH(QString, dots);
    QFETCH(int, to);

    makeWindow(4);
    for (int row = 0; row < dots.size(); ++row) {
        if (dots.at(row) == QLatin1Char('x'))
            m_column->widgetAt(row)->showHint();
    }
    m_column->setCurrent(from);
    // The binder sees the program in front and holds the keys.
    QTRY_VERIFY(m_sim->pressHotKey(MOD_CONTROL, '1'));
    m_column->setCurrent(from);
    QMetaObject::invokeMethod(m_window, "slotChoiceWeChat");
    QCOMPARE(m_center->currentPageIndex(), from + 1);

    QVERIFY(m_sim->pressHotKey(modifiers, key));
    QCOMPARE(m_column->currentRow(), to);
    QCOMPARE(m_center->currentPageIndex(), to + 1);
    // Only the current row keeps the current colour.
    for (int row = 0; row < 4; ++row)
        QCOMPARE(m_column->itemAt(row)->background().color() ==
                     WeCharImageListWidget::currentColor(),
                 row == to);
}

void TestAccountKeys::keysAreHeldOnlyWhileTheProgramIsInFront()
{
    makeWindow(3);
    QTRY_VERIFY(m_sim->pressHotKey(MOD_CONTROL, '3'));
    QCOMPARE(m_column->currentRow(), 2);

    SimWindowSpec other;
    other.pid = m_sim->addProcess(L"notepad.exe");
    m_sim->setForegroundWindow(m_sim->addWindow(other));
    QTRY_VERIFY(m_sim->hotKeys().empty());
    QVERIFY(!m_sim->pressHotKey(MOD_CONTROL, '1'));
    QCOMPARE(m_column->currentRow(), 2);

    m_sim->setForegroundWindow(m_own);
    QTRY_VERIFY(m_sim->pressHotKey(MOD_CONTROL, '1'));
    QCOMPARE(m_column->currentRow(), 0);
}

void TestAccountKeys::takenKeysAreToldInOneMessage()
{
    m_sim->setHotKeyTaken(MOD_CONTROL, VK_TAB, true);
    m_sim->setHotKeyTaken(MOD_CONTROL, 'U', true);
    makeWindow(2);
    QTRY_COMPARE(m_window->findChildren<QMessageBox*>().size(), 1);
    const QString text = m_window->findChild<QMessageBox*>()->text();
    QVERIFY2(
        text.contains(QKeySequence(QStringLiteral("Ctrl+Tab")).toString(QKeySequence::NativeText)),
        qPrintable(text));
    QVERIFY(
        text.contains(QKeySequence(QStringLiteral("Ctrl+U")).toString(QKeySequence::NativeText)));
    QVERIFY(
        !text.contains(QKeySequence(QStringLiteral("Ctrl+2")).toString(QKeySequence::NativeText)));
    // The other keys work.
    QVERIFY(m_sim->pressHotKey(MOD_CONTROL, '2'));
    QCOMPARE(m_column->currentRow(), 1);
    // Told once: coming to the front again brings no second message.
    SimWindowSpec other;
    other.pid = m_sim->addProcess(L"notepad.exe");
    m_sim->setForegroundWindow(m_sim->addWindow(other));
    QTRY_VERIFY(m_sim->hotKeys().empty());
    m_sim->setForegroundWindow(m_own);
    QTRY_VERIFY(m_sim->pressHotKey(MOD_CONTROL, '1'));
    QTest::qWait(50);
    QCOMPARE(m_window->findChildren<QMessageBox*>().size(), 1);
}

POLYVANE_TEST_MAIN(TestAccountKeys)
#include "tst_accountkeys.moc"
