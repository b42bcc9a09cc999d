#include <QCoreApplication>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>
#include <QSignalSpy>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <platform/sim/simdesktop.h>

#include "gui/dialogs/messageboxwidget.h"
#include "gui/mainwindow/centerwidget.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"
#include "gui/messenger/wechatloginwidget.h"
#include "base/phrases/datamgr.h"
#include "messengerfixture.h"
#include "testenv.h"

using namespace platform;

namespace {

QStringList startedCommands(const SimDesktop& sim)
{
    QStringList commands;
    for (const SimEvent& event : sim.journal()) {
        if (event.kind == SimEvent::CommandStarted)
            commands << QString::fromStdWString(event.text);
    }
    return commands;
}

} // namespace

// Closing messenger instances through the main window: the rows, pages, page states and
// table entries that go, the row that becomes current, and the command that ends the process.
class TestCloseInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void closingARow_data();
    void closingARow();
    void anEndedProcessOnlyCleansUp();
    void unknownProcessChangesNothing();
    void emptyTableClearsTheColumn();
    void loginStartsTheInstalledMessenger();
    void addButtonShowsTheLoginRecords();
    void quittingEndsEveryInstance();

private:
    struct Instance
    {
        quint32 pid;
        Handle loginWnd;
        Handle mainWnd;
    };
    // An embedded, logged-in instance as the capture leaves it: process and windows, table
    // record, page, page state and account entry.
    Instance addInstance();
    QList<quint32> columnPids() const;
    QList<quint32> tablePids() const;

    SimDesktop* m_sim = nullptr;
    MainWindow* m_window = nullptr;
    WeCharImageListWidget* m_column = nullptr;
    CenterWidget* m_center = nullptr;
};

void TestCloseInstance::init()
{
    m_sim = &TestEnv::instance()->resetDesktop();
    installMessenger(*m_sim);
    m_window = new MainWindow;
    m_column =
        m_window->findChild<WeCharImageListWidget*>(QStringLiteral("widget_wechat_image_list"));
    m_center = m_window->findChild<CenterWidget*>(QStringLiteral("widget_center"));
    QVERIFY(m_column && m_center);
}

void TestCloseInstance::cleanup()
{
    delete m_window;
    m_window = nullptr;
    InstanceTable* instances = InstanceTable::instance();
    while (instances->instanceCount() > 0)
        instances->removeInstanceAt(0);
    while (instances->pageStateCount() > 0)
        instances->removePageStateAt(0);
}

TestCloseInstance::Instance TestCloseInstance::addInstance()
{
    Instance instance;
    instance.pid = m_sim->addProcess(L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe");
    SimWindowSpec spec;
    spec.pid = instance.pid;
    spec.className = L"WeChatLoginWndForPC";
    spec.visible = false;
    instance.loginWnd = m_sim->addWindow(spec);
    spec.className = L"WeChatMainWndForPC";
    instance.mainWnd = m_sim->addWindow(spec);

    WeChatInstance record;
    record.pid = instance.pid;
    record.type = WINDOW_MAIN;
    record.loginWnd = instance.loginWnd;
    record.mainWnd = instance.mainWnd;
    InstanceTable::instance()->addInstance(record);
    m_center->addPage(new QWidget);
    InstanceTable::instance()->appendPageState(3);

    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(100, 100));
    item->setFlags(Qt::NoItemFlags);
    auto* entry = new WeChatImage();
    entry->pid = instance.pid;
    entry->item = item;
    connect(entry, &WeChatImage::sigClose, m_window, &MainWindow::slotCloseHint);
    if (QListWidgetItem* current = m_column->itemAt(m_column->currentRow()))
        current->setBackground(WeCharImageListWidget::normalColor());
    m_column->addItem(item, entry);
    m_column->select(item);
    return instance;
}

QList<quint32> TestCloseInstance::columnPids() const
{
    QList<quint32> pids;
    for (int row = 0; row < m_column->count(); ++row)
        pids << m_column->widgetAt(row)->pid;
    return pids;
}

QList<quint32> TestCloseInstance::tablePids() const
{
    QList<quint32> pids;
    for (int i = 0; i < InstanceTable::instance()->instanceCount(); ++i)
        pids << InstanceTable::instance()->instanceAt(i).pid;
    return pids;
}

void TestCloseInstance::closingARow_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("current"); // -1: none

    QTest::newRow("the only account") << 1 << 0 << -1;
    QTest::newRow("row 3 of 5") << 5 << 3 << 2;
    QTest::newRow("row 0 of 3") << 3 << 0 << 0;
    QTest::newRow("last row of 3") << 3 << 2 << 1;
}

void TestCloseInstance::closingARow()
{
    QFETCH(int, count);
    QFETCH(int, closed);
    QFETCH(int, current);
    QList<Instance> instances;
    for (int i = 0; i < count; ++i)
        instances << addInstance();
    const Instance gone = instances.takeAt(closed);
    QList<quint32> remaining;
    for (const Instance& instance : instances)
        remaining << instance.pid;
    m_sim->clearJournal();

    // The entry's close button asks first; the answer closes that entry's instance.
    m_column->widgetAt(closed)
        ->findChild<QPushButton*>(QStringLiteral("pushButton_wechatimage_close"))
        ->click();
    QCOMPARE(m_column->currentRow(), closed);
    auto* box = m_window->closeBox();
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->kind(), QuitWeChat);
    QVERIFY(startedCommands(*m_sim).isEmpty());
    box->findChild<QPushButton*>(QStringLiteral("pushButton_deletemessage_ok"))->click();

    // The sibling is asked to end the process through its main window; with the process its
    // login window went too, so that one needs no command.
    QCOMPARE(startedCommands(*m_sim),
             QStringList{QLatin1Char('"') + QCoreApplication::applicationDirPath() +
                         QStringLiteral("/Tools.exe\" ") + QString::number(gone.mainWnd)});
    QVERIFY(!m_sim->processExists(gone.pid));

    QCOMPARE(columnPids(), remaining);
    QCOMPARE(tablePids(), remaining);
    QCOMPARE(InstanceTable::instance()->pageStateCount(), count - 1);
    QCOMPARE(m_center->pageCount(), count);
    QCOMPARE(m_column->currentRow(), current);
    if (current >= 0) {
        QCOMPARE(m_column->itemAt(current)->background().color(),
                 WeCharImageListWidget::currentColor());
        QCOMPARE(m_center->currentPageIndex(), current + 1);
    }
}

void TestCloseInstance::anEndedProcessOnlyCleansUp()
{
    addInstance();
    const Instance ended = addInstance();
    addInstance();
    m_sim->killProcess(ended.pid);
    m_sim->clearJournal();

    m_window->closeInstance(ended.pid);
    QVERIFY(startedCommands(*m_sim).isEmpty());
    QCOMPARE(m_column->count(), 2);
    QCOMPARE(m_column->indexOfInstance(ended.pid), -1);
    QCOMPARE(InstanceTable::instance()->indexOfPid(ended.pid), -1);
    QCOMPARE(m_column->currentRow(), 0);
}

void TestCloseInstance::unknownProcessChangesNothing()
{
    addInstance();
    addInstance();
    m_sim->clearJournal();
    m_window->closeInstance(999999);
    QCOMPARE(m_column->count(), 2);
    QCOMPARE(InstanceTable::instance()->instanceCount(), 2);
    QVERIFY(startedCommands(*m_sim).isEmpty());
}

void TestCloseInstance::emptyTableClearsTheColumn()
{
    const Instance only = addInstance();
    addInstance();
    InstanceTable* instances = InstanceTable::instance();
    while (instances->instanceCount() > 0)
        instances->removeInstanceAt(0);
    m_sim->clearJournal();

    m_window->closeInstance(only.pid);
    QCOMPARE(m_column->count(), 0);
    QCOMPARE(m_center->pageCount(), 1);
    QCOMPARE(m_center->currentPageIndex(), 0);
    QVERIFY(startedCommands(*m_sim).isEmpty());
}

void TestCloseInstance::loginStartsTheInstalledMessenger()
{
    m_sim->clearJournal();
    UserData data;
    data.name = "Bob";
    data.wechatId = "wxid_b";
    auto* records = m_window->loginRecords();
    QVERIFY(records);
    emit records->sigLogin(data);

    const std::vector<SimEvent> journal = m_sim->journal();
    QCOMPARE(journal.size(), std::size_t(1));
    QCOMPARE(journal.front().kind, SimEvent::ProcessStarted);
    QCOMPARE(QString::fromStdWString(journal.front().text),
             QStringLiteral("C:\\Program Files\\Tencent\\WeChat\\WeChat.exe"));
}

void TestCloseInstance::addButtonShowsTheLoginRecords()
{
    auto* records = m_window->loginRecords();
    QVERIFY(records && records->isHidden());
    QVERIFY(records->windowFlags() & Qt::FramelessWindowHint);
    m_column->findChild<QPushButton*>(QStringLiteral("pushButton_add"))->click();
    QVERIFY(records->isVisible());
}

void TestCloseInstance::quittingEndsEveryInstance()
{
    // Logged in through its login window.
    const Instance loggedIn = addInstance();
    // Showed its main window first (it logged in by itself): a row, but no login window.
    const Instance mainFirst = addInstance();
    WeChatInstance record = InstanceTable::instance()->instanceAt(1);
    record.loginWnd = 0;
    InstanceTable::instance()->updateInstance(record);
    m_sim->destroyWindow(mainFirst.loginWnd);
    // Started for a login a moment ago; it has not shown a window yet.
    m_sim->clearJournal();
    auto* records = m_window->loginRecords();
    QVERIFY(records);
    emit records->sigLogin(UserData());
    const std::vector<SimEvent> journal = m_sim->journal();
    QVERIFY(!journal.empty() && journal.front().kind == SimEvent::ProcessStarted);
    const auto started = quint32(journal.front().a);
    QVERIFY(m_sim->processExists(started));

    QVERIFY(QMetaObject::invokeMethod(m_window, "slotCloseWindow", Qt::QueuedConnection));
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(!m_sim->processExists(loggedIn.pid));
    QVERIFY(!m_sim->processExists(mainFirst.pid));
    QVERIFY(!m_sim->processExists(started));
}

POLYVANE_TEST_MAIN(TestCloseInstance)
#include "tst_closeinstance.moc"
