// The real program, twice: the second start under the same user ends at once with 0 while
// the first keeps running.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "testenv.h"

namespace {

QProcessEnvironment programEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("POLYVANE_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("POLYVANE_DESKTOP"), QStringLiteral("sim"));
    env.remove(QStringLiteral("POLYVANE_SIM"));
    return env;
}

bool waitForLine(QProcess& process, const QByteArray& text, int timeoutMs)
{
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        seen += process.readAllStandardError();
        if (seen.contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void secondStartEndsAtOnce();
};

void TestProgram::secondStartEndsAtOnce()
{
    QTemporaryDir home;
    QFile conf(QDir(home.path()).filePath(QStringLiteral("polyvane.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[log]\nlevel=4\n");
    conf.close();

    QProcess first;
    first.setProcessEnvironment(programEnvironment(home.path()));
    first.start(QStringLiteral(POLYVANE_PATH), QStringList());
    QVERIFY(first.waitForStarted());
    QVERIFY2(waitForLine(first, "main window shown", 30000), "the first start showed no window");

    QProcess second;
    second.setProcessEnvironment(programEnvironment(home.path()));
    second.start(QStringLiteral(POLYVANE_PATH), QStringList());
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // It ends before building anything of its own: no window, no messenger search, no login.
    const QByteArray secondOutput = second.readAllStandardError();
    QVERIFY2(secondOutput.contains("loaded modules count"), secondOutput.constData());
    QVERIFY2(!secondOutput.contains("main window shown"), secondOutput.constData());

    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

POLYVANE_TEST_MAIN_CORE(TestProgram)
#include "tst_program.moc"
