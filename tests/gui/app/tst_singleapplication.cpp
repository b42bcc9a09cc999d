#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gui/app/singleapplication.h"
#include "gui/app/singleapplication_p.h"
#include "testenv.h"

namespace {

constexpr int StartTimeoutMs = 20000;

const char InconsistentWarning[] =
    "SingleApplication: Shared memory block has been in an inconsistent state from more than "
    "5s. Assuming primary instance failure.";

// A user name no other test (or earlier run) has used, so every case gets blocks of its own.
QString freshUser(const char* label)
{
    return QStringLiteral("%1-%2-%3")
        .arg(QLatin1String(label))
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// One copy of the guard running as its own process, with its own data directory and a
// simulated desktop that reports the given user name.
class Probe
{
public:
    Probe(const QString& user, const QStringList& args, const QString& config = QString())
    {
        const QString simPath = m_home.filePath(QStringLiteral("sim.json"));
        QFile sim(simPath);
        if (sim.open(QIODevice::WriteOnly))
            sim.write("{\"userName\": \"" + user.toUtf8() + "\"}\n");
        sim.close();
        if (!config.isEmpty()) {
            QFile conf(m_home.filePath(QStringLiteral("polyvane.conf")));
            if (conf.open(QIODevice::WriteOnly))
                conf.write(config.toUtf8());
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("POLYVANE_HOME"), m_home.path());
        env.insert(QStringLiteral("POLYVANE_SIM"), simPath);
        env.insert(QStringLiteral("POLYVANE_DESKTOP"), QStringLiteral("sim"));
        // The probe shows no window. The offscreen platform leaves its screen objects behind
        // at exit (inside Qt), which LeakSanitizer would report as the probe's failure.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(GUARDPROBE_PATH), args);
    }

    ~Probe()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess& process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }

    QList<QByteArray> lines()
    {
        m_out += m_process.readAllStandardOutput();
        QList<QByteArray> all = m_out.split('\n');
        all.removeLast(); // an unfinished line, or the empty rest after the last break
        return all;
    }
    QByteArray errorOutput()
    {
        m_err += m_process.readAllStandardError();
        return m_err;
    }
    QList<QByteArray> events()
    {
        QList<QByteArray> found;
        for (const QByteArray& line : lines()) {
            if (line.startsWith("event "))
                found.append(line.mid(6));
        }
        return found;
    }
    bool waitForEvents(int count, int timeoutMs = StartTimeoutMs)
    {
        return QTest::qWaitFor([&]() { return events().size() >= count; }, timeoutMs);
    }

    // The first line starting with `prefix`, once it is there.
    QByteArray waitForLine(const QByteArray& prefix, int timeoutMs = StartTimeoutMs)
    {
        QByteArray found;
        (void)QTest::qWaitFor(
            [&]() {
                for (const QByteArray& line : lines()) {
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning && !m_process.bytesAvailable();
            },
            timeoutMs);
        return found;
    }

    // The status line as key=value pairs; empty when the probe printed none.
    QMap<QByteArray, QByteArray> status(int timeoutMs = StartTimeoutMs)
    {
        QMap<QByteArray, QByteArray> values;
        const QByteArray line = waitForLine("status ", timeoutMs);
        const QList<QByteArray> fields = line.mid(7).split(' ');
        for (const QByteArray& field : fields) {
            const int eq = field.indexOf('=');
            if (eq > 0)
                values.insert(field.left(eq), field.mid(eq + 1));
        }
        return values;
    }

    bool quit(int* exitCode)
    {
        m_process.write("quit\n");
        return finish(exitCode);
    }
    bool finish(int* exitCode)
    {
        // waitForFinished() is false for a process that has finished already.
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(StartTimeoutMs))
            return false;
        *exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        return true;
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// The name the guard uses for this user and these options, as the probe computes it.
QString probeName(const QString& user, int options)
{
    Probe probe(user,
                {QStringLiteral("--name"), QStringLiteral("--options"), QString::number(options)});
    return QString::fromLatin1(probe.waitForLine("name ").mid(5));
}

QByteArray streamed(const std::function<void(QDataStream&)>& write)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    write(stream);
    return bytes;
}

QByteArray initMessage(const QByteArray& name, quint8 type, quint32 instance,
                       quint16 checksumFlip = 0)
{
    QByteArray msg = streamed([&](QDataStream& s) { s << name << type << instance; });
    const quint16 checksum = qChecksum(msg.constData(), uint(msg.size())) ^ checksumFlip;
    return msg + streamed([&](QDataStream& s) { s << checksum; });
}

QByteArray header(quint64 length)
{
    return streamed([&](QDataStream& s) { s << length; });
}

QByteArray framed(const QByteArray& msg)
{
    return header(quint64(msg.size())) + msg;
}

void fillBlock(InstancesBlock* block, bool hasPrimary, quint32 count, qint64 pid, const char* user)
{
    std::memset(block, 0, sizeof *block);
    block->hasPrimary = hasPrimary ? 1 : 0;
    block->secondaryCount = count;
    block->primaryPid = pid;
    qstrncpy(block->primaryUserName, user, sizeof block->primaryUserName);
    block->checksum = qChecksum(reinterpret_cast<const char*>(block), 144);
}

InstancesBlock readBlock(QSharedMemory& memory)
{
    InstancesBlock block{};
    if (memory.lock()) {
        std::memcpy(&block, memory.constData(), sizeof block);
        memory.unlock();
    }
    return block;
}

enum HostileKind {
    Garbage,
    GarbageBody,
    ShortHeader,
    HeaderOnly,
    HugeLength,
    MaxLength,
    ZeroLength,
    NameLengthOverflow,
    NullName,
    WrongName,
    WrongChecksum,
    TrailingByteInside,
};

} // namespace

Q_DECLARE_METATYPE(HostileKind)

class TestSingleApplication : public QObject
{
    Q_OBJECT

private slots:
    void decodeInitMessage_data();
    void decodeInitMessage();
    void blockNameFollowsOptionsAndUser();

    void secondStartIsSecondary();
    void differentUsersGetTwoPrimaries();
    void foreignBlockIsHonoured();
    void killedPrimaryIsReplaced();
    void killedPrimaryWhosePidLivesOnIsReplaced();
    void simultaneousStartsMakeOnePrimary();
    void inconsistentBlockIsResetAfterFiveSeconds();

    void hostileClientIsDropped_data();
    void hostileClientIsDropped();
    void primaryServesValidInstancesAfterHostileOnes();

    void cleanupTestCase();

private:
    Probe* hostilePrimary();

    std::unique_ptr<Probe> m_hostilePrimary;
    QString m_hostileName;
};

void TestSingleApplication::decodeInitMessage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<uint>("type");
    QTest::addColumn<uint>("instance");

    const QByteArray valid = initMessage("abc", 2, 7);
    QTest::newRow("valid") << valid << true << QByteArray("abc") << 2u << 7u;
    QTest::newRow("empty name") << initMessage("", 1, 0) << true << QByteArray("") << 1u << 0u;
    QTest::newRow("null name") << streamed([](QDataStream& s) {
        s << QByteArray() << quint8(2) << quint32(3) << quint16(0);
    }) << true << QByteArray() << 2u
                               << 3u;
    QTest::newRow("empty") << QByteArray() << false << QByteArray() << 0u << 0u;
    QTest::newRow("one byte short")
        << valid.left(valid.size() - 1) << false << QByteArray() << 0u << 0u;
    QTest::newRow("one byte over") << valid + '\0' << false << QByteArray() << 0u << 0u;
    // A name length that no message can hold must be refused, not allocated.
    QTest::newRow("name length beyond the message")
        << streamed([](QDataStream& s) { s << quint32(0xFFFFFFF0u); }) + QByteArray(16, 'x')
        << false << QByteArray() << 0u << 0u;
    QTest::newRow("name length one too many") << streamed([](QDataStream& s) { s << quint32(4); }) +
                                                     QByteArray("abc") + QByteArray(7, '\0')
                                              << false << QByteArray() << 0u << 0u;
}

void TestSingleApplication::decodeInitMessage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);

    SingleApplicationPrivate::InitMessage msg;
    QCOMPARE(SingleApplicationPrivate::decodeInitMessage(bytes, &msg), ok);
    if (!ok)
        return;
    QFETCH(QByteArray, name);
    QFETCH(uint, type);
    QFETCH(uint, instance);
    QCOMPARE(msg.name, name);
    QCOMPARE(msg.name.isNull(), name.isNull());
    QCOMPARE(uint(msg.type), type);
    QCOMPARE(uint(msg.instanceId), instance);
    QCOMPARE(msg.checksum,
             quint16(quint8(bytes.at(bytes.size() - 2)) << 8 | quint8(bytes.at(bytes.size() - 1))));
}

void TestSingleApplication::blockNameFollowsOptionsAndUser()
{
    using SA = SingleApplication;
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    const auto name = [](int options, const char* user) {
        return SingleApplicationPrivate::computeBlockServerName(options, QString::fromUtf8(user));
    };

    // Worked by hand once, so that the inputs and their order are pinned down.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("SingleApplication");
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::applicationVersion().toUtf8());
    hash.addData(QCoreApplication::applicationFilePath().toLower().toUtf8());
    hash.addData("\xe5\xbc\xa0\xe4\xb8\x89");
    const QString expected = QString::fromLatin1(hash.result().toBase64()).replace('/', '_');
    QCOMPARE(name(SA::User, "\xe5\xbc\xa0\xe4\xb8\x89"), expected);

    QVERIFY(name(SA::User, "alice") != name(SA::User, "bob"));
    QCOMPARE(name(0, "alice"), name(0, "bob"));
    QCOMPARE(name(SA::User | SA::SecondaryNotification, "alice"), name(SA::User, "alice"));
    QVERIFY(name(SA::ExcludeAppVersion, "alice") != name(0, "alice"));
    QVERIFY(name(SA::ExcludeAppPath, "alice") != name(0, "alice"));
    for (int options : {0, 1, 8, 16, 25}) {
        const QString n = name(options, "alice");
        QCOMPARE(n.size(), 44);
        QVERIFY(!n.contains(QLatin1Char('/')));
    }
    QCoreApplication::setApplicationVersion(QString());
}

void TestSingleApplication::secondStartIsSecondary()
{
    const QString user = freshUser("same");
    Probe first(user, {});
    auto status = first.status();
    QCOMPARE(status.value("secondary"), QByteArray("0"));
    QCOMPARE(status.value("instance"), QByteArray("0"));
    QCOMPARE(status.value("secondaryCount"), QByteArray("0"));
    QCOMPARE(status.value("hasPrimary"), QByteArray("1"));
    QCOMPARE(status.value("primaryPid"), QByteArray::number(first.pid()));
    QCOMPARE(status.value("user"), user.toUtf8());

    for (int n = 1; n <= 2; ++n) {
        Probe next(user, {QStringLiteral("--exit")});
        status = next.status();
        QCOMPARE(status.value("secondary"), QByteArray("1"));
        QCOMPARE(status.value("instance"), QByteArray::number(n));
        QCOMPARE(status.value("secondaryCount"), QByteArray::number(n));
        QCOMPARE(status.value("primaryPid"), QByteArray::number(first.pid()));
        int code = -1;
        QVERIFY(next.finish(&code));
        QCOMPARE(code, 0);
        QCOMPARE(first.process().state(), QProcess::Running);
    }
    // The program's secondaries do not announce themselves.
    QVERIFY(first.events().isEmpty());

    // An orderly end clears the primary's fields, so the next start leads again.
    int code = -1;
    QVERIFY(first.quit(&code));
    QCOMPARE(code, 0);
    Probe after(user, {QStringLiteral("--exit")});
    status = after.status();
    QCOMPARE(status.value("secondary"), QByteArray("0"));
    QCOMPARE(status.value("instance"), QByteArray("0"));
    QCOMPARE(status.value("primaryPid"), QByteArray::number(after.pid()));
}

void TestSingleApplication::differentUsersGetTwoPrimaries()
{
    const QString alice = freshUser("alice");
    const QString bob = freshUser("bob");
    QVERIFY(probeName(alice, SingleApplication::User) != probeName(bob, SingleApplication::User));

    Probe first(alice, {});
    Probe second(bob, {});
    const auto a = first.status();
    const auto b = second.status();
    QCOMPARE(a.value("secondary"), QByteArray("0"));
    QCOMPARE(b.value("secondary"), QByteArray("0"));
    QCOMPARE(a.value("user"), alice.toUtf8());
    QCOMPARE(b.value("user"), bob.toUtf8());

    Probe third(alice, {QStringLiteral("--exit")});
    const auto c = third.status();
    QCOMPARE(c.value("secondary"), QByteArray("1"));
    QCOMPARE(c.value("primaryPid"), QByteArray::number(first.pid()));
}

void TestSingleApplication::foreignBlockIsHonoured()
{
    // A block written field by field at the agreed offsets, naming a live primary (this
    // test process, serving the name): the start reads it and counts itself in.
    const QString user = freshUser("foreign");
    const QString name = probeName(user, SingleApplication::User);
    QLocalServer server;
    QVERIFY2(server.listen(name), qPrintable(server.errorString()));
    QSharedMemory memory(name);
    QVERIFY2(memory.create(152), qPrintable(memory.errorString()));
    QVERIFY(memory.lock());
    auto* block = static_cast<InstancesBlock*>(memory.data());
    fillBlock(block, true, 7, QCoreApplication::applicationPid(), "ghost");
    QVERIFY(memory.unlock());

    Probe probe(user, {QStringLiteral("--exit")});
    const auto status = probe.status();
    QCOMPARE(status.value("secondary"), QByteArray("1"));
    QCOMPARE(status.value("instance"), QByteArray("8"));
    QCOMPARE(status.value("secondaryCount"), QByteArray("8"));
    QCOMPARE(status.value("user"), QByteArray("ghost"));
    int code = -1;
    QVERIFY(probe.finish(&code));
    QCOMPARE(code, 0);

    const InstancesBlock after = readBlock(memory);
    QCOMPARE(after.secondaryCount, 8u);
    QCOMPARE(after.primaryPid, QCoreApplication::applicationPid());
    QCOMPARE(after.checksum, qChecksum(reinterpret_cast<const char*>(&after), 144));
}

void TestSingleApplication::killedPrimaryIsReplaced()
{
    const QString user = freshUser("killed");
    Probe first(user, {});
    QCOMPARE(first.status().value("secondary"), QByteArray("0"));
    const qint64 deadPid = first.pid();

    // Stay attached so the block is not removed behind the next start's back.
    QSharedMemory memory(probeName(user, SingleApplication::User));
    QVERIFY(memory.attach());
    first.process().kill();
    QVERIFY(first.process().waitForFinished(StartTimeoutMs));
    const InstancesBlock stale = readBlock(memory);
    QCOMPARE(int(stale.hasPrimary), 1);
    QCOMPARE(stale.primaryPid, deadPid);

    Probe second(user, {}, QStringLiteral("[log]\nlevel=3\n"));
    const auto status = second.status();
    QCOMPARE(status.value("secondary"), QByteArray("0"));
    QCOMPARE(status.value("primaryPid"), QByteArray::number(second.pid()));
    QCOMPARE(status.value("secondaryCount"), QByteArray("0"));
    QVERIFY(second.errorOutput().contains("The primary instance named in the block is gone."));

    // And it really serves: a later start is its secondary.
    Probe third(user, {QStringLiteral("--exit")});
    QCOMPARE(third.status().value("primaryPid"), QByteArray::number(second.pid()));
}

void TestSingleApplication::killedPrimaryWhosePidLivesOnIsReplaced()
{
    const QString user = freshUser("reused");
    Probe first(user, {});
    QCOMPARE(first.status().value("secondary"), QByteArray("0"));

    QSharedMemory memory(probeName(user, SingleApplication::User));
    QVERIFY(memory.attach());
    first.process().kill();
    QVERIFY(first.process().waitForFinished(StartTimeoutMs));

    // The dead primary's process id now belongs to another process (this test): only its
    // server, which nobody serves any more, tells that the block is stale.
    QVERIFY(memory.lock());
    auto* block = static_cast<InstancesBlock*>(memory.data());
    QCOMPARE(int(block->hasPrimary), 1);
    block->primaryPid = QCoreApplication::applicationPid();
    block->checksum = qChecksum(reinterpret_cast<const char*>(block), 144);
    QVERIFY(memory.unlock());

    Probe second(user, {});
    const auto status = second.status();
    QCOMPARE(status.value("secondary"), QByteArray("0"));
    QCOMPARE(status.value("primaryPid"), QByteArray::number(second.pid()));
    QCOMPARE(status.value("secondaryCount"), QByteArray("0"));

    Probe third(user, {QStringLiteral("--exit")});
    QCOMPARE(third.status().value("primaryPid"), QByteArray::number(second.pid()));
    int code = -1;
    QVERIFY(third.finish(&code));
    QCOMPARE(code, 0);
}

void TestSingleApplication::simultaneousStartsMakeOnePrimary()
{
    // Copies started at the same moment meet at the block's creation; whatever the order,
    // one of them leads and every other one ends as the program's secondaries do, with 0.
    constexpr int Starts = 20;
    constexpr int Rounds = 6;
    for (int round = 0; round < Rounds; ++round) {
        const QString user = freshUser("crowd");
        std::vector<std::unique_ptr<Probe>> probes;
        for (int i = 0; i < Starts; ++i)
            probes.emplace_back(new Probe(user, {QStringLiteral("--exit-secondary")}));

        Probe* primary = nullptr;
        int primaries = 0;
        for (const auto& probe : probes) {
            const auto status = probe->status();
            const QByteArray context = "round " + QByteArray::number(round) + ", status " +
                                       probe->waitForLine("status ", 0) + ": " +
                                       probe->errorOutput().right(600);
            if (status.value("secondary") == "0") {
                ++primaries;
                primary = probe.get();
                continue;
            }
            int code = -1;
            QVERIFY2(probe->finish(&code), context.constData());
            QVERIFY2(status.value("secondary") == "1", context.constData());
            QVERIFY2(code == 0, context.constData());
        }
        QVERIFY2(primaries == 1,
                 qPrintable(QStringLiteral("round %1: %2 primaries").arg(round).arg(primaries)));
        QCOMPARE(primary->process().state(), QProcess::Running);
        int code = -1;
        QVERIFY(primary->quit(&code));
        QCOMPARE(code, 0);
    }
}

void TestSingleApplication::inconsistentBlockIsResetAfterFiveSeconds()
{
    const QString user = freshUser("torn");
    QSharedMemory memory(probeName(user, SingleApplication::User));
    QVERIFY2(memory.create(152), qPrintable(memory.errorString()));
    QVERIFY(memory.lock());
    auto* block = static_cast<InstancesBlock*>(memory.data());
    fillBlock(block, true, 7, QCoreApplication::applicationPid(), "ghost");
    block->checksum ^= 0x0101; // left half-written by a writer that never came back
    QVERIFY(memory.unlock());

    QElapsedTimer timer;
    timer.start();
    Probe probe(user, {}, QStringLiteral("[log]\nlevel=3\n"));
    const auto status = probe.status(StartTimeoutMs + 10000);
    QVERIFY(timer.elapsed() >= 5000);
    QCOMPARE(status.value("secondary"), QByteArray("0"));
    QCOMPARE(status.value("instance"), QByteArray("0"));
    QCOMPARE(status.value("secondaryCount"), QByteArray("0"));
    QCOMPARE(status.value("primaryPid"), QByteArray::number(probe.pid()));
    QCOMPARE(status.value("user"), user.toUtf8());
    QVERIFY2(probe.errorOutput().contains(InconsistentWarning), probe.errorOutput().constData());

    int code = -1;
    QVERIFY(probe.quit(&code));
    QCOMPARE(code, 0);
    const InstancesBlock after = readBlock(memory);
    QCOMPARE(int(after.hasPrimary), 0);
    QCOMPARE(after.primaryPid, qint64(-1));
    QCOMPARE(after.primaryUserName[0], '\0');
    QCOMPARE(after.checksum, qChecksum(reinterpret_cast<const char*>(&after), 144));
}

Probe* TestSingleApplication::hostilePrimary()
{
    if (!m_hostilePrimary) {
        const QString user = freshUser("hostile");
        const int options = SingleApplication::User | SingleApplication::SecondaryNotification;
        m_hostileName = probeName(user, options);
        m_hostilePrimary.reset(
            new Probe(user, {QStringLiteral("--options"), QString::number(options)}));
        if (m_hostilePrimary->status().value("secondary") != "0")
            return nullptr;
    }
    return m_hostilePrimary.get();
}

void TestSingleApplication::hostileClientIsDropped_data()
{
    QTest::addColumn<HostileKind>("kind");
    QTest::newRow("garbage") << Garbage;
    QTest::newRow("garbage body") << GarbageBody;
    QTest::newRow("short header") << ShortHeader;
    QTest::newRow("header without body") << HeaderOnly;
    QTest::newRow("huge length") << HugeLength;
    QTest::newRow("largest length") << MaxLength;
    QTest::newRow("zero length") << ZeroLength;
    QTest::newRow("name length overflow") << NameLengthOverflow;
    QTest::newRow("null name") << NullName;
    QTest::newRow("wrong name") << WrongName;
    QTest::newRow("wrong checksum") << WrongChecksum;
    QTest::newRow("trailing byte inside the length") << TrailingByteInside;
}

void TestSingleApplication::hostileClientIsDropped()
{
    QFETCH(HostileKind, kind);
    Probe* primary = hostilePrimary();
    QVERIFY(primary);
    const QByteArray name = m_hostileName.toLatin1();

    QByteArray payload;
    switch (kind) {
    case Garbage:
        payload = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
        break;
    case GarbageBody:
        payload = header(32) + QByteArray(32, '\xAB');
        break;
    case ShortHeader:
        payload = QByteArray(4, '\0');
        break;
    case HeaderOnly:
        payload = header(quint64(initMessage(name, 2, 1).size()));
        break;
    case HugeLength:
        payload = header(Q_UINT64_C(0x7FFFFFFFFFFFFFFF)) + QByteArray(64, 'x');
        break;
    case MaxLength:
        payload = header(~Q_UINT64_C(0)) + QByteArray(64, 'x');
        break;
    case ZeroLength:
        payload = header(0) + "more";
        break;
    case NameLengthOverflow:
        payload = framed(streamed([](QDataStream& s) { s << quint32(0xFFFFFFF0u); }) +
                         QByteArray(60, 'n'));
        break;
    case NullName:
        payload = framed(initMessage(QByteArray(), 2, 1)) + "payload";
        break;
    case WrongName:
        payload = framed(initMessage("not-our-name", 2, 1)) + "payload";
        break;
    case WrongChecksum:
        payload = framed(initMessage(name, 2, 1, 0x0100)) + "payload";
        break;
    case TrailingByteInside:
        payload = framed(initMessage(name, 2, 1) + 'x');
        break;
    }

    QLocalSocket client;
    client.connectToServer(m_hostileName);
    QVERIFY(client.waitForConnected(5000));
    client.write(payload);
    client.flush();
    // Dropped by the primary, either at once or when the unfinished init times out.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 10000);

    QCOMPARE(primary->process().state(), QProcess::Running);
    QVERIFY2(primary->events().isEmpty(), primary->events().join(", ").constData());
}

void TestSingleApplication::primaryServesValidInstancesAfterHostileOnes()
{
    Probe* primary = hostilePrimary();
    QVERIFY(primary);
    const QString user = QString::fromUtf8(primary->status().value("user"));
    const QString options =
        QString::number(SingleApplication::User | SingleApplication::SecondaryNotification);

    // A client that speaks the protocol: announced, then heard.
    QLocalSocket client;
    client.connectToServer(m_hostileName);
    QVERIFY(client.waitForConnected(5000));
    client.write(framed(initMessage(m_hostileName.toLatin1(), 2, 42)) + "hello");
    client.flush();
    QVERIFY(primary->waitForEvents(2));
    QCOMPARE(primary->events().value(0), QByteArray("instanceStarted"));
    QCOMPARE(primary->events().value(1), "message 42 " + QByteArray("hello").toHex());
    client.write("world");
    client.flush();
    QVERIFY(primary->waitForEvents(3));
    QCOMPARE(primary->events().value(2), "message 42 " + QByteArray("world").toHex());
    QCOMPARE(client.state(), QLocalSocket::ConnectedState);

    // A real secondary that announces itself.
    Probe secondary(user, {QStringLiteral("--options"), options, QStringLiteral("--exit")});
    const auto status = secondary.status();
    QCOMPARE(status.value("secondary"), QByteArray("1"));
    QCOMPARE(status.value("instance"), QByteArray("1"));
    QVERIFY(primary->waitForEvents(4));
    QCOMPARE(primary->events().value(3), QByteArray("instanceStarted"));

    // A copy that may not run hands over and ends with 0 before printing anything.
    Probe handover(user, {QStringLiteral("--options"), options, QStringLiteral("--no-secondary")});
    int code = -1;
    QVERIFY(handover.finish(&code));
    QCOMPARE(code, 0);
    QVERIFY(handover.lines().isEmpty());
    QVERIFY(primary->waitForEvents(5));
    QCOMPARE(primary->events().value(4), QByteArray("instanceStarted"));

    QVERIFY(primary->quit(&code));
    QCOMPARE(code, 0);
    QCOMPARE(primary->events().size(), 5);
}

void TestSingleApplication::cleanupTestCase()
{
    m_hostilePrimary.reset();
}

POLYVANE_TEST_MAIN_CORE(TestSingleApplication)
#include "tst_singleapplication.moc"
