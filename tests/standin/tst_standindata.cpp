// The Linux stand-in's command line and data files: the files it writes at login are read
// back with the program's own readers, and the record the program rewrites steers which
// account the next stand-in logs in.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <platform/sim/simdesktop.h>

#include "base/messenger/accountfile.h"
#include "base/messenger/recordfile.h"
#include "standindata.h"
#include "standinoptions.h"
#include "testenv.h"

using namespace platform;

namespace {

const std::wstring kWeChatKey = L"Software\\Tencent\\WeChat";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestStandinData : public QObject
{
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void environmentFillsWhatTheCommandLineLeaves();
    void dataFolder_data();
    void dataFolder();
    void theProgramReadsWhatTheStandinWrites();
    void theProgramsChoiceSteersTheNextLogin();
};

void TestStandinData::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");

    QTest::newRow("none") << QStringList() << true;
    QTest::newRow("all") << QStringList{"--data",
                                        "/d",
                                        "--account",
                                        "wxid_a",
                                        "--name",
                                        "A",
                                        "--avatar-host",
                                        "h",
                                        "--login",
                                        "--blink",
                                        "--unread",
                                        "--log",
                                        "/l",
                                        "--paste-log",
                                        "/p",
                                        "--ignore-termination"}
                         << true;
    QTest::newRow("unknown") << QStringList{"--bogus"} << false;
    QTest::newRow("value missing") << QStringList{"--login", "--data"} << false;
    QTest::newRow("id with a separator") << QStringList{"--account", "../x"} << false;
    QTest::newRow("id with a backslash") << QStringList{"--account", "a\\b"} << false;
    QTest::newRow("id ..") << QStringList{"--account", ".."} << false;
    QTest::newRow("name of 123 bytes") << QStringList{"--name", QString(123, 'n')} << true;
    QTest::newRow("name of 124 bytes") << QStringList{"--name", QString(124, 'n')} << false;
    // Three bytes each in UTF-8: 42 characters are 126 bytes.
    QTest::newRow("name of 126 UTF-8 bytes")
        << QStringList{"--name", QString(42, QChar(0x5fae))} << false;
}

void TestStandinData::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    StandinOptions options;
    QString error;
    QCOMPARE(options.parse(arguments, &error), ok);
    QCOMPARE(error.isEmpty(), ok);
    if (ok && arguments.size() > 2 && arguments.first() == QLatin1String("--data")) {
        QCOMPARE(options.dataFolder, QStringLiteral("/d"));
        QCOMPARE(options.accountId, QStringLiteral("wxid_a"));
        QCOMPARE(options.name, QStringLiteral("A"));
        QCOMPARE(options.avatarHost, QStringLiteral("h"));
        QVERIFY(options.loginAtStart && options.blink && options.unread);
        QVERIFY(options.ignoreTermination);
        QCOMPARE(options.logFile, QStringLiteral("/l"));
        QCOMPARE(options.pasteLog, QStringLiteral("/p"));
    }
}

void TestStandinData::environmentFillsWhatTheCommandLineLeaves()
{
    qputenv("STANDIN_LOG", "/env/log");
    qputenv("STANDIN_PASTE_LOG", "/env/paste");
    qputenv("STANDIN_AVATAR_HOST", "127.0.0.1:8080");
    StandinOptions fromEnvironment;
    QString error;
    QVERIFY(fromEnvironment.parse({}, &error));
    QCOMPARE(fromEnvironment.logFile, QStringLiteral("/env/log"));
    QCOMPARE(fromEnvironment.pasteLog, QStringLiteral("/env/paste"));
    QCOMPARE(fromEnvironment.avatarHost, QStringLiteral("127.0.0.1:8080"));

    StandinOptions given;
    QVERIFY(given.parse({"--log", "/a", "--paste-log", "/b", "--avatar-host", "h"}, &error));
    QCOMPARE(given.logFile, QStringLiteral("/a"));
    QCOMPARE(given.pasteLog, QStringLiteral("/b"));
    QCOMPARE(given.avatarHost, QStringLiteral("h"));

    qunsetenv("STANDIN_LOG");
    qunsetenv("STANDIN_PASTE_LOG");
    qunsetenv("STANDIN_AVATAR_HOST");
    StandinOptions none;
    QVERIFY(none.parse({}, &error));
    QVERIFY(none.logFile.isEmpty() && none.pasteLog.isEmpty());
    QCOMPARE(none.avatarHost, QStringLiteral("wx.qlogo.cn"));
}

void TestStandinData::dataFolder_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("fileSavePath");  // "-": no value
    QTest::addColumn<QString>("filesSavePath"); // "-": no value
    QTest::addColumn<QString>("expected");      // "<docs>": the Documents folder

    QTest::newRow("command line first") << "/given"
                                        << "/registry"
                                        << "-"
                                        << "/given";
    QTest::newRow("FileSavePath") << ""
                                  << "/registry"
                                  << "/other"
                                  << "/registry";
    QTest::newRow("FilesSavePath when empty") << ""
                                              << ""
                                              << "/other"
                                              << "/other";
    QTest::newRow("FilesSavePath when missing") << ""
                                                << "-"
                                                << "/other"
                                                << "/other";
    QTest::newRow("MyDocument: in any case") << ""
                                             << "mYdOcUmEnT:"
                                             << "-"
                                             << "<docs>";
    QTest::newRow("nothing") << ""
                             << "-"
                             << "-"
                             << "<docs>";
}

void TestStandinData::dataFolder()
{
    QFETCH(QString, given);
    QFETCH(QString, fileSavePath);
    QFETCH(QString, filesSavePath);
    QFETCH(QString, expected);
    SimDesktop& sim = TestEnv::instance()->resetDesktop();
    sim.addRegistryKey(HKEY_CURRENT_USER, kWeChatKey);
    if (fileSavePath != QLatin1String("-"))
        sim.setRegistryString(HKEY_CURRENT_USER, kWeChatKey, L"FileSavePath",
                              fileSavePath.toStdWString());
    if (filesSavePath != QLatin1String("-"))
        sim.setRegistryString(HKEY_CURRENT_USER, kWeChatKey, L"FilesSavePath",
                              filesSavePath.toStdWString());
    if (expected == QLatin1String("<docs>"))
        expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(StandinData::findFolder(given), expected);
}

void TestStandinData::theProgramReadsWhatTheStandinWrites()
{
    QTemporaryDir dir;
    const StandinData data(dir.path());
    const QString name = QStringLiteral("张三 Zhang");
    const standin::Account account =
        data.accountToLogIn(QStringLiteral("wxid_zhang"), name, QStringLiteral("127.0.0.1:99"), 7);
    QCOMPARE(account.avatarUrl, std::string("http://127.0.0.1:99/mmhead/wxid_zhang/132"));
    QVERIFY(data.writeAccountFiles(account));

    UserData record;
    QVERIFY(AccountFile::parse(readAll(data.accountFile(QStringLiteral("wxid_zhang"))),
                               "wxid_zhang", AccountFile::urlPrefix(QStringLiteral("127.0.0.1:99")),
                               &record));
    QCOMPARE(QString::fromUtf8(record.name), name);
    QCOMPARE(record.avatar, QByteArray("http://127.0.0.1:99/mmhead/wxid_zhang/132"));

    // The record names the account the way the program finds it: below the data folder
    // spelt with backslashes.
    QString folder = dir.path();
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QCOMPARE(RecordFile::readCurrentEntry(data.recordFile(), dir.path()),
             folder.toUtf8() + "\\WeChat Files\\wxid_zhang\\config\\config.data");
}

void TestStandinData::theProgramsChoiceSteersTheNextLogin()
{
    QTemporaryDir dir;
    const StandinData data(dir.path());
    const QString host = QStringLiteral("h");
    for (const char* id : {"wxid_alice", "wxid_bob"}) {
        standin::Account account;
        account.id = id;
        account.name = std::string(id).substr(5) + " name";
        account.avatarUrl = "http://h/a";
        QVERIFY(data.writeAccountFiles(account));
    }
    // The last login (Bob) logs in again, under his recorded name.
    standin::Account next = data.accountToLogIn(QString(), QString(), host, 42);
    QCOMPARE(next.id, std::string("wxid_bob"));
    QCOMPARE(next.name, std::string("bob name"));

    // The program points the record at Alice's account file.
    QVERIFY(RecordFile::rewrite(data.recordFile(), dir.path(),
                                data.accountFile(QStringLiteral("wxid_alice"))));
    next = data.accountToLogIn(QString(), QString(), host, 42);
    QCOMPARE(next.id, std::string("wxid_alice"));
    QCOMPARE(next.name, std::string("alice name"));
    // A name on the command line wins over the recorded one.
    QCOMPARE(data.accountToLogIn(QString(), QStringLiteral("Al"), host, 42).name,
             std::string("Al"));
    // Alice logs in: the stand-in records her login in its own form again, which the
    // program's next choice replaces.
    QVERIFY(data.writeAccountFiles(next));

    // The new-account entry, or no record at all, gives a new account named after its id.
    QVERIFY(RecordFile::rewrite(data.recordFile(), dir.path(),
                                data.accountFile(QStringLiteral("NewChat"))));
    next = data.accountToLogIn(QString(), QString(), host, 42);
    QCOMPARE(next.id, std::string("wxid_standin42"));
    QCOMPARE(next.name, next.id);
    QVERIFY(QFile::remove(data.recordFile()));
    QCOMPARE(data.accountToLogIn(QString(), QString(), host, 43).id, std::string("wxid_standin43"));
}

POLYVANE_TEST_MAIN_CORE(TestStandinData)
#include "tst_standindata.moc"
