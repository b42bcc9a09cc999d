#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include <platform/sim/simdesktop.h>

#include "accountfixture.h"
#include "localhttpserver.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"
#include "gui/messenger/wechatloginwidget.h"
#include "base/phrases/datamgr.h"
#include "messengerfixture.h"
#include "testenv.h"

using namespace platform;

namespace {

const std::wstring kExe = L"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe";

QByteArray pictureBytes(const QColor& colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor centreColour(const QLabel* label)
{
    const QImage picture = label->pixmap(Qt::ReturnByValue).toImage();
    return picture.isNull() ? QColor() : picture.pixelColor(picture.rect().center());
}

} // namespace

// One account's road through the main window: picked in the login records, started as a
// hidden messenger process, its login window taken in with a "登录中..." entry, then its main
// window with the account's name, and its avatar once the download has arrived.
class TestAccountFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void pickedAccountGetsItsEntry();

private:
    void finishDownloads();

    bool m_avatarOnline = false;
    QTemporaryDir m_tmp;
    QTemporaryDir m_data;
    std::unique_ptr<LocalHttpServer> m_server;
};

void TestAccountFlow::initTestCase()
{
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->start());
    const QByteArray picture = pictureBytes(Qt::darkGreen);
    // The avatar host has the picture only once the test says so.
    m_server->setHandler([this, picture](const LocalHttpServer::Request&) {
        if (!m_avatarOnline)
            return LocalHttpServer::Reply::make(404, "not yet");
        return LocalHttpServer::Reply::make(200, picture, "image/png");
    });
    TestEnv::instance()->writeConfig(QStringLiteral("[messenger]\navatar_host=%1\n")
                                         .arg(m_server->baseUrl().mid(int(qstrlen("http://")))));
}

void TestAccountFlow::cleanup()
{
    finishDownloads();
}

void TestAccountFlow::finishDownloads()
{
    // The server answers on this thread: serve it while waiting.
    while (!QThreadPool::globalInstance()->waitForDone(1))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void TestAccountFlow::pickedAccountGetsItsEntry()
{
    SimDesktop& sim = TestEnv::instance()->resetDesktop();
    installMessenger(sim);
    sim.setRegistryString(HKEY_CURRENT_USER, L"Software\\Tencent\\WeChat", L"FileSavePath",
                          m_data.path().toStdWString());
    const QString files = m_data.path() + QStringLiteral("/WeChat Files");
    const QString url = m_server->baseUrl() + QStringLiteral("/avatar/wxid_b");
    QVERIFY(writeFile(files + QStringLiteral("/wxid_b/config/AccInfo.dat"),
                      accountFileBytes("wxid_b", "Bob", url.toUtf8())));

    // The messenger shows its login window as soon as it starts.
    quint32 started = 0;
    Handle loginWindow = 0;
    sim.setProcessStartedHook([&](std::uint32_t pid, const std::wstring& exe) {
        if (exe != kExe)
            return;
        SimWindowSpec spec;
        spec.pid = pid;
        spec.className = L"WeChatLoginWndForPC";
        spec.rect = Rect{100, 100, 380, 500};
        loginWindow = sim.addWindow(spec);
        started = pid;
    });

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* column =
        window.findChild<WeCharImageListWidget*>(QStringLiteral("widget_wechat_image_list"));
    auto* records = window.loginRecords();
    QVERIFY(column && records);

    // The user picks Bob.
    records->show();
    auto* rows = records->findChild<QListWidget*>(QStringLiteral("listWidget_login"));
    QCOMPARE(rows->count(), 2);
    records->slotClicked(rows->item(0));
    QVERIFY(started != 0);

    // The login window is taken in: an entry that does not know the account yet.
    QTRY_COMPARE(column->count(), 1);
    WeChatImage* entry = column->widgetAt(0);
    QCOMPARE(entry->pid, started);
    auto* name = entry->findChild<QLabel*>(QStringLiteral("label_user_name"));
    auto* avatar = entry->findChild<QLabel*>(QStringLiteral("label_image_avatar"));
    QCOMPARE(name->text(), QStringLiteral("登录中..."));
    QVERIFY(!avatar->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(entry->wechatId.isEmpty());
    QCOMPARE(column->currentRow(), 0);

    // Every download so far found no picture. From now on the avatar host has it.
    finishDownloads();
    QVERIFY(records->avatarFile("wxid_b").isEmpty());
    m_avatarOnline = true;

    // Bob confirms: the messenger records the account and opens its main window.
    QString folder = m_data.path();
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QVERIFY(writeFile(files + QStringLiteral("/All Users/config/config.data"),
                      folder.toUtf8() + "\\WeChat Files\\wxid_b\\config\\config.data"));
    SimWindowSpec main;
    main.pid = started;
    main.className = L"WeChatMainWndForPC";
    main.rect = Rect{0, 0, 900, 600};
    sim.addWindow(main);

    QTRY_COMPARE(name->text(), QStringLiteral("Bob"));
    QCOMPARE(entry->wechatId, QStringLiteral("wxid_b"));
    QCOMPARE(column->count(), 1);
    sim.destroyWindow(loginWindow);
    // The picture was not there yet; asking for the account started its download, and the
    // entry shows the picture once it has arrived.
    QVERIFY(centreColour(avatar) != QColor(Qt::darkGreen));
    QTRY_COMPARE(centreColour(avatar), QColor(Qt::darkGreen));
    QCOMPARE(avatar->pixmap(Qt::ReturnByValue).size(), QSize(42, 42));
    QCOMPARE(InstanceTable::instance()->instanceCount(), 1);
}

POLYVANE_TEST_MAIN(TestAccountFlow)
#include "tst_accountflow.moc"
