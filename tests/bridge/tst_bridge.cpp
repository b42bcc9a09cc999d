#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <bg/bridge.h>
#include <bg/log.h>

#include "testenv.h"

#include <atomic>
#include <thread>
#include <vector>

#include <csignal>

namespace {

QString storePath()
{
    return QDir(TestEnv::instance()->home()).filePath(QStringLiteral("store.sqlite"));
}

void reopenBridge()
{
    bg::UninitBridge();
    static char arg0[] = "tst_bridge";
    static char* argv[] = {arg0, nullptr};
    bg::InitBridge(1, argv);
}

QString runProbe(const QStringList& args)
{
    QProcess probe;
    probe.start(QStringLiteral(STORE_PROBE_PATH), args);
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return QStringLiteral("<probe failed>");
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

struct Recorder
{
    bg::SignalCallback record;
    std::vector<std::string> seen;
    std::atomic<int> count{0};
    int order = 0;
    std::vector<int>* sequence = nullptr;
};

void recordSignal(const char* signal, const bg::Value& value, bg::SignalCallback* record)
{
    auto* self = static_cast<Recorder*>(record->context);
    self->seen.push_back(std::string(signal) + "=" + value.toStdString());
    ++self->count;
    if (self->sequence)
        self->sequence->push_back(self->order);
}

void countSignal(const char*, const bg::Value&, bg::SignalCallback* record)
{
    ++static_cast<Recorder*>(record->context)->count;
}

} // namespace

Q_DECLARE_METATYPE(bg::Value)

class TestBridge : public QObject
{
    Q_OBJECT

private slots:
    void valueTextForm_data();
    void valueTextForm();
    void valueRejectsMalformedText_data();
    void valueRejectsMalformedText();
    void namedValuesAndSignals();
    void signalsFromSeveralThreads();
    void storeSurvivesReleaseAndSecondProcess();
    void killedProcessKeepsOnlyCommittedState();
    void corruptStoreIsMovedAside();
    void storeRollbackRestoresCommittedState();
    void loadsModulesAndRoutesCalls();
    void missingOrBrokenModuleIsNotCounted();
    void logLineFormat();
    void cryptoRoundTripAndTamper();
    void digestIsSha256Hex();
    void scopeTimerMeasures();
};

void TestBridge::valueTextForm_data()
{
    QTest::addColumn<bg::Value>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("int") << bg::Value(42) << "[int]42";
    QTest::newRow("negative") << bg::Value(-7LL) << "[int]-7";
    QTest::newRow("double") << bg::Value(1.5) << "[double]1.5";
    QTest::newRow("bool") << bg::Value(true) << "[bool]1";
    QTest::newRow("text") << bg::Value("a]b[c") << "[text]a]b[c";
    QTest::newRow("empty text") << bg::Value("") << "[text]";
    QTest::newRow("empty") << bg::Value() << "[empty]";
    QTest::newRow("error") << bg::Value::ErrorValue("why") << "[error]why";
    QTest::newRow("pointer") << bg::Value(reinterpret_cast<void*>(0x1f00)) << "[ptr]1f00";
}

void TestBridge::valueTextForm()
{
    QFETCH(bg::Value, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(value.write()), text);
    bg::Value back(12345);
    QVERIFY(back.read(text.toUtf8().constData()));
    QVERIFY(back == value);
}

void TestBridge::valueRejectsMalformedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no tag") << "42";
    QTest::newRow("int with garbage") << "[int]42x";
    QTest::newRow("int overflow") << "[int]99999999999999999999";
    QTest::newRow("empty int") << "[int]";
    QTest::newRow("bool 2") << "[bool]2";
    QTest::newRow("unknown tag") << "[point]x:1;y:2";
}

void TestBridge::valueRejectsMalformedText()
{
    QFETCH(QString, text);
    bg::Value value(5);
    QVERIFY(!value.read(text.toUtf8().constData()));
    QVERIFY(value.isEmpty());
    QVERIFY(!value.read(nullptr));
}

void TestBridge::namedValuesAndSignals()
{
    bg::NamedValues* values = bg::CD->values;
    QCOMPARE(values->get("nv.missing", bg::Value(9)).toInt(), 9LL);
    values->set("nv.key", bg::Value("text"));
    QCOMPARE(QString::fromStdString(values->get("nv.key").toStdString()), QStringLiteral("text"));

    std::vector<int> sequence;
    Recorder first, second;
    first.order = 1;
    second.order = 2;
    first.sequence = second.sequence = &sequence;
    first.record.function = second.record.function = &recordSignal;
    first.record.context = &first;
    second.record.context = &second;
    QVERIFY(values->subscribe("NvSignal", &first.record));
    QVERIFY(values->subscribe("NvSignal", &second.record));
    QVERIFY(!values->subscribe("NvSignal", &first.record));

    values->emitSignal("NvSignal", bg::Value(3));
    QCOMPARE(sequence, (std::vector<int>{1, 2}));
    QCOMPARE(first.seen.front(), std::string("NvSignal=3"));
    // The signal's value is kept as the named value of its name.
    QCOMPARE(values->get("NvSignal").toInt(), 3LL);

    QVERIFY(values->unsubscribe("NvSignal", &first.record));
    values->emitSignal("NvSignal", bg::Value(4));
    QCOMPARE(first.count.load(), 1);
    QCOMPARE(second.count.load(), 2);
    values->emitSignal("NvOther", bg::Value(1));
    QCOMPARE(second.count.load(), 2);
    values->unsubscribe("NvSignal", &second.record);
}

void TestBridge::signalsFromSeveralThreads()
{
    bg::NamedValues* values = bg::CD->values;
    Recorder a, b;
    a.record.function = b.record.function = &countSignal;
    a.record.context = &a;
    b.record.context = &b;
    values->subscribe("ThreadSignal", &a.record);
    values->subscribe("ThreadSignal", &b.record);

    constexpr int Threads = 4;
    constexpr int Emits = 2000;
    std::vector<std::thread> threads;
    std::atomic<bool> churn{true};
    // Another subscriber comes and goes meanwhile; emits must neither crash nor miss a and b.
    std::thread churner([&] {
        Recorder c;
        c.record.function = &countSignal;
        c.record.context = &c;
        while (churn) {
            values->subscribe("ThreadSignal", &c.record);
            values->unsubscribe("ThreadSignal", &c.record);
        }
    });
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([values, t] {
            for (int i = 0; i < Emits; ++i) {
                values->emitSignal("ThreadSignal", bg::Value(t * Emits + i));
                values->set("thread.value", bg::Value(i));
                values->get("thread.value");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    churn = false;
    churner.join();
    QCOMPARE(a.count.load(), Threads * Emits);
    QCOMPARE(b.count.load(), Threads * Emits);
    values->unsubscribe("ThreadSignal", &a.record);
    values->unsubscribe("ThreadSignal", &b.record);
}

void TestBridge::storeSurvivesReleaseAndSecondProcess()
{
    bg::CD->store->write("here", "committed here");
    QVERIFY(bg::CD->store->commit());
    // Another process sees what this one committed.
    QCOMPARE(runProbe({QStringLiteral("read"), QStringLiteral("here")}),
             QStringLiteral("committed here"));

    // A second process that ends through its release commits what it wrote.
    bg::UninitBridge();
    QCOMPARE(runProbe({QStringLiteral("commit"), QStringLiteral("probe"), QStringLiteral("50")}),
             QString());
    reopenBridge();
    std::string value;
    QVERIFY(bg::CD->store->read("probe49", &value));
    QCOMPARE(value, std::string("v49"));
    QVERIFY(bg::CD->store->read("here", &value));
}

void TestBridge::killedProcessKeepsOnlyCommittedState()
{
    bg::UninitBridge();
    QProcess probe;
    probe.start(QStringLiteral(STORE_PROBE_PATH),
                {QStringLiteral("pending"), QStringLiteral("kept"), QStringLiteral("200")});
    QVERIFY(probe.waitForStarted());
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("ready") && probe.state() == QProcess::Running &&
           waited.elapsed() < 30000) {
        probe.waitForReadyRead(100);
        output += probe.readAllStandardOutput();
    }
    QVERIFY2(output.contains("ready"), output.constData());
    QCOMPARE(probe.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
    QVERIFY(probe.waitForFinished(10000));
    reopenBridge();

    std::string value;
    for (int i = 0; i < 200; ++i)
        QVERIFY(bg::CD->store->read(("kept" + std::to_string(i)).c_str(), &value));
    QVERIFY(bg::CD->store->read("kept0", &value));
    QCOMPARE(value, std::string("v0"));
    QVERIFY(!bg::CD->store->read("pending0", &value));
    QVERIFY(!bg::CD->store->read("pending199", &value));
}

void TestBridge::corruptStoreIsMovedAside()
{
    bg::UninitBridge();
    const QDir home(TestEnv::instance()->home());
    for (const QString& name : home.entryList({QStringLiteral("store.sqlite*")}))
        QFile::remove(home.filePath(name));
    const QByteArray garbage(8192, 'Z');
    {
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    reopenBridge();

    const QStringList aside = home.entryList({QStringLiteral("store.sqlite.corrupt-*")});
    QCOMPARE(aside.size(), 1);
    QFile kept(home.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), garbage);
    // The store works again, empty.
    std::string value;
    QVERIFY(!bg::CD->store->read("kept0", &value));
    QVERIFY(bg::CD->store->write("fresh", "1"));
    QVERIFY(bg::CD->store->commit());
    reopenBridge();
    QVERIFY(bg::CD->store->read("fresh", &value));
}

void TestBridge::storeRollbackRestoresCommittedState()
{
    bg::Store* store = bg::CD->store;
    store->write("rb.a", "1");
    store->commit();
    store->write("rb.a", "2");
    store->write("rb.b", "3");
    store->remove("rb.a");
    std::string value;
    QVERIFY(!store->read("rb.a", &value));
    QVERIFY(store->rollback());
    QVERIFY(store->read("rb.a", &value));
    QCOMPARE(value, std::string("1"));
    QVERIFY(!store->read("rb.b", &value));
}

void TestBridge::loadsModulesAndRoutesCalls()
{
    bg::CD->values->set("host", bg::Value("https://service.test/vip"));
    const char* files[] = {TEST_MODULE_PATH};
    QCOMPARE(bg::LoadModules(files, 1, true), 1);
    QCOMPARE(QString::fromStdString(bg::CD->values->get("testmodule.hostAtInit").toStdString()),
             QStringLiteral("https://service.test/vip"));

    const bg::Value answer = bg::CD->call("TestModule", 7, "hi", nullptr, "data");
    QCOMPARE(QString::fromStdString(answer.toStdString()), QStringLiteral("qzBridge|7|hi|data"));
    QVERIFY(bg::CD->call("NoSuchModule", 1, "", nullptr, "").isError());
}

void TestBridge::missingOrBrokenModuleIsNotCounted()
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("libbroken.so"));
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a library");
    }
    const QByteArray brokenPath = broken.toLocal8Bit();
    const char* files[] = {"keelson_missing.9.9.9.dll", brokenPath.constData()};
    QCOMPARE(bg::LoadModules(files, 2, true), 0);
}

void TestBridge::logLineFormat()
{
    bg::Logger* log = bg::CD->log;
    const int saved = log->level();
    log->setLevel(bg::LevelError);
    log->write(bg::LevelDebug, "bg", "hidden", 1, "not written");
    log->write(bg::LevelError, "bg", "TestBridge::logLineFormat()", 123,
               "----> loaded modules count=%d", 1);
    log->setLevel(saved);

    QFile file(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("polyvane.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    QVERIFY(!all.contains("not written"));
    const QList<QByteArray> lines = all.split('\n');
    QVERIFY(lines.size() >= 2);
    const QString last = QString::fromUtf8(lines.at(lines.size() - 2));
    const QRegularExpression format(QStringLiteral(
        R"(^\d{4}-\d{2}:\d{2}:\d{2}\[E\]\[bg\] logLineFormat 123 : "----> loaded modules count=1"$)"));
    QVERIFY2(format.match(last).hasMatch(), qPrintable(last));

    // Short names are padded to six columns.
    log->write(bg::LevelError, "bg", "ab", 7, "x");
    file.seek(0);
    QVERIFY(file.readAll().contains("[E][bg]     ab 7   : \"x\"\n"));
}

void TestBridge::cryptoRoundTripAndTamper()
{
    bg::Crypto* crypto = bg::CD->crypto;
    const std::string key = "0123456789abcdef";
    const std::string plain = "{\"account\":\"zhang\",\"中文\":1}";
    const std::string cipher = crypto->encrypt(plain, key, 0);
    QVERIFY(!cipher.empty());
    QVERIFY(cipher.find("zhang") == std::string::npos);
    QCOMPARE(crypto->decrypt(cipher, key, 0), plain);
    // Each message gets its own nonce.
    QVERIFY(crypto->encrypt(plain, key, 0) != cipher);

    std::string out = "untouched";
    QVERIFY(!crypto->tryDecrypt(cipher, "0123456789abcdeX", &out));
    QCOMPARE(out, std::string("untouched"));
    std::string changed = cipher;
    changed[20] = changed[20] == 'A' ? 'B' : 'A';
    QVERIFY(!crypto->tryDecrypt(changed, key, &out));
    QVERIFY(!crypto->tryDecrypt("not base64!", key, &out));
    QVERIFY(!crypto->tryDecrypt("", key, &out));
    QVERIFY(crypto->encrypt(plain, "short", 0).empty());

    const std::string emptyCipher = crypto->encrypt(std::string(), key, 0);
    QVERIFY(crypto->tryDecrypt(emptyCipher, key, &out));
    QVERIFY(out.empty());
}

void TestBridge::digestIsSha256Hex()
{
    QCOMPARE(bg::CD->crypto->digest("abc"),
             std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    QCOMPARE(bg::CD->crypto->digest(""),
             std::string("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

void TestBridge::scopeTimerMeasures()
{
    const std::int64_t token = bg::CD->timer->begin("scopeTimerMeasures", __LINE__, 0);
    QVERIFY(token != 0);
    QTest::qSleep(2);
    QVERIFY(bg::CD->timer->end(__LINE__, token) >= 2000);
    QCOMPARE(bg::CD->timer->end(__LINE__, token), std::int64_t(-1));
    {
        BG_SCOPE_TIMER("nested");
        BG_SCOPE_TIMER("twice on one scope");
    }
    QVERIFY(bg::CD->utils->nowMicros() > 1600000000LL * 1000000LL);
}

POLYVANE_TEST_MAIN_CORE(TestBridge)
#include "tst_bridge.moc"
