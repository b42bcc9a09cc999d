// Termination signals to real processes: the program leaves through its exit path, so a
// phrase added before the signal is in the store afterwards, and the exit code is 0.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "testenv.h"

#include <csignal>
#include <sys/types.h>

namespace {

QProcessEnvironment childEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("POLYVANE_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("POLYVANE_DESKTOP"), QStringLiteral("sim"));
    env.remove(QStringLiteral("POLYVANE_SIM"));
    return env;
}

void writeLogLevel(const QString& home, int level)
{
    QFile conf(QDir(home).filePath(QStringLiteral("polyvane.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[log]\nlevel=" + QByteArray::number(level) + "\n");
}

bool waitForText(QProcess& process, bool fromStdout, const QByteArray& text, int timeoutMs,
                 QByteArray* seen)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        *seen += fromStdout ? process.readAllStandardOutput() : process.readAllStandardError();
        if (seen->contains(text))
            return true;
    }
    return false;
}

void stopHard(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

class TestTermination : public QObject
{
    Q_OBJECT

private slots:
    void signalLeavesTheLibrarySaved_data();
    void signalLeavesTheLibrarySaved();
    void programEndsCleanlyOnSigterm();
};

void TestTermination::signalLeavesTheLibrarySaved_data()
{
    QTest::addColumn<int>("signo");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestTermination::signalLeavesTheLibrarySaved()
{
    QFETCH(int, signo);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString title = QStringLiteral("信号前的分类%1").arg(signo);

    QProcess probe;
    probe.setProcessEnvironment(childEnvironment(home.path()));
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QStringLiteral(TERMINATION_PROBE), {QStringLiteral("hold"), title});
    QVERIFY(probe.waitForStarted());
    QByteArray out;
    const bool ready = waitForText(probe, true, "ready", 60000, &out);
    if (!ready)
        stopHard(probe);
    QVERIFY2(ready, probe.readAllStandardError().constData());

    QCOMPARE(::kill(pid_t(probe.processId()), signo), 0);
    const bool finished = probe.waitForFinished(30000);
    if (!finished)
        stopHard(probe);
    QVERIFY2(finished, "the probe did not end after the signal");
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);

    QProcess dump;
    dump.setProcessEnvironment(childEnvironment(home.path()));
    dump.start(QStringLiteral(TERMINATION_PROBE), {QStringLiteral("dump")});
    QVERIFY(dump.waitForFinished(30000));
    QCOMPARE(dump.exitCode(), 0);
    const QString saved = QString::fromUtf8(dump.readAllStandardOutput());
    QVERIFY2(saved.contains(QStringLiteral("category %1 1").arg(title)), qPrintable(saved));
}

void TestTermination::programEndsCleanlyOnSigterm()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    writeLogLevel(home.path(), 4);

    QProcess program;
    program.setProcessEnvironment(childEnvironment(home.path()));
    program.start(QStringLiteral(POLYVANE_PATH), QStringList());
    QVERIFY(program.waitForStarted());
    QByteArray err;
    const bool shown = waitForText(program, false, "main window shown", 60000, &err);
    if (!shown)
        stopHard(program);
    QVERIFY2(shown, err.constData());

    program.terminate();
    const bool finished = program.waitForFinished(30000);
    if (!finished)
        stopHard(program);
    QVERIFY(finished);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    err += program.readAllStandardError();
    QVERIFY2(err.contains("termination signal 15"), err.constData());
    QVERIFY2(err.contains("slotCloseWindow"), err.constData());
}

POLYVANE_TEST_MAIN_CORE(TestTermination)
#include "tst_termination.moc"
