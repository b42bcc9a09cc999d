// The program killed at random moments while it writes: the phrase library (100 x 100), the
// messenger's last-login file and the remembered vendor login. After every kill the next
// start must find the complete old or the complete new state, never a mix and never an
// unreadable store. The moments come from a seeded generator, so a failure can be replayed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "crashtest.h"
#include "base/messenger/recordfile.h"
#include "phraselibrary.h"
#include "testenv.h"

#include <random>

namespace {

constexpr int kTrials = 20;
constexpr std::uint32_t kSeed = 20261215;

struct Tally
{
    int old = 0;
    int fresh = 0;
    int damaged = 0;
    int insideWrite = 0; // kills that landed between "writing" and "saved"
    QStringList notes;
};

QProcessEnvironment childEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("POLYVANE_HOME"), home);
    env.insert(QStringLiteral("POLYVANE_DESKTOP"), QStringLiteral("sim"));
    env.remove(QStringLiteral("POLYVANE_SIM"));
    return env;
}

// Starts the writer, waits for "ready", lets it work for `delayMs` and kills it. Returns
// everything it printed.
QByteArray runAndKill(const QString& program, const QStringList& args, const QString& home,
                      int delayMs)
{
    QProcess child;
    child.setProcessEnvironment(childEnvironment(home));
    child.start(program, args);
    QByteArray output;
    while (!output.contains("ready")) {
        if (!child.waitForReadyRead(60000))
            return "no ready: " + child.readAllStandardError();
        output += child.readAllStandardOutput();
    }
    QThread::msleep(unsigned(delayMs));
    child.kill(); // SIGKILL
    child.waitForFinished(10000);
    return output + child.readAllStandardOutput();
}

QByteArray runToEnd(const QString& program, const QStringList& args, const QString& home)
{
    QProcess child;
    child.setProcessEnvironment(childEnvironment(home));
    child.start(program, args);
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit)
        return "failed: " + child.readAllStandardError();
    return child.readAllStandardOutput().trimmed();
}

int lastNumberAfter(const QByteArray& output, const char* word, int fallback)
{
    const QRegularExpression pattern(QStringLiteral("%1 (\\d+)").arg(QLatin1String(word)));
    int last = fallback;
    auto it = pattern.globalMatch(QString::fromUtf8(output));
    while (it.hasNext())
        last = it.next().captured(1).toInt();
    return last;
}

// Whether the writer was inside a write when it was killed.
bool killedInsideWrite(const QByteArray& output)
{
    return lastNumberAfter(output, "writing", 0) > lastNumberAfter(output, "saved", 0);
}

void report(const char* what, const Tally& tally)
{
    qInfo("%s: trials %d, old %d, new %d, damaged %d (killed inside a write: %d)", what, kTrials,
          tally.old, tally.fresh, tally.damaged, tally.insideWrite);
    for (const QString& note : tally.notes)
        qInfo("  %s", qPrintable(note));
}

} // namespace

class TestCrashPoints : public QObject
{
    Q_OBJECT
private slots:
    void phraseLibrarySurvivesKills();
    void lastLoginFileSurvivesKills();
    void vendorLoginSurvivesKills();
};

void TestCrashPoints::phraseLibrarySurvivesKills()
{
    QTemporaryDir home;
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> delay(0, 4000);
    // What a complete generation looks like, built in memory only.
    DataMgr model;
    QHash<int, QByteArray> digests;
    const auto digestOf = [&](int generation) {
        if (!digests.contains(generation)) {
            phrasetest::fillLibrary(model, 100, 100, QStringLiteral("g%1").arg(generation));
            digests.insert(generation, phrasetest::libraryDigest(model));
        }
        return digests.value(generation);
    };
    Tally tally;
    for (int trial = 0; trial < kTrials; ++trial) {
        const int ms = delay(random);
        const QByteArray output = runAndKill(QStringLiteral(CRASHWRITER_PROGRAM),
                                             {QStringLiteral("phrases")}, home.path(), ms);
        QVERIFY2(output.contains("ready"), output.constData());
        const int before = lastNumberAfter(output, "ready", -1);
        const int saved = lastNumberAfter(output, "saved", before);
        tally.insideWrite += killedInsideWrite(output);
        const QByteArray dump = runToEnd(QStringLiteral(CRASHWRITER_PROGRAM),
                                         {QStringLiteral("phrases-dump")}, home.path());
        const QList<QByteArray> parts = dump.split(' ');
        const QByteArray digest = parts.size() == 3 ? parts.at(1) : QByteArray();
        const bool empty = parts.size() == 3 && parts.at(2) == "0";
        if ((saved == 0 && empty) || (saved > 0 && digest == digestOf(saved))) {
            ++tally.old;
        } else if (digest == digestOf(saved + 1)) {
            ++tally.fresh;
        } else {
            ++tally.damaged;
            tally.notes << QStringLiteral("trial %1 (%2 ms): after generation %3: %4")
                               .arg(trial)
                               .arg(ms)
                               .arg(saved)
                               .arg(QString::fromUtf8(dump));
        }
    }
    report("phrase library", tally);
    QCOMPARE(tally.damaged, 0);
}

void TestCrashPoints::lastLoginFileSurvivesKills()
{
    QTemporaryDir dir;
    const QString folder = QStringLiteral("C:/Users/张三/Documents");
    const QString file = QDir(dir.path()).filePath(QStringLiteral("config.data"));
    // Big enough that a rewrite takes a while: the messenger's bytes around the entry.
    QByteArray original(512 * 1024, '\0');
    for (int i = 0; i < original.size(); ++i)
        original[i] = char((i * 131 + 7) % 251);
    original.insert(4096,
                    "C:\\Users\\张三\\Documents\\WeChat Files\\All Users\\config\\config.data");
    const QByteArray first =
        RecordFile::rewritten(original, folder, crashtest::chosenRecord(folder, 0));
    const QByteArray second =
        RecordFile::rewritten(original, folder, crashtest::chosenRecord(folder, 1));
    QVERIFY(first != original && second != original && first != second);

    std::mt19937 random(kSeed + 1);
    std::uniform_int_distribution<int> delay(0, 1500);
    Tally tally;
    for (int trial = 0; trial < kTrials; ++trial) {
        QFile::remove(file);
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(original), qint64(original.size()));
        }
        const int ms = delay(random);
        const QByteArray output =
            runAndKill(QStringLiteral(CRASHWRITER_PROGRAM),
                       {QStringLiteral("record"), file, folder}, dir.path(), ms);
        QVERIFY2(output.contains("ready"), output.constData());
        tally.insideWrite += killedInsideWrite(output);
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray now = in.readAll();
        if (now == original) {
            ++tally.old;
        } else if (now == first || now == second) {
            ++tally.fresh;
        } else {
            ++tally.damaged;
            tally.notes << QStringLiteral("trial %1 (%2 ms): %3 bytes of neither state")
                               .arg(trial)
                               .arg(ms)
                               .arg(now.size());
        }
        // Nothing of the writer's temporary files stays beside the record but the record.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files);
        QVERIFY2(left.size() <= 2, qPrintable(left.join(QLatin1Char(','))));
    }
    report("last-login file", tally);
    QCOMPARE(tally.damaged, 0);
}

void TestCrashPoints::vendorLoginSurvivesKills()
{
    QTemporaryDir home;
    std::mt19937 random(kSeed + 2);
    std::uniform_int_distribution<int> delay(0, 1500);
    Tally tally;
    const QRegularExpression login(QStringLiteral("^login (\\S+) (\\S+)$"));
    for (int trial = 0; trial < kTrials; ++trial) {
        // Each trial starts where the last one left off: "old" is the login read before it.
        const QByteArray before = runToEnd(QStringLiteral(CRASHWRITER_MODULE),
                                           {QStringLiteral("vendor-read")}, home.path());
        const int ms = delay(random);
        const QByteArray output = runAndKill(QStringLiteral(CRASHWRITER_MODULE),
                                             {QStringLiteral("vendor")}, home.path(), ms);
        QVERIFY2(output.contains("ready"), output.constData());
        const int remembered = lastNumberAfter(output, "saved", 0);
        tally.insideWrite += killedInsideWrite(output);
        const QByteArray after = runToEnd(QStringLiteral(CRASHWRITER_MODULE),
                                          {QStringLiteral("vendor-read")}, home.path());
        const QRegularExpressionMatch match = login.match(QString::fromUtf8(after));
        bool consistent = false;
        int n = 0;
        if (match.hasMatch()) {
            n = match.captured(1).section(QLatin1Char('@'), 0, 0).mid(8).toInt();
            consistent = match.captured(1) == crashtest::vendorAccount(n) &&
                         match.captured(2) == crashtest::vendorDigest(n);
        }
        if (remembered == 0 && after == before) {
            ++tally.old;
        } else if (consistent && n == remembered) {
            ++tally.old; // the last completed write
        } else if (consistent && n == remembered + 1) {
            ++tally.fresh;
        } else {
            ++tally.damaged;
            tally.notes << QStringLiteral("trial %1 (%2 ms): after login %3: %4")
                               .arg(trial)
                               .arg(ms)
                               .arg(remembered)
                               .arg(QString::fromUtf8(after));
        }
    }
    report("vendor login", tally);
    QCOMPARE(tally.damaged, 0);
}

POLYVANE_TEST_MAIN(TestCrashPoints)
#include "tst_crashpoints.moc"
