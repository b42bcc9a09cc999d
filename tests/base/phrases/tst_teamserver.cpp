// The team library on a real WebDAV server (Apache httpd with mod_dav on 127.0.0.1): reading
// with and without a login, over TLS, what each failure says, the offline copy, publishing
// with and without the right to, two editors at once, attachments, polling and back-off.

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <bg/bridge.h>

#include "apachedav.h"
#include "base/phrases/phraseexchange.h"
#include "base/phrases/teamconflict.h"
#include "base/phrases/teamlibrary.h"
#include "base/phrases/teamserverclient.h"
#include "base/phrases/teamservercache.h"
#include "base/phrases/teamserverlibrary.h"
#include "base/phrases/teamsource.h"
#include "localhttpserver.h"
#include "testcert.h"
#include "testenv.h"

using Client = TeamServerClient;
using Reply = LocalHttpServer::Reply;
using Request = LocalHttpServer::Request;

namespace {

constexpr int WaitMs = 20000;
const QString Alice = QStringLiteral("alice");
const QString AlicePassword = QStringLiteral("alice-Secret-93");
const QString Bob = QStringLiteral("bob");
const QString BobPassword = QStringLiteral("bob-Secret-17");

PhraseBook bookOf(const QString& category, const QStringList& titles)
{
    PhraseBook book;
    PhraseBookCategory c{category, {}};
    for (const QString& title : titles)
        c.phrases.append({title, title + QStringLiteral("的内容")});
    book.categories.append(c);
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

QString titles(const PhraseBook& book)
{
    QStringList out;
    for (const PhraseBookCategory& category : book.categories) {
        QStringList phrases;
        for (const PhraseBookEntry& entry : category.phrases)
            phrases << entry.title;
        out << category.title + QLatin1Char('[') + phrases.join(QLatin1Char(',')) +
                   QLatin1Char(']');
    }
    return out.join(QLatin1Char(' '));
}

// Waits until the running look (or publish) is over.
bool settled(const TeamServerLibrary& library)
{
    return QTest::qWaitFor([&] { return !library.isLooking() && !library.isPublishing(); }, WaitMs);
}

int countIn(const QStringList& log, const QString& text)
{
    int n = 0;
    for (const QString& line : log)
        n += line.contains(text) ? 1 : 0;
    return n;
}

void trust(const QString& caFile)
{
    TestEnv::instance()->writeConfig(
        caFile.isEmpty() ? QString() : QStringLiteral("[net]\nca_file=%1\n").arg(caFile));
}

} // namespace

Q_DECLARE_METATYPE(Client::Fault)

class TestTeamServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void addresses_data();
    void addresses();
    void loginIsKeptProtected();
    void conflictShowsWhatChangedAndMerges();

    void readsAndFollows_data();
    void readsAndFollows();
    void failuresAreNamedAndKeepTheGoodCopy_data();
    void failuresAreNamedAndKeepTheGoodCopy();
    void offlineCopyAtStart();
    void slowOrGarbledServers();
    void pollsWithBackOffAndOnComingToFront();

    void publishes_data();
    void publishes();
    void readOnlyShareRefusesWrites();
    void twoEditorsAtOnce();
    void attachmentsArePutFirst();
    void teamLibrarySwitchesBetweenFileAndServer();

private:
    QTemporaryDir m_work;
    TestCert::Files m_cert;
    TestCert::Files m_otherCert;
    std::unique_ptr<ApacheDav> m_apache;
    std::unique_ptr<ApacheDav> m_tlsApache;
    int m_caches = 0;

    QString cacheFolder() { return m_work.filePath(QStringLiteral("cache-%1").arg(++m_caches)); }
};

void TestTeamServer::initTestCase()
{
    QVERIFY2(ApacheDav::missing().isEmpty(), qPrintable(ApacheDav::missing()));
    QVERIFY(m_work.isValid());
    m_cert = TestCert::create(m_work.path(), QStringLiteral("dav"));
    m_otherCert = TestCert::create(m_work.path(), QStringLiteral("other"));
    QVERIFY(m_cert.isValid() && m_otherCert.isValid());
    m_apache = std::make_unique<ApacheDav>();
    m_apache->addUser(Alice, AlicePassword);
    m_apache->addUser(Bob, BobPassword);
    QVERIFY2(m_apache->start(), qPrintable(m_apache->errorLog()));
    m_tlsApache = std::make_unique<ApacheDav>();
    m_tlsApache->addUser(Alice, AlicePassword);
    QVERIFY2(m_tlsApache->start(m_cert.certificate, m_cert.privateKey),
             qPrintable(m_tlsApache->errorLog()));
}

void TestTeamServer::init()
{
    trust(m_cert.caCertificate);
    if (!m_apache->isRunning())
        QVERIFY(m_apache->start());
}

void TestTeamServer::cleanupTestCase()
{
    m_tlsApache.reset();
    m_apache.reset();
    // Nothing of the logins reached the log.
    QFile log(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("polyvane.log")));
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        QVERIFY(!text.contains(AlicePassword.toUtf8()));
        QVERIFY(!text.contains(BobPassword.toUtf8()));
    }
}

void TestTeamServer::addresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("taken");
    QTest::newRow("https") << "https://cloud.example.com/remote.php/dav/files/a/团队.json" << true;
    QTest::newRow("https with port and query") << "https://nas.example.com:5006/t.csv?x=1" << true;
    QTest::newRow("http to this machine") << "http://127.0.0.1:8080/team.json" << true;
    QTest::newRow("http to localhost") << "http://localhost/team.json" << true;
    QTest::newRow("http to ::1") << "http://[::1]:81/team.json" << true;
    QTest::newRow("http elsewhere") << "http://nas.example.com/team.json" << false;
    QTest::newRow("http to a name that starts like loopback")
        << "http://127.0.0.1.evil.com/t.json" << false;
    QTest::newRow("http to a private address") << "http://192.168.1.5/team.json" << false;
    QTest::newRow("ftp") << "ftp://nas.example.com/team.json" << false;
    QTest::newRow("file") << "file:///tmp/team.json" << false;
    QTest::newRow("login inside") << "https://alice:pw@cloud.example.com/t.json" << false;
    QTest::newRow("a folder") << "https://cloud.example.com/remote.php/dav/files/a/" << false;
    QTest::newRow("no host") << "https:///team.json" << false;
    QTest::newRow("empty") << "" << false;
}

void TestTeamServer::addresses()
{
    QFETCH(QString, url);
    QFETCH(bool, taken);
    QCOMPARE(TeamSource::checkUrl(url).isEmpty(), taken);
    if (!taken && !url.isEmpty()) {
        // A refused address sends nothing.
        Client client(TeamSource::server(url), 1024, nullptr);
        QCOMPARE(client.fetch({}).fault, Client::BadAddress);
    }
}

// The login is saved protected for this user: neither the store nor its file holds it.
void TestTeamServer::loginIsKeptProtected()
{
    const TeamSource source = TeamSource::server(QStringLiteral("https://cloud.example.com/t.json"),
                                                 Alice, AlicePassword);
    QString error;
    QVERIFY2(source.save(&error), qPrintable(error));
    QCOMPARE(TeamSource::load(), source);

    std::string stored;
    QVERIFY(bg::CD->store->read("teamPhrasesLogin", &stored));
    QVERIFY(!QByteArray::fromStdString(stored).contains(AlicePassword.toUtf8()));
    QVERIFY(!QByteArray::fromStdString(stored).contains(Alice.toUtf8()));
    QVERIFY(!QByteArray::fromBase64(QByteArray::fromStdString(stored))
                 .contains(AlicePassword.toUtf8()));
    for (const QString& name : QDir(TestEnv::instance()->home()).entryList(QDir::Files)) {
        QFile file(QDir(TestEnv::instance()->home()).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(AlicePassword.toUtf8()), qPrintable(name));
    }

    // A file source drops the login; None forgets everything.
    QVERIFY(TeamSource::file(QStringLiteral("/share/team.json")).save());
    QCOMPARE(TeamSource::load(), TeamSource::file(QStringLiteral("/share/team.json")));
    QVERIFY(!bg::CD->store->read("teamPhrasesLogin", &stored));
    QVERIFY(TeamSource().save());
    QVERIFY(TeamSource::load().isEmpty());
}

void TestTeamServer::conflictShowsWhatChangedAndMerges()
{
    TeamConflict conflict;
    conflict.base = bookOf(QStringLiteral("售后"), {"a", "b", "c"});
    // The colleague changed b, removed c, added d and a category.
    conflict.theirs = conflict.base;
    conflict.theirs.categories[0].phrases[1].content = QStringLiteral("新的内容");
    conflict.theirs.categories[0].phrases.removeLast();
    conflict.theirs.categories[0].phrases.append({QStringLiteral("d"), QStringLiteral("d的内容")});
    conflict.theirs.categories.append(bookOf(QStringLiteral("活动"), {"x"}).categories.first());
    // One's own edit added e, removed a, and a category of one's own.
    conflict.mine = conflict.base;
    conflict.mine.categories[0].phrases.removeFirst();
    conflict.mine.categories[0].phrases.append({QStringLiteral("e"), QStringLiteral("e的内容")});
    conflict.mine.categories.append(bookOf(QStringLiteral("新人"), {"y"}).categories.first());

    const QStringList changes = conflict.changes();
    QCOMPARE(changes, QStringList({QStringLiteral("「售后」中修改了话术「b」"),
                                   QStringLiteral("「售后」中新增话术「d」"),
                                   QStringLiteral("「售后」中删除了话术「c」"),
                                   QStringLiteral("新增分类「活动」（1 条话术）")}));
    QCOMPARE(conflict.changes(2).size(), 3);
    QCOMPARE(conflict.changes(2).last(), QStringLiteral("……另有 2 处变化"));

    // Only what one added goes in: the colleague's removal of c stays, a is kept as they have it.
    const PhraseImportPlan plan = conflict.mergePlan();
    QCOMPARE(titles(plan.result), QStringLiteral("售后[a,b,d,e] 活动[x] 新人[y]"));
    QCOMPARE(plan.result.categories[0].phrases[1].content, QStringLiteral("新的内容"));
    QCOMPARE(plan.phrasesAdded, 2);

    TeamConflict removed = conflict;
    removed.theirsExists = false;
    removed.theirs = PhraseBook();
    QCOMPARE(removed.changes(), QStringList{QStringLiteral("同事删除了团队话术文件")});
    QCOMPARE(titles(removed.mergePlan().result), QStringLiteral("售后[e] 新人[y]"));
}

void TestTeamServer::readsAndFollows_data()
{
    QTest::addColumn<QString>("share");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("anonymous") << "open" << false << QString() << QString();
    QTest::newRow("basic") << "team" << false << Alice << AlicePassword;
    QTest::newRow("digest") << "digest" << false << Bob << BobPassword;
    QTest::newRow("basic over tls") << "team" << true << Alice << AlicePassword;
}

// The library arrives, follows a change, and an unchanged library costs a 304.
void TestTeamServer::readsAndFollows()
{
    QFETCH(QString, share);
    QFETCH(bool, tls);
    QFETCH(QString, user);
    QFETCH(QString, password);
    ApacheDav& apache = tls ? *m_tlsApache : *m_apache;
    const QString file =
        QStringLiteral("follow-%1.json").arg(QTest::currentDataTag()).replace(' ', '-');
    QVERIFY(apache.put(share, file, json(bookOf(QStringLiteral("团队"), {"a"}))));

    TeamServerLibrary library(nullptr, cacheFolder());
    library.setPollSeconds(3600);
    library.setSource(TeamSource::server(apache.url(share, file), user, password));
    QVERIFY(settled(library));
    QCOMPARE(library.error(), QString());
    QCOMPARE(titles(library.book()), QStringLiteral("团队[a]"));
    QVERIFY(library.lastUpdated().isValid());
    QVERIFY(library.statusText().contains(QStringLiteral("上次更新")));
    QVERIFY(!library.statusText().contains(password.isEmpty() ? QStringLiteral("\x01") : password));

    QTest::qWait(1100); // a new second: Apache's tag of the next version differs for sure
    QVERIFY(apache.put(share, file, json(bookOf(QStringLiteral("团队"), {"a", "b"}))));
    library.refresh();
    QVERIFY(settled(library));
    QCOMPARE(titles(library.book()), QStringLiteral("团队[a,b]"));

    library.refresh();
    QVERIFY(settled(library));
    QCOMPARE(library.error(), QString());
    QTRY_COMPARE(
        countIn(apache.accessLog(), QStringLiteral("GET /%1/%2 HTTP/1.1 304").arg(share, file)), 1);
}

void TestTeamServer::failuresAreNamedAndKeepTheGoodCopy_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<Client::Fault>("fault");
    QTest::addColumn<QString>("says");
    QTest::newRow("wrong password") << "401" << Client::Unauthorized << "401";
    QTest::newRow("no right to read") << "403" << Client::Forbidden << "403";
    QTest::newRow("file gone") << "404" << Client::NotFound << "404";
    QTest::newRow("untrusted certificate") << "tls" << Client::Tls << "TLS";
    QTest::newRow("server stopped") << "stopped" << Client::Offline << "连不上";
    QTest::newRow("broken file") << "broken" << Client::Broken << "损坏";
    QTest::newRow("too large") << "large" << Client::TooLarge << "太大";
}

// Each failure is named in the tooltip; the copy in hand stays, here and in the data folder.
void TestTeamServer::failuresAreNamedAndKeepTheGoodCopy()
{
    QFETCH(QString, what);
    QFETCH(Client::Fault, fault);
    QFETCH(QString, says);
    const bool tls = what == QLatin1String("tls");
    ApacheDav& apache = tls ? *m_tlsApache : *m_apache;
    const QString share =
        what == QLatin1String("401") ? QStringLiteral("team") : QStringLiteral("ro");
    const QString file = QStringLiteral("faults-%1.json").arg(what);
    const PhraseBook good = bookOf(QStringLiteral("团队"), {"good"});
    QVERIFY(apache.put(share, file, json(good)));

    const QString cache = cacheFolder();
    TeamServerLibrary library(nullptr, cache);
    library.setPollSeconds(3600);
    library.setSource(TeamSource::server(apache.url(share, file), Alice, AlicePassword));
    QVERIFY(settled(library));
    QCOMPARE(library.book(), good);
    const QDateTime updated = library.lastUpdated();

    QTest::qWait(1100);
    TeamSource changed = library.source();
    if (what == QLatin1String("401")) {
        changed.password = QStringLiteral("wrong");
    } else if (what == QLatin1String("403")) {
        changed.location = apache.url(QStringLiteral("closed"), file);
    } else if (what == QLatin1String("404")) {
        QVERIFY(QFile::remove(QDir(apache.folder(share)).filePath(file)));
    } else if (what == QLatin1String("tls")) {
        trust(m_otherCert.caCertificate);
        // A new connection: the one in hand was verified under the old trust.
        changed.user = Bob;
    } else if (what == QLatin1String("stopped")) {
        apache.stop();
    } else if (what == QLatin1String("broken")) {
        QVERIFY(apache.put(share, file, "{\"version\":1,\"categories\":[{\"title\":"));
    } else if (what == QLatin1String("large")) {
        library.setMaxBytes(json(good).size() + 10);
        changed.user = Bob; // a new session takes the new limit
        QVERIFY(
            apache.put(share, file, json(bookOf(QStringLiteral("团队"), {"a", "b", "c", "d"}))));
    }
    if (changed != library.source()) {
        // A new source starts from the offline copy of its address; keep the same address
        // where only the login changed, so the copy in hand is the one shown.
        library.setSource(changed);
    } else {
        library.refresh();
    }
    QVERIFY(settled(library));
    QCOMPARE(library.fault(), fault);
    QVERIFY2(library.error().contains(says), qPrintable(library.error()));
    QVERIFY(library.statusText().contains(QStringLiteral("上次更新失败")));
    if (changed.location == TeamSource::server(apache.url(share, file)).location) {
        QCOMPARE(library.book(), good);
        QCOMPARE(library.lastUpdated(), updated);
        TeamServerCache::Entry entry;
        QVERIFY(TeamServerCache(cache).load(changed.location, &entry));
        QCOMPARE(parsed(entry.bytes), good);
    }

    // Asked again, a broken version stays refused without being downloaded as new.
    if (what == QLatin1String("broken")) {
        library.refresh();
        QVERIFY(settled(library));
        QCOMPARE(library.fault(), Client::Broken);
        QCOMPARE(library.book(), good);
    }
}

void TestTeamServer::offlineCopyAtStart()
{
    const QString file = QStringLiteral("offline.json");
    const PhraseBook good = bookOf(QStringLiteral("团队"), {"kept"});
    QVERIFY(m_apache->put(QStringLiteral("team"), file, json(good)));
    const QString cache = cacheFolder();
    const TeamSource source =
        TeamSource::server(m_apache->url(QStringLiteral("team"), file), Alice, AlicePassword);
    QDateTime updated;
    {
        TeamServerLibrary library(nullptr, cache);
        library.setSource(source);
        QVERIFY(settled(library));
        QCOMPARE(library.book(), good);
        updated = library.lastUpdated();
    }
    m_apache->stop();

    TeamServerLibrary library(nullptr, cache);
    QSignalSpy changed(&library, &TeamServerLibrary::changed);
    library.setSource(source);
    // The copy comes before the server has answered.
    QTRY_VERIFY_WITH_TIMEOUT(library.hasBook(), WaitMs);
    QCOMPARE(library.book(), good);
    QVERIFY(settled(library));
    QCOMPARE(library.fault(), Client::Offline);
    QCOMPARE(library.book(), good);
    QCOMPARE(library.lastUpdated().toMSecsSinceEpoch(), updated.toMSecsSinceEpoch());

    // Back online, and a change made meanwhile arrives; another address never sees this copy.
    QVERIFY(m_apache->start());
    QVERIFY(m_apache->put(QStringLiteral("team"), file,
                          json(bookOf(QStringLiteral("团队"), {"kept", "new"}))));
    library.refresh();
    QVERIFY(settled(library));
    QCOMPARE(titles(library.book()), QStringLiteral("团队[kept,new]"));
    TeamServerCache::Entry entry;
    QVERIFY(!TeamServerCache(cache).load(source.location + QStringLiteral("x"), &entry));

    // Stopping the team library forgets the copy.
    library.setSource(TeamSource());
    QVERIFY(!TeamServerCache(cache).load(source.location, &entry));
}

// A server that answers slowly still serves; one that never answers does not hold the
// window's thread or the library's end; garbage is named, not shown.
void TestTeamServer::slowOrGarbledServers()
{
    const PhraseBook good = bookOf(QStringLiteral("团队"), {"slow"});
    QByteArray mode = "slow";
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setHandler([&](const Request& request) {
        if (request.method != "GET")
            return Reply::make(405, "no");
        Reply reply = Reply::make(200, json(good), "application/json");
        if (mode == "slow") {
            reply.delayMs = 1500;
        } else if (mode == "silent") {
            reply.noAnswer = true;
        } else if (mode == "cut") {
            reply.closeAfterBytes = 10;
        } else if (mode == "html") {
            reply = Reply::make(200, "<html><body>Login</body></html>", "text/html");
        }
        return reply;
    });
    const TeamSource source = TeamSource::server(server.baseUrl() + QStringLiteral("/team.json"));
    auto library = std::make_unique<TeamServerLibrary>(nullptr, cacheFolder());
    library->setSource(source);
    QVERIFY(settled(*library));
    QCOMPARE(library->book(), good);

    mode = "cut";
    library->refresh();
    QVERIFY(settled(*library));
    QCOMPARE(library->fault(), Client::Garbled);
    mode = "html";
    library->refresh();
    QVERIFY(settled(*library));
    QCOMPARE(library->fault(), Client::Broken);
    QCOMPARE(library->book(), good);

    // The window's thread goes on while the server keeps silent, and the library's end does
    // not wait for the server's time-out.
    mode = "silent";
    const int before = server.requestCount();
    library->refresh();
    QTRY_COMPARE(server.requestCount(), before + 1);
    QTest::qWait(300);
    QVERIFY(library->isLooking());
    QElapsedTimer timer;
    timer.start();
    library.reset();
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));

    // Not HTTP at all.
    QTcpServer garbage;
    QVERIFY(garbage.listen(QHostAddress::LocalHost, 0));
    connect(&garbage, &QTcpServer::newConnection, &garbage, [&garbage] {
        QTcpSocket* socket = garbage.nextPendingConnection();
        socket->write("\x16\x03 not http at all \r\n\r\n garbage garbage\r\n");
        socket->flush();
        socket->disconnectFromHost();
    });
    TeamServerLibrary other(nullptr, cacheFolder());
    other.setSource(TeamSource::server(
        QStringLiteral("http://127.0.0.1:%1/team.json").arg(garbage.serverPort())));
    QVERIFY(settled(other));
    QCOMPARE(other.fault(), Client::Garbled);
    QVERIFY(!other.hasBook());
}

void TestTeamServer::pollsWithBackOffAndOnComingToFront()
{
    QByteArray etag = "\"v1\"";
    int status = 200;
    LocalHttpServer server;
    QVERIFY(server.start());
    const QByteArray body = json(bookOf(QStringLiteral("团队"), {"p"}));
    server.setHandler([&](const Request& request) {
        if (request.method != "GET")
            return Reply::make(405, "no");
        if (status != 200)
            return Reply::make(status, "down");
        if (request.header("If-None-Match") == etag) {
            Reply reply = Reply::make(304, QByteArray());
            reply.addHeader("ETag", etag);
            return reply;
        }
        Reply reply = Reply::make(200, body, "application/json");
        reply.addHeader("ETag", etag);
        return reply;
    });

    TeamServerLibrary library(nullptr, cacheFolder());
    library.setPollSeconds(1);
    library.setSource(TeamSource::server(server.baseUrl() + QStringLiteral("/t.json")));
    QVERIFY(settled(library));
    QVERIFY(library.hasBook());
    // Polls go on by themselves, each asking whether the tag in hand is still current.
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 3, 8000);
    const Request poll = server.lastRequest();
    QCOMPARE(poll.header("If-None-Match"), etag);

    // Failures wait longer each time, within the limit.
    status = 503;
    QVector<int> waits;
    for (int i = 0; i < 4; ++i) {
        library.refresh();
        QVERIFY(settled(library));
        QCOMPARE(library.fault(), Client::ServerFailed);
        waits << library.msUntilNextLook();
    }
    for (int i = 1; i < waits.size(); ++i)
        QVERIFY2(waits.at(i) > waits.at(i - 1),
                 qPrintable(QStringLiteral("%1 then %2").arg(waits.at(i - 1)).arg(waits.at(i))));
    QVERIFY(waits.last() <= TeamServerLibrary::MaxBackoffSeconds * 1100);
    QVERIFY(library.hasBook());

    // Coming to the front asks at once when the last look is old enough, not otherwise.
    status = 200;
    library.setPollSeconds(3600);
    library.refresh();
    QVERIFY(settled(library));
    const int before = server.requestCount();
    library.setAwayMs(60000);
    library.applicationStateChanged(Qt::ApplicationActive);
    QTest::qWait(200);
    QCOMPARE(server.requestCount(), before);
    library.setAwayMs(0);
    QTest::qWait(5);
    library.applicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(server.requestCount(), before + 1);
    QVERIFY(settled(library));
    QCOMPARE(library.fault(), Client::NoFault);
}

void TestTeamServer::publishes_data()
{
    QTest::addColumn<QString>("share");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("exists");
    QTest::newRow("anonymous") << "open" << false << true;
    QTest::newRow("basic") << "team" << false << true;
    QTest::newRow("digest") << "digest" << false << true;
    QTest::newRow("tls") << "team" << true << true;
    QTest::newRow("first library") << "team" << false << false;
}

void TestTeamServer::publishes()
{
    QFETCH(QString, share);
    QFETCH(bool, tls);
    QFETCH(bool, exists);
    ApacheDav& apache = tls ? *m_tlsApache : *m_apache;
    const QString file = QStringLiteral("publish-%1.json")
                             .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    if (exists)
        QVERIFY(apache.put(share, file, json(bookOf(QStringLiteral("团队"), {"a"}))));
    const QString user = share == QLatin1String("digest") ? Bob : Alice;
    const QString password = share == QLatin1String("digest") ? BobPassword : AlicePassword;

    TeamServerLibrary library(nullptr, cacheFolder());
    library.setPollSeconds(3600);
    library.setSource(TeamSource::server(apache.url(share, file), user, password));
    QVERIFY(settled(library));
    QCOMPARE(library.access(), Client::Writable);
    QVERIFY(library.canEdit());
    QCOMPARE(library.fault(), exists ? Client::NoFault : Client::NotFound);

    QSignalSpy finished(&library, &TeamServerLibrary::publishFinished);
    const PhraseBook edited = bookOf(QStringLiteral("团队"), {"a", "新的"});
    QVERIFY(library.publish(edited));
    QCOMPARE(library.book(), edited); // shown at once
    QVERIFY(!library.canEdit());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WaitMs);
    QVERIFY2(finished.first().at(0).toBool(), qPrintable(finished.first().at(1).toString()));
    QCOMPARE(parsed(apache.read(share, file)), edited);
    QCOMPARE(library.fault(), Client::NoFault);

    // A second edit right away builds on the first (its tag may still be a weak one).
    const PhraseBook again = bookOf(QStringLiteral("团队"), {"a", "新的", "再来"});
    QVERIFY(library.publish(again));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, WaitMs);
    QVERIFY2(finished.last().at(0).toBool(), qPrintable(finished.last().at(1).toString()));
    QCOMPARE(parsed(apache.read(share, file)), again);

    // A reader elsewhere gets it.
    TeamServerLibrary reader(nullptr, cacheFolder());
    reader.setSource(TeamSource::server(apache.url(share, file), user, password));
    QVERIFY(settled(reader));
    QCOMPARE(reader.book(), again);
}

// A share that only lets read: known before any edit, and a write is refused all the same.
void TestTeamServer::readOnlyShareRefusesWrites()
{
    const QString file = QStringLiteral("readonly.json");
    const PhraseBook good = bookOf(QStringLiteral("团队"), {"ro"});
    QVERIFY(m_apache->put(QStringLiteral("ro"), file, json(good)));
    const QString url = m_apache->url(QStringLiteral("ro"), file);

    TeamServerLibrary library(nullptr, cacheFolder());
    library.setPollSeconds(3600);
    library.setSource(TeamSource::server(url));
    QVERIFY(settled(library));
    QCOMPARE(library.book(), good);
    QCOMPARE(library.access(), Client::ReadOnly);
    QVERIFY(!library.canEdit());
    QVERIFY(!library.publish(bookOf(QStringLiteral("团队"), {"x"})));
    QVERIFY(library.statusText().contains(QStringLiteral("只读")));

    // The server is the judge: a write that gets through to it is refused with 403.
    Client client(TeamSource::server(url), 1 << 20, nullptr);
    const Client::Fetched fetched = client.fetch({});
    const Client::Published published = client.publish(json(bookOf(QStringLiteral("团队"), {"x"})),
                                                       fetched.version, fetched.bytes, true);
    QCOMPARE(published.outcome, Client::Published::Failed);
    QCOMPARE(published.fault, Client::Forbidden);
    QCOMPARE(parsed(m_apache->read(QStringLiteral("ro"), file)), good);
}

// Two editors publish from the same version at the same moment: exactly one is written, the
// other is told, sees the winner's change and merges it; nothing of either is lost.
void TestTeamServer::twoEditorsAtOnce()
{
    const QString file = QStringLiteral("together.json");
    // Large enough (some megabytes) that the two uploads overlap on the server: without the
    // lock Apache lets both through, each having found the version it expected.
    PhraseBook start;
    start.categories.append({QStringLiteral("团队"), {}});
    for (int i = 0; i < 1200; ++i)
        start.categories[0].phrases.append(
            {QStringLiteral("话术%1").arg(i), QString(1000, QChar(0x8bdd + i % 7))});
    QVERIFY(m_apache->put(QStringLiteral("team"), file, json(start)));
    const QString url = m_apache->url(QStringLiteral("team"), file);

    for (int round = 0; round < 2; ++round) {
        // The first round starts from a tag Apache still calls weak (the file is from this
        // second), the second from a strong one.
        if (round > 0)
            QTest::qWait(1100);
        TeamServerLibrary alice(nullptr, cacheFolder());
        TeamServerLibrary bob(nullptr, cacheFolder());
        for (TeamServerLibrary* library : {&alice, &bob}) {
            library->setPollSeconds(3600);
            library->setSource(TeamSource::server(url, library == &alice ? Alice : Bob,
                                                  library == &alice ? AlicePassword : BobPassword));
        }
        QVERIFY(settled(alice) && settled(bob));
        QCOMPARE(alice.book(), bob.book());
        const PhraseBook base = alice.book();

        PhraseBook byAlice = base;
        byAlice.categories[0].phrases.append(
            {QStringLiteral("alice%1").arg(round), QStringLiteral("A")});
        PhraseBook byBob = base;
        byBob.categories.append(bookOf(QStringLiteral("bob%1").arg(round), {"b"}).categories[0]);

        QSignalSpy aliceDone(&alice, &TeamServerLibrary::publishFinished);
        QSignalSpy bobDone(&bob, &TeamServerLibrary::publishFinished);
        QSignalSpy aliceConflict(&alice, &TeamServerLibrary::conflicted);
        QSignalSpy bobConflict(&bob, &TeamServerLibrary::conflicted);
        QVERIFY(alice.publish(byAlice));
        QVERIFY(bob.publish(byBob));
        QTRY_COMPARE_WITH_TIMEOUT(aliceDone.count() + aliceConflict.count(), 1, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(bobDone.count() + bobConflict.count(), 1, WaitMs);
        QCOMPARE(aliceConflict.count() + bobConflict.count(), 1);
        for (QSignalSpy* done : {&aliceDone, &bobDone}) {
            if (done->count())
                QVERIFY2(done->first().at(0).toBool(), qPrintable(done->first().at(1).toString()));
        }
        const bool aliceWon = aliceDone.count() == 1;
        TeamServerLibrary& loser = aliceWon ? bob : alice;
        QSignalSpy& loserConflict = aliceWon ? bobConflict : aliceConflict;
        QSignalSpy& loserDone = aliceWon ? bobDone : aliceDone;
        const PhraseBook winnerBook = aliceWon ? byAlice : byBob;
        QCOMPARE(parsed(m_apache->read(QStringLiteral("team"), file)), winnerBook);

        const TeamConflict conflict = loserConflict.first().at(0).value<TeamConflict>();
        QCOMPARE(conflict.theirs, winnerBook);
        QCOMPARE(conflict.base, base);
        QCOMPARE(loser.book(), winnerBook); // the colleague's library is shown meanwhile
        QCOMPARE(conflict.changes().size(), 1);

        const PhraseBook merged = conflict.mergePlan().result;
        QVERIFY(loser.publishMerge(conflict, merged));
        QTRY_COMPARE_WITH_TIMEOUT(loserDone.count(), 1, WaitMs);
        QVERIFY2(loserDone.first().at(0).toBool(), qPrintable(loserDone.first().at(1).toString()));
        const PhraseBook final = parsed(m_apache->read(QStringLiteral("team"), file));
        QCOMPARE(final, merged);
        QVERIFY(titles(final).contains(QStringLiteral("alice%1").arg(round)));
        QVERIFY(titles(final).contains(QStringLiteral("bob%1").arg(round)));
    }
}

void TestTeamServer::attachmentsArePutFirst()
{
    const QString file = QStringLiteral("with-media.json");
    QVERIFY(
        m_apache->put(QStringLiteral("team"), file, json(bookOf(QStringLiteral("团队"), {"m"}))));
    QVector<Client::Attachment> attachments;
    for (const QByteArray& content : {QByteArray("picture one"), QByteArray("picture two")}) {
        const QString name = QString::fromLatin1(
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        const QString path = m_work.filePath(name);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        attachments.append({name, path});
    }
    // One of them is there already (a colleague's library names it too).
    QVERIFY(m_apache->put(QStringLiteral("team"), QStringLiteral("media/") + attachments[1].name,
                          "picture two"));

    Client client(
        TeamSource::server(m_apache->url(QStringLiteral("team"), file), Alice, AlicePassword),
        1 << 20, nullptr);
    const Client::Fetched fetched = client.fetch({});
    QCOMPARE(fetched.fault, Client::NoFault);
    const QByteArray next = json(bookOf(QStringLiteral("团队"), {"m", "有图"}));
    const Client::Published published =
        client.publish(next, fetched.version, fetched.bytes, true, attachments);
    QCOMPARE(published.outcome, Client::Published::Done);
    QCOMPARE(m_apache->read(QStringLiteral("team"), QStringLiteral("media/") + attachments[0].name),
             QByteArray("picture one"));
    QCOMPARE(m_apache->read(QStringLiteral("team"), file), next);

    // In the server's order: the missing picture, then the library; the present one not again.
    const QStringList log = m_apache->accessLog();
    int media = -1;
    int library = -1;
    for (int i = 0; i < log.size(); ++i) {
        if (log.at(i).startsWith(QStringLiteral("PUT /team/media/") + attachments[0].name))
            media = i;
        if (log.at(i).startsWith(QStringLiteral("PUT /team/") + file))
            library = i;
    }
    QVERIFY(media >= 0 && library > media);
    QCOMPARE(countIn(log, QStringLiteral("PUT /team/media/") + attachments[1].name), 0);
}

// The section's library object follows either kind of source and hands on what it has.
void TestTeamServer::teamLibrarySwitchesBetweenFileAndServer()
{
    const PhraseBook onServer = bookOf(QStringLiteral("服务器"), {"s"});
    const PhraseBook inFile = bookOf(QStringLiteral("文件"), {"f"});
    QVERIFY(m_apache->put(QStringLiteral("open"), QStringLiteral("switch.json"), json(onServer)));
    const QString path = m_work.filePath(QStringLiteral("switch.json"));
    QVERIFY(PhraseExchange::writeFile(inFile, path, nullptr));

    TeamLibrary team;
    team.setSource(
        TeamSource::server(m_apache->url(QStringLiteral("open"), QStringLiteral("switch.json"))));
    QVERIFY(team.isServer() && team.server());
    QTRY_COMPARE_WITH_TIMEOUT(team.book(), onServer, WaitMs);
    QVERIFY(team.statusText().contains(QStringLiteral("上次更新")));
    // Kept on the disk right after it was handed over.
    TeamServerCache::Entry saved;
    QTRY_VERIFY(TeamServerCache().load(team.source().location, &saved));

    team.setSource(TeamSource::file(path));
    QVERIFY(!team.isServer());
    QTRY_COMPARE_WITH_TIMEOUT(team.book(), inFile, WaitMs);
    QVERIFY(team.statusText().contains(QStringLiteral("switch.json")));
    // Leaving the server forgets its copy.
    QVERIFY(!TeamServerCache().load(
        m_apache->url(QStringLiteral("open"), QStringLiteral("switch.json")), &saved));

    team.setSource(TeamSource());
    QTRY_VERIFY(!team.hasBook());
}

POLYVANE_TEST_MAIN_CORE(TestTeamServer)
#include "tst_teamserver.moc"
