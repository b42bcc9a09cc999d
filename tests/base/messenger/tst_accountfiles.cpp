#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "accountfixture.h"
#include "base/messenger/accountfile.h"
#include "base/messenger/accountfolder.h"
#include "base/messenger/recordfile.h"
#include "messengerfixture.h"
#include "testenv.h"

namespace {

const QByteArray kPrefix = AccountFile::urlPrefix(QStringLiteral("wx.qlogo.cn"));
const QByteArray kUrl = "http://wx.qlogo.cn/mmhead/ver_1/abc/132";

// Parses `bytes` from a heap block of exactly their size, so that the sanitizer sees any read
// past the end.
bool parseExact(const QByteArray& bytes, const QByteArray& id, UserData* record)
{
    std::unique_ptr<char, decltype(&std::free)> block(
        static_cast<char*>(std::malloc(std::size_t(bytes.size()) + 0)), &std::free);
    if (bytes.size())
        std::memcpy(block.get(), bytes.constData(), std::size_t(bytes.size()));
    const QByteArray exact = QByteArray::fromRawData(block.get(), bytes.size());
    return AccountFile::parse(exact, id, kPrefix, record);
}

} // namespace

class TestAccountFiles : public QObject
{
    Q_OBJECT

private slots:
    void parsesNameAndUrl_data();
    void parsesNameAndUrl();
    void malformedFilesAreSkipped_data();
    void malformedFilesAreSkipped();
    void everyTruncationIsSafe();

    void currentEntryAndRewrite_data();
    void currentEntryAndRewrite();
    void rewriteReplacesTheFileAtomically();
    void rewriteLeavesFilesAlone_data();
    void rewriteLeavesFilesAlone();

    void removesTheAccountFolder();
    void neverFollowsLinksOut();
    void refusesUnsafeTargets_data();
    void refusesUnsafeTargets();
};

void TestAccountFiles::parsesNameAndUrl_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("url");

    QTest::newRow("utf-8 name") << accountFileBytes("wxid_abc", "小明", kUrl) << QByteArray("小明")
                                << kUrl;
    QTest::newRow("empty name") << accountFileBytes("wxid_abc", "", kUrl) << QByteArray() << kUrl;

    // The second byte after the id holds 9: the name is the 5 bytes from 6 after the id.
    QByteArray nine = QByteArray("pre") + "wxid_abc" + QByteArray("\x1a\x09\x00\x00\x00\x00", 6) +
                      "Alice and more" + QByteArray("\x00", 1) + char(kUrl.size()) + '\x3a' + kUrl;
    QTest::newRow("length byte 9") << nine << QByteArray("Alice") << kUrl;

    // The name and the URL may end exactly at the end of the file.
    QByteArray tight = QByteArray(1, char(kUrl.size())) + '\x3a' + kUrl + "wxid_abc" +
                       QByteArray("\x1a\x07\x00\x00\x00\x00", 6) + "Bob";
    QTest::newRow("name and URL end the file") << tight << QByteArray("Bob") << kUrl;
    // The first occurrence of each landmark counts.
    QTest::newRow("first occurrence") << accountFileBytes("wxid_abc", "A", kUrl) +
                                             accountFileBytes("wxid_abc", "B", kUrl + "/other")
                                      << QByteArray("A") << kUrl;
}

void TestAccountFiles::parsesNameAndUrl()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, url);
    UserData record;
    QVERIFY(parseExact(bytes, "wxid_abc", &record));
    QCOMPARE(record.name, name);
    QCOMPARE(record.avatar, url);
    QCOMPARE(record.wechatId, QByteArray("wxid_abc"));
}

void TestAccountFiles::malformedFilesAreSkipped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("id");

    const QByteArray good = accountFileBytes("wxid_abc", "Carol", kUrl);
    const int idEnd = good.indexOf("wxid_abc") + 8;
    const int urlAt = good.indexOf(kPrefix);

    QTest::newRow("empty file") << QByteArray() << QByteArray("wxid_abc");
    QTest::newRow("empty id") << good << QByteArray();
    QTest::newRow("no id") << good << QByteArray("wxid_zzz");
    QTest::newRow("id at the end") << good.left(idEnd) << QByteArray("wxid_abc");
    QTest::newRow("length byte missing") << good.left(idEnd + 1) << QByteArray("wxid_abc");

    QByteArray negative = good;
    negative[idEnd + 1] = char(0x83); // -125 - 4
    QTest::newRow("negative length") << negative << QByteArray("wxid_abc");
    QByteArray belowFour = good;
    belowFour[idEnd + 1] = char(3);
    QTest::newRow("length byte below 4") << belowFour << QByteArray("wxid_abc");
    QByteArray longName = good;
    longName[idEnd + 1] = char(0x7f); // 123 bytes: past the end
    QTest::newRow("name past the end") << longName << QByteArray("wxid_abc");
    QTest::newRow("name cut by the end") << good.left(idEnd + 6 + 3) << QByteArray("wxid_abc");

    QByteArray noUrl = good;
    noUrl.replace(kPrefix, "ftp://wx.qlogo.cn");
    QTest::newRow("no URL prefix") << noUrl << QByteArray("wxid_abc");
    QTest::newRow("other avatar host")
        << accountFileBytes("wxid_abc", "Carol", "http://evil.example/x") << QByteArray("wxid_abc");
    QTest::newRow("prefix without length byte")
        << kUrl + "wxid_abc" + QByteArray("\x1a\x05\x00\x00\x00\x00X", 7) << QByteArray("wxid_abc");
    QTest::newRow("prefix with one byte before")
        << QByteArray("\x05") + kUrl + "wxid_abc" + QByteArray("\x1a\x05\x00\x00\x00\x00X", 7)
        << QByteArray("wxid_abc");
    QByteArray longUrl = good;
    longUrl[urlAt - 2] = char(0xff);
    QTest::newRow("URL past the end") << longUrl << QByteArray("wxid_abc");
    QTest::newRow("URL cut by the end") << good.left(urlAt + 10) << QByteArray("wxid_abc");
}

void TestAccountFiles::malformedFilesAreSkipped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, id);
    UserData record;
    record.name = "untouched";
    QVERIFY(!parseExact(bytes, id, &record));
    QCOMPARE(record.name, QByteArray("untouched"));
}

void TestAccountFiles::everyTruncationIsSafe()
{
    const QByteArray good = accountFileBytes("wxid_abc", "Dave", kUrl);
    const int complete = good.indexOf("\x42\x00\x50\x01");
    for (int n = 0; n <= good.size(); ++n) {
        UserData record;
        QCOMPARE(parseExact(good.left(n), "wxid_abc", &record), n >= complete);
    }
    // Every single byte changed to each of a few values: no read outside the bytes.
    for (int i = 0; i < good.size(); ++i) {
        for (const char value : {char(0x00), char(0x04), char(0x7f), char(0x80), char(0xff)}) {
            QByteArray bent = good;
            bent[i] = value;
            UserData record;
            parseExact(bent, "wxid_abc", &record);
        }
    }
}

void TestAccountFiles::currentEntryAndRewrite_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("rewritten");

    const QString folder = QStringLiteral("D:/Docs");
    const QString chosen = QStringLiteral("D:/Docs/WeChat Files/wxid_b/config/AccInfo.dat");
    const QByteArray chosenBytes = "D:\\Docs\\WeChat Files\\wxid_b\\config\\AccInfo.dat";
    const QByteArray old = "D:\\Docs\\WeChat Files\\wxid_a\\config\\config.data";

    QTest::newRow("one entry") << QByteArray("\x01\x02") + old + "\x00tail" << folder << chosen
                               << old << QByteArray("\x01\x02") + chosenBytes + "\x00tail";
    QTest::newRow("every occurrence")
        << old + "|" + old << folder << chosen << old << chosenBytes + "|" + chosenBytes;
    QTest::newRow("the entry ends at the first config.data")
        << old + "config.data" << folder << chosen << old << chosenBytes + "config.data";
    QTest::newRow("no folder") << QByteArray("C:\\x\\config.data") << folder << chosen
                               << QByteArray() << QByteArray("C:\\x\\config.data");
    QTest::newRow("no config.data")
        << QByteArray("D:\\Docs\\WeChat Files\\wxid_a") << folder << chosen << QByteArray()
        << QByteArray("D:\\Docs\\WeChat Files\\wxid_a");
    QTest::newRow("config.data before the folder")
        << QByteArray("config.data D:\\Docs\\x") << folder << chosen << QByteArray()
        << QByteArray("config.data D:\\Docs\\x");
    QTest::newRow("empty folder") << old << QString() << chosen << QByteArray() << old;
    QTest::newRow("empty new path") << old << folder << QString() << old << old;
    QTest::newRow("empty content")
        << QByteArray() << folder << chosen << QByteArray() << QByteArray();

    // A Chinese user name in the default Documents folder: searched and written as UTF-8,
    // the encoding the entry is read back in.
    const QString docs = QString::fromUtf8("C:/Users/张三/Documents");
    const QByteArray docsOld =
        QByteArray("C:\\Users\\张三\\Documents\\WeChat Files\\wxid_a\\config\\config.data");
    const QByteArray docsChosen =
        QByteArray("C:\\Users\\张三\\Documents\\WeChat Files\\wxid_b\\config\\AccInfo.dat");
    QTest::newRow("non-ASCII folder")
        << QByteArray("\x0a\x40") + docsOld + "|end" << docs
        << docs + QStringLiteral("/WeChat Files/wxid_b/config/AccInfo.dat") << docsOld
        << QByteArray("\x0a\x40") + docsChosen + "|end";
    QTest::newRow("a new path UTF-8 cannot hold")
        << old << folder << QStringLiteral("D:/Docs/WeChat Files/wx") + QChar(0xD800) << old << old;
}

void TestAccountFiles::currentEntryAndRewrite()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, folder);
    QFETCH(QString, newPath);
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, rewritten);
    QCOMPARE(RecordFile::currentEntry(content, folder), entry);
    QCOMPARE(RecordFile::rewritten(content, folder, newPath), rewritten);
}

void TestAccountFiles::rewriteReplacesTheFileAtomically()
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString recordPath = RecordFile::path(folder);
    QString native = folder;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QByteArray old = native.toUtf8() + "\\WeChat Files\\wxid_a\\config\\config.data";
    const QByteArray content = QByteArray("\x0a\x30", 2) + old + QByteArray("\x00\x10", 2);
    QVERIFY(writeFile(recordPath, content));
    // A second name for the old file: a rewrite in place would change it too.
    const QString oldName = recordPath + QStringLiteral(".old");
    QCOMPARE(
        ::link(QFile::encodeName(recordPath).constData(), QFile::encodeName(oldName).constData()),
        0);

    const QString chosen = folder + QStringLiteral("/WeChat Files/wxid_b/config/AccInfo.dat");
    QVERIFY(RecordFile::rewrite(recordPath, folder, chosen));

    QString chosenNative = chosen;
    chosenNative.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QCOMPARE(readFile(recordPath),
             QByteArray("\x0a\x30", 2) + chosenNative.toLatin1() + QByteArray("\x00\x10", 2));
    QCOMPARE(readFile(oldName), content);
    // No temporary file is left beside it.
    QCOMPARE(QDir(QFileInfo(recordPath).absolutePath()).entryList(QDir::Files),
             (QStringList{QStringLiteral("config.data"), QStringLiteral("config.data.old")}));
}

void TestAccountFiles::rewriteLeavesFilesAlone_data()
{
    QTest::addColumn<QByteArray>("content"); // "<none>": no file
    QTest::addColumn<QString>("newPath");

    QTest::newRow("no record file") << QByteArray("<none>") << QStringLiteral("/x/AccInfo.dat");
    QTest::newRow("no current entry")
        << QByteArray("opaque\x00bytes", 12) << QStringLiteral("/x/AccInfo.dat");
    QTest::newRow("empty path") << QByteArray("@FOLDER@\\config.data") << QString();
    QTest::newRow("a path UTF-8 cannot hold")
        << QByteArray("@FOLDER@\\config.data") << QStringLiteral("/x/") + QChar(0xDC00);
}

void TestAccountFiles::rewriteLeavesFilesAlone()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, newPath);
    QTemporaryDir dir;
    QString native = dir.path();
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    content.replace("@FOLDER@", native.toUtf8());
    const QString recordPath = RecordFile::path(dir.path());
    const bool exists = content != "<none>";
    if (exists)
        QVERIFY(writeFile(recordPath, content));

    QVERIFY(!RecordFile::rewrite(recordPath, dir.path(), newPath));
    QCOMPARE(QFile::exists(recordPath), exists);
    if (exists)
        QCOMPARE(readFile(recordPath), content);
}

void TestAccountFiles::removesTheAccountFolder()
{
    QTemporaryDir dir;
    const QString files = dir.path() + QStringLiteral("/WeChat Files");
    QVERIFY(writeFile(files + QStringLiteral("/wxid_a/config/AccInfo.dat"), "a"));
    QVERIFY(writeFile(files + QStringLiteral("/wxid_a/.hidden"), "h"));
    const QString readOnly = files + QStringLiteral("/wxid_a/FileStorage/locked.txt");
    QVERIFY(writeFile(readOnly, "r"));
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner));
    QVERIFY(writeFile(files + QStringLiteral("/wxid_b/config/AccInfo.dat"), "b"));

    QVERIFY(AccountFolder::remove(dir.path(), QStringLiteral("wxid_a")));
    QVERIFY(!QFileInfo::exists(files + QStringLiteral("/wxid_a")));
    QVERIFY(QFileInfo::exists(files + QStringLiteral("/wxid_b/config/AccInfo.dat")));

    // The last account goes, "WeChat Files" and the data folder stay even when empty.
    QVERIFY(AccountFolder::remove(dir.path(), QStringLiteral("wxid_b")));
    QVERIFY(QFileInfo(files).isDir());
}

void TestAccountFiles::neverFollowsLinksOut()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString precious = outside.path() + QStringLiteral("/precious.txt");
    QVERIFY(writeFile(precious, "keep"));
    const QString files = dir.path() + QStringLiteral("/WeChat Files");

    // An account folder that is itself a link: the link goes, the target stays.
    QVERIFY(QDir().mkpath(files));
    QVERIFY(QFile::link(outside.path(), files + QStringLiteral("/wxid_link")));
    QVERIFY(AccountFolder::remove(dir.path(), QStringLiteral("wxid_link")));
    QVERIFY(!QFileInfo(files + QStringLiteral("/wxid_link")).isSymLink());
    QCOMPARE(readFile(precious), QByteArray("keep"));

    // Links inside the account folder, to a folder and to a file outside, and a dangling one.
    const QString account = files + QStringLiteral("/wxid_a");
    QVERIFY(writeFile(account + QStringLiteral("/config/AccInfo.dat"), "a"));
    QVERIFY(QFile::link(outside.path(), account + QStringLiteral("/dirlink")));
    QVERIFY(QFile::link(precious, account + QStringLiteral("/config/filelink")));
    QVERIFY(QFile::link(outside.path() + QStringLiteral("/gone"),
                        account + QStringLiteral("/dangling")));
    QVERIFY(AccountFolder::remove(dir.path(), QStringLiteral("wxid_a")));
    QVERIFY(!QFileInfo::exists(account));
    QVERIFY(!QFileInfo(account + QStringLiteral("/dangling")).isSymLink());
    QCOMPARE(readFile(precious), QByteArray("keep"));
    QCOMPARE(QDir(outside.path()).entryList(QDir::Files), QStringList{"precious.txt"});
}

void TestAccountFiles::refusesUnsafeTargets_data()
{
    QTest::addColumn<bool>("emptyFolder");
    QTest::addColumn<QString>("id");

    QTest::newRow("empty data folder") << true << QStringLiteral("wxid_a");
    QTest::newRow("empty id") << false << QString();
    QTest::newRow("dot") << false << QStringLiteral(".");
    QTest::newRow("dot dot") << false << QStringLiteral("..");
    QTest::newRow("nested") << false << QStringLiteral("wxid_a/config");
    QTest::newRow("climbing") << false << QStringLiteral("../victim");
    QTest::newRow("backslash") << false << QStringLiteral("..\\victim");
}

void TestAccountFiles::refusesUnsafeTargets()
{
    QFETCH(bool, emptyFolder);
    QFETCH(QString, id);
    QTemporaryDir dir;
    const QString files = dir.path() + QStringLiteral("/WeChat Files");
    QVERIFY(writeFile(files + QStringLiteral("/wxid_a/config/AccInfo.dat"), "a"));
    QVERIFY(writeFile(dir.path() + QStringLiteral("/victim/file"), "v"));

    QVERIFY(!AccountFolder::remove(emptyFolder ? QString() : dir.path(), id));
    QVERIFY(QFileInfo::exists(files + QStringLiteral("/wxid_a/config/AccInfo.dat")));
    QVERIFY(QFileInfo::exists(dir.path() + QStringLiteral("/victim/file")));
}

POLYVANE_TEST_MAIN_CORE(TestAccountFiles)
#include "tst_accountfiles.moc"
