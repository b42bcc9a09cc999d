#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include <platform/sim/simdesktop.h>

#include "gui/dialogs/messageboxwidget.h"
#include "dragcheck.h"
#include "localhttpserver.h"
#include "gui/messenger/wechatloginitemwidget.h"
#include "gui/messenger/wechatloginwidget.h"
#include "base/phrases/datamgr.h"
#include "messengerfixture.h"
#include "messengerfolderfixture.h"
#include "testenv.h"

using namespace platform;

namespace {

// Waits for the avatar downloads while serving their requests: the local server answers on
// this thread.
void finishDownloads()
{
    while (!QThreadPool::globalInstance()->waitForDone(1))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

class TestWeChatLoginWidget : public QObject, private MessengerFolderFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dataFolderFromTheRegistry_data();
    void dataFolderFromTheRegistry();
    void listsKnownAccountsAndSkipsTheRest();
    void windowsDataFoldersKeepNewChatOut_data();
    void windowsDataFoldersKeepNewChatOut();
    void newAccountRowLogsInWithoutId();
    void pickingAnAccountRewritesTheRecord();
    void cachedAvatarsNeedNoDownload();
    void avatarsAreDownloadedAndCached();
    void loginUserDataFollowsTheRecord_data();
    void loginUserDataFollowsTheRecord();
    void loginUserDataStartsTheNewAccountsAvatar();
    void anAccountLoggingInLeavesTheAddRowsPicture();
    void removingTheSecondOfThreeAccounts();
    void showRebuildsTheList();
    void escapeHides();
    void dragsOnlyFromTheTitleStrip_data();
    void dragsOnlyFromTheTitleStrip();

private:
    QListWidget* list(WeChatLoginWidget& window) const;
    WeChatLoginItemWidget* row(WeChatLoginWidget& window, int index) const;
    bool rowHasPicture(WeChatLoginWidget& window, int index) const;
    QImage rowPicture(WeChatLoginWidget& window, int index) const;

    SimDesktop* m_sim = nullptr;
};

void TestWeChatLoginWidget::initTestCase()
{
    keepTempFilesInside();
}

void TestWeChatLoginWidget::init()
{
    finishDownloads();
    forgetCachedAvatars();
    startAvatarHost();
    if (QTest::currentTestFailed())
        return;
    m_sim = &TestEnv::instance()->resetDesktop();
    makeDataFolder(*m_sim);
}

void TestWeChatLoginWidget::cleanup()
{
    // Downloads still running write into the cache of this test only.
    finishDownloads();
    m_server.reset();
}

QListWidget* TestWeChatLoginWidget::list(WeChatLoginWidget& window) const
{
    return window.findChild<QListWidget*>(QStringLiteral("listWidget_login"));
}

WeChatLoginItemWidget* TestWeChatLoginWidget::row(WeChatLoginWidget& window, int index) const
{
    QListWidget* rows = list(window);
    return qobject_cast<WeChatLoginItemWidget*>(rows->itemWidget(rows->item(index)));
}

bool TestWeChatLoginWidget::rowHasPicture(WeChatLoginWidget& window, int index) const
{
    WeChatLoginItemWidget* item = row(window, index);
    auto* avatar =
        item ? item->findChild<QLabel*>(QStringLiteral("label_loginitem_avatar")) : nullptr;
    return avatar && !avatar->pixmap(Qt::ReturnByValue).isNull();
}

QImage TestWeChatLoginWidget::rowPicture(WeChatLoginWidget& window, int index) const
{
    WeChatLoginItemWidget* item = row(window, index);
    auto* avatar =
        item ? item->findChild<QLabel*>(QStringLiteral("label_loginitem_avatar")) : nullptr;
    return avatar ? avatar->pixmap(Qt::ReturnByValue).toImage() : QImage();
}

void TestWeChatLoginWidget::dataFolderFromTheRegistry_data()
{
    QTest::addColumn<QVariant>("fileSavePath"); // QString, uint (a DWORD) or invalid
    QTest::addColumn<QVariant>("filesSavePath");
    QTest::addColumn<QString>("expected"); // "<documents>" for the Documents folder

    const QString docs = QStringLiteral("<documents>");
    QTest::newRow("a path") << QVariant(QStringLiteral("D:\\WeChatData")) << QVariant()
                            << QStringLiteral("D:\\WeChatData");
    QTest::newRow("mydocument:") << QVariant(QStringLiteral("mydocument:")) << QVariant() << docs;
    QTest::newRow("MyDocument:") << QVariant(QStringLiteral("MyDocument:")) << QVariant() << docs;
    QTest::newRow("MYDOCUMENT:") << QVariant(QStringLiteral("MYDOCUMENT:")) << QVariant() << docs;
    QTest::newRow("not quite") << QVariant(QStringLiteral("mydocument")) << QVariant()
                               << QStringLiteral("mydocument");
    QTest::newRow("empty, then the other name")
        << QVariant(QString()) << QVariant(QStringLiteral("E:\\Files"))
        << QStringLiteral("E:\\Files");
    QTest::newRow("missing, then the other name")
        << QVariant() << QVariant(QStringLiteral("mYdOcUmEnT:")) << docs;
    QTest::newRow("not a string") << QVariant(7u) << QVariant() << QString();
    QTest::newRow("neither") << QVariant() << QVariant() << QString();
}

void TestWeChatLoginWidget::dataFolderFromTheRegistry()
{
    QFETCH(QVariant, fileSavePath);
    QFETCH(QVariant, filesSavePath);
    QFETCH(QString, expected);
    m_sim = &TestEnv::instance()->resetDesktop();
    const auto set = [this](const wchar_t* name, const QVariant& value) {
        if (value.type() == QVariant::String)
            m_sim->setRegistryString(HKEY_CURRENT_USER, kWeChatKey, name,
                                     value.toString().toStdWString());
        else if (value.type() == QVariant::UInt)
            m_sim->setRegistryDword(HKEY_CURRENT_USER, kWeChatKey, name, value.toUInt());
    };
    set(L"FileSavePath", fileSavePath);
    set(L"FilesSavePath", filesSavePath);
    if (expected == QLatin1String("<documents>"))
        expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    WeChatLoginWidget window;
    QCOMPARE(window.dataFolder(), expected);
}

void TestWeChatLoginWidget::listsKnownAccountsAndSkipsTheRest()
{
    writeAccount("wxid_b", "Bob");
    writeAccount("Wxid_a", "Alice");
    writeAccount("wxid_c", "小红");
    // Never accounts, even with a well-formed file.
    writeAccount("Applet", "applet");
    writeAccount("xAppletx", "applet too");
    writeAccount("All Users", "everyone");
    writeAccount("NewChat", "new");
    // Not accounts: no file, a file that does not describe one, a plain file.
    QVERIFY(QDir().mkpath(filesFolder() + QStringLiteral("/wxid_nofile/config")));
    QVERIFY(
        writeFile(filesFolder() + QStringLiteral("/wxid_bad/config/AccInfo.dat"),
                  accountFileBytes("wxid_bad", "Bad", avatarUrl("wxid_bad").toUtf8()).left(20)));
    QVERIFY(writeFile(filesFolder() + QStringLiteral("/stray.txt"), "x"));

    WeChatLoginWidget window;
    QCOMPARE(window.size(), QSize(296, 374));
    QVERIFY(window.testAttribute(Qt::WA_ShowModal));
    QCOMPARE(window.wechatIds(), (QList<QByteArray>{"Wxid_a", "wxid_b", "wxid_c"}));
    const QList<UserData> records = window.records();
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(2).name, QByteArray("小红"));
    QCOMPARE(records.at(2).avatar, avatarUrl("wxid_c").toUtf8());
    QCOMPARE(records.at(2).wechatId, QByteArray("wxid_c"));
    const QString files = filesFolder();
    QCOMPARE(
        window.recordPaths(),
        (QStringList{files + "/Wxid_a/config/AccInfo.dat", files + "/wxid_b/config/AccInfo.dat",
                     files + "/wxid_c/config/AccInfo.dat", files + "/NewChat/config/AccInfo.dat"}));

    // Four rows for three accounts; the last one adds an account and cannot be removed.
    QCOMPARE(list(window)->count(), 4);
    QCOMPARE(list(window)->item(0)->sizeHint(), QSize(222, 48));
    const auto name = [&](int index) {
        return row(window, index)
            ->findChild<QLabel*>(QStringLiteral("label_loginitem_name"))
            ->text();
    };
    QCOMPARE(name(0), QStringLiteral("Alice"));
    QCOMPARE(name(2), QStringLiteral("小红"));
    QCOMPARE(name(3), QStringLiteral("添加新微信"));
    QVERIFY(rowHasPicture(window, 3));
    QVERIFY(row(window, 3)->findChild<QPushButton*>()->isHidden());
    QVERIFY(!row(window, 0)->findChild<QPushButton*>()->isHidden());
}

void TestWeChatLoginWidget::windowsDataFoldersKeepNewChatOut_data()
{
    // A data folder as the registry gives it on Windows; relative here, below the test's own
    // folder, so that the backslashes are the only separators the program is given.
    QTest::addColumn<QString>("registryValue");
    QTest::newRow("D:\\WeChatData") << QStringLiteral("D:\\WeChatData");
    QTest::newRow("non-ASCII folder") << QString::fromUtf8("D:\\用户\\张三\\文档");
}

void TestWeChatLoginWidget::windowsDataFoldersKeepNewChatOut()
{
    QFETCH(QString, registryValue);
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_data->path()));
    const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    m_sim->setRegistryString(HKEY_CURRENT_USER, kWeChatKey, L"FileSavePath",
                             registryValue.toStdWString());
    const QString files =
        QString(registryValue).replace(QLatin1Char('\\'), QLatin1Char('/')) + "/WeChat Files";
    for (const QByteArray id : {"wxid_a", "wxid_b", "NewChat"}) {
        QVERIFY(writeFile(files + '/' + id + "/config/AccInfo.dat",
                          accountFileBytes(id, id.toUpper(), avatarUrl(id).toUtf8())));
    }
    const QByteArray lastLogin =
        registryValue.toUtf8() + "\\WeChat Files\\wxid_a\\config\\config.data";
    const QString recordPath = files + "/All Users/config/config.data";
    QVERIFY(writeFile(recordPath, "\x0a\x40" + lastLogin + "|end"));

    WeChatLoginWidget window;
    QCOMPARE(window.wechatIds(), (QList<QByteArray>{"wxid_a", "wxid_b"}));
    QCOMPARE(list(window)->count(), 3);
    QCOMPARE(window.recordPaths(), (QStringList{files + "/wxid_a/config/AccInfo.dat",
                                                files + "/wxid_b/config/AccInfo.dat",
                                                files + "/NewChat/config/AccInfo.dat"}));
    QCOMPARE(window.loginUserData().wechatId, QByteArray("wxid_a"));

    // Picking the second account points the record at it, in the encoding it is read in.
    list(window)->setCurrentRow(1);
    window.findChild<QPushButton*>(QStringLiteral("pushButton_login_login"))->click();
    QCOMPARE(readFile(recordPath), "\x0a\x40" + registryValue.toUtf8() +
                                       "\\WeChat Files\\wxid_b\\config\\AccInfo.dat|end");
}

void TestWeChatLoginWidget::newAccountRowLogsInWithoutId()
{
    writeAccount("wxid_a", "Alice");
    writeAccount("wxid_b", "Bob");
    writeAccount("wxid_c", "Carol");
    writeLastLogin("wxid_a");
    WeChatLoginWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy login(&window, &WeChatLoginWidget::sigLogin);

    // A double click: press and release, then the double-click event.
    QListWidget* rows = list(window);
    const QPoint lastRow = rows->visualItemRect(rows->item(3)).center();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, lastRow);
    QCOMPARE(login.count(), 0);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, lastRow);
    QCOMPARE(login.count(), 1);
    const UserData data = login.at(0).at(0).value<UserData>();
    QCOMPARE(data.name, QByteArray("登录中..."));
    QCOMPARE(data.avatar, QByteArray(":/image/weixin_left_small.png"));
    QVERIFY(data.wechatId.isEmpty());
    QVERIFY(window.isHidden());
    // The messenger's record now names the new-account path: it offers no account.
    const QByteArray record = readFile(filesFolder() + "/All Users/config/config.data");
    QVERIFY(record.contains(backslashed(filesFolder() + "/NewChat/config/AccInfo.dat").toLatin1()));
}

void TestWeChatLoginWidget::pickingAnAccountRewritesTheRecord()
{
    writeAccount("wxid_a", "Alice");
    writeAccount("wxid_b", "Bob");
    writeLastLogin("wxid_a");
    const QString recordPath = filesFolder() + "/All Users/config/config.data";
    const QByteArray before = readFile(recordPath);
    WeChatLoginWidget window;
    QSignalSpy login(&window, &WeChatLoginWidget::sigLogin);

    list(window)->setCurrentRow(1);
    window.findChild<QPushButton*>(QStringLiteral("pushButton_login_login"))->click();

    QCOMPARE(login.count(), 1);
    const UserData data = login.at(0).at(0).value<UserData>();
    QCOMPARE(data.name, QByteArray("Bob"));
    QCOMPARE(data.avatar, avatarUrl("wxid_b").toUtf8());
    QCOMPARE(data.wechatId, QByteArray("wxid_b"));

    QByteArray expected = before;
    expected.replace(backslashed(m_data->path()).toUtf8() +
                         "\\WeChat Files\\wxid_a\\config\\config.data",
                     backslashed(filesFolder() + "/wxid_b/config/AccInfo.dat").toLatin1());
    QVERIFY(expected != before);
    QCOMPARE(readFile(recordPath), expected);

    // Nothing is current: no login.
    window.slotClicked(nullptr);
    QCOMPARE(login.count(), 1);
}

void TestWeChatLoginWidget::cachedAvatarsNeedNoDownload()
{
    for (const QByteArray id : {"wxid_a", "wxid_b", "wxid_c"}) {
        writeAccount(id, id.toUpper());
        cacheAvatar(id);
    }
    WeChatLoginWidget window;
    QTRY_VERIFY(rowHasPicture(window, 0) && rowHasPicture(window, 1) && rowHasPicture(window, 2));
    QCOMPARE(window.avatarFiles().value("wxid_b"), WeChatLoginWidget::avatarCacheFile("wxid_b"));
    finishDownloads();
    QCOMPARE(m_server->requestCount(), 0);
}

void TestWeChatLoginWidget::avatarsAreDownloadedAndCached()
{
    for (const QByteArray id : {"wxid_a", "wxid_b", "wxid_c"})
        writeAccount(id, id.toUpper());
    writeLastLogin("wxid_c");
    WeChatLoginWidget window;
    QTRY_VERIFY(rowHasPicture(window, 0) && rowHasPicture(window, 1) && rowHasPicture(window, 2));
    QCOMPARE(m_server->requestCount(), 3);
    for (const QByteArray id : {"wxid_a", "wxid_b", "wxid_c"})
        QCOMPARE(readFile(WeChatLoginWidget::avatarCacheFile(id)), pictureBytes());

    // The account that logs in now comes with its cached picture.
    const UserData data = window.loginUserData();
    QCOMPARE(data.name, QByteArray("WXID_C"));
    QCOMPARE(data.wechatId, QByteArray("wxid_c"));
    QCOMPARE(data.avatar, WeChatLoginWidget::avatarCacheFile("wxid_c").toUtf8());
}

void TestWeChatLoginWidget::loginUserDataFollowsTheRecord_data()
{
    QTest::addColumn<QByteArray>("lastLogin"); // empty: no record file
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("hasAvatarFile");

    QTest::newRow("known account, cached")
        << QByteArray("wxid_b") << true << QByteArray("Bob") << true;
    QTest::newRow("known account, no picture yet")
        << QByteArray("wxid_b") << false << QByteArray("Bob") << false;
    QTest::newRow("unknown account")
        << QByteArray("wxid_zz") << true << QByteArray("登录中...") << false;
    QTest::newRow("no record file") << QByteArray() << true << QByteArray("登录中...") << false;
}

void TestWeChatLoginWidget::loginUserDataFollowsTheRecord()
{
    QFETCH(QByteArray, lastLogin);
    QFETCH(bool, cached);
    QFETCH(QByteArray, name);
    QFETCH(bool, hasAvatarFile);
    writeAccount("wxid_a", "Alice");
    writeAccount("wxid_b", "Bob");
    if (cached) {
        cacheAvatar("wxid_a");
        cacheAvatar("wxid_b");
    } else {
        m_server->setHandler([](const LocalHttpServer::Request&) {
            return LocalHttpServer::Reply::make(404, "gone");
        });
    }
    if (!lastLogin.isEmpty())
        writeLastLogin(lastLogin);

    WeChatLoginWidget window;
    const UserData data = window.loginUserData();
    QCOMPARE(data.name, name);
    if (name == "登录中...") {
        QCOMPARE(data, WeChatLoginWidget::newLoginData());
        return;
    }
    QCOMPARE(data.wechatId, lastLogin);
    QCOMPARE(data.avatar.isEmpty(), !hasAvatarFile);
    if (hasAvatarFile)
        QCOMPARE(data.avatar, WeChatLoginWidget::avatarCacheFile(lastLogin).toUtf8());
}

void TestWeChatLoginWidget::loginUserDataStartsTheNewAccountsAvatar()
{
    writeAccount("wxid_a", "Alice");
    cacheAvatar("wxid_a");
    WeChatLoginWidget window;
    QTRY_COMPARE(window.avatarFiles().size(), 1);

    // A new account logged in: its folder appears, and the messenger's record names it.
    writeAccount("wxid_new", "Newbie");
    writeLastLogin("wxid_new");
    UserData data = window.loginUserData();
    QCOMPARE(data.name, QByteArray("Newbie"));
    QCOMPARE(data.wechatId, QByteArray("wxid_new"));
    // Its picture is on its way; asking again once it is there gives the file.
    QTRY_COMPARE(window.avatarFiles().size(), 2);
    QCOMPARE(m_server->lastRequest().path(), QByteArray("/avatar/wxid_new"));
    data = window.loginUserData();
    QCOMPARE(data.avatar, WeChatLoginWidget::avatarCacheFile("wxid_new").toUtf8());
}

void TestWeChatLoginWidget::anAccountLoggingInLeavesTheAddRowsPicture()
{
    writeAccount("wxid_a", "Alice");
    writeAccount("wxid_b", "Bob");
    cacheAvatar("wxid_a");
    cacheAvatar("wxid_b");
    WeChatLoginWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(rowHasPicture(window, 0) && rowHasPicture(window, 1));
    const QImage addPicture = rowPicture(window, 2);
    QVERIFY(!addPicture.isNull());

    // While the list is open, a new account finishes logging in.
    writeAccount("wxid_c", "Carol");
    cacheAvatar("wxid_c");
    writeLastLogin("wxid_c");
    QCOMPARE(window.loginUserData().wechatId, QByteArray("wxid_c"));
    QCOMPARE(window.avatarFiles().size(), 3);
    // The queued picture refresh.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    QCOMPARE(list(window)->count(), 3);
    QCOMPARE(rowPicture(window, 2), addPicture);
    QVERIFY(rowHasPicture(window, 0) && rowHasPicture(window, 1));
}

void TestWeChatLoginWidget::removingTheSecondOfThreeAccounts()
{
    writeAccount("wxid_a", "Alice");
    writeAccount("wxid_b", "Bob");
    writeAccount("wxid_c", "Carol");
    QVERIFY(writeFile(filesFolder() + "/wxid_b/Msg/chat.db", "messages"));
    WeChatLoginWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy login(&window, &WeChatLoginWidget::sigLogin);

    QTest::mouseClick(row(window, 1)->findChild<QPushButton*>(), Qt::LeftButton);
    QCOMPARE(list(window)->currentRow(), 1);
    MessageBoxWidget* box = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<MessageBoxWidget*>(top); candidate && top->isVisible())
            box = candidate;
    }
    QVERIFY(box);
    QCOMPARE(box->kind(), DeleteLoginRecord);
    // Nothing happens before the answer.
    QVERIFY(QFileInfo::exists(filesFolder() + "/wxid_b"));
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("pushButton_deletemessage_ok")),
                      Qt::LeftButton);

    QVERIFY(!QFileInfo::exists(filesFolder() + "/wxid_b"));
    QVERIFY(QFileInfo::exists(filesFolder() + "/wxid_a/config/AccInfo.dat"));
    QVERIFY(QFileInfo::exists(filesFolder() + "/wxid_c/config/AccInfo.dat"));
    QCOMPARE(list(window)->count(), 3);
    QCOMPARE(window.wechatIds(), (QList<QByteArray>{"wxid_a", "wxid_c"}));
    QCOMPARE(window.recordPaths().size(), 3);

    // The row that moved up still logs in as its own account.
    window.slotClicked(list(window)->item(1));
    QCOMPARE(login.count(), 1);
    QCOMPARE(login.at(0).at(0).value<UserData>().wechatId, QByteArray("wxid_c"));
    QCOMPARE(login.at(0).at(0).value<UserData>().name, QByteArray("Carol"));
}

void TestWeChatLoginWidget::showRebuildsTheList()
{
    writeAccount("wxid_a", "Alice");
    WeChatLoginWidget window;
    QCOMPARE(list(window)->count(), 2);
    writeAccount("wxid_b", "Bob");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(list(window)->count(), 3);
    QCOMPARE(window.wechatIds(), (QList<QByteArray>{"wxid_a", "wxid_b"}));
    QCOMPARE(window.recordPaths().size(), 3);
}

void TestWeChatLoginWidget::escapeHides()
{
    WeChatLoginWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Return);
    QVERIFY(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isHidden());
}

void TestWeChatLoginWidget::dragsOnlyFromTheTitleStrip_data()
{
    QTest::addColumn<QString>("pressOn");
    QTest::addColumn<bool>("moves");

    QTest::newRow("caption") << "label_wechatlogin_title" << true;
    QTest::newRow("title strip") << "widget_wechatlogin_title" << true;
    QTest::newRow("beside the list") << "widget_wechatlogin_list_left_space" << false;
    QTest::newRow("bottom") << "widget_wechatlogin_bottom_space" << false;
}

void TestWeChatLoginWidget::dragsOnlyFromTheTitleStrip()
{
    QFETCH(QString, pressOn);
    QFETCH(bool, moves);

    WeChatLoginWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.move(100, 100);
    QWidget* target = window.findChild<QWidget*>(pressOn);
    QVERIFY(target);
    checkDrag(&window, target, target->rect().center(), moves);
}

POLYVANE_TEST_MAIN(TestWeChatLoginWidget)
#include "tst_wechatloginwidget.moc"
