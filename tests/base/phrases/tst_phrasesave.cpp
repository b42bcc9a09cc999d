#include <QProcess>
#include <QTest>

#include "phraselibrary.h"
#include "testenv.h"

// Saving runs in a second process that shares this test's POLYVANE_HOME, so that the
// process can really be killed in the middle of a save and the store read back afresh.
class TestPhraseSave : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveKeepsThePreviousLibrary();

private:
    QByteArray runChild(const QString& mode);
    QByteArray expectedDigest(int types, int perType, const QString& seed, int repeat = 1);
};

QByteArray TestPhraseSave::runChild(const QString& mode)
{
    QProcess child;
    child.start(QStringLiteral(PHRASESAVE_CHILD), {mode});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        qWarning() << mode << child.readAllStandardError();
        return QByteArray();
    }
    return child.readAllStandardOutput().trimmed();
}

QByteArray TestPhraseSave::expectedDigest(int types, int perType, const QString& seed, int repeat)
{
    DataMgr data;
    phrasetest::fillLibrary(data, types, perType, seed, repeat);
    return "digest " + phrasetest::libraryDigest(data) + ' ' + QByteArray::number(types);
}

void TestPhraseSave::killedSaveKeepsThePreviousLibrary()
{
    QVERIFY(runChild("seed").isEmpty());
    const QByteArray seeded = expectedDigest(3, 4, "seed");
    QCOMPARE(runChild("dump"), seeded);

    QProcess child;
    child.start(QStringLiteral(PHRASESAVE_CHILD), {QStringLiteral("bigsave")});
    QByteArray output;
    while (!output.contains("midway\n")) {
        QVERIFY2(child.waitForReadyRead(60000), output.constData());
        output += child.readAllStandardOutput();
    }
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    output += child.readAllStandardOutput();
    QVERIFY2(output.startsWith("loaded 3\nsaving\nmidway\n"), output.constData());
    // The kill has to land inside the save for this case to mean anything.
    QVERIFY2(!output.contains("saved"), "the save finished before the kill");
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QCOMPARE(runChild("dump"), seeded);

    // The same save left to finish replaces the library: the dump above saw the store.
    QCOMPARE(runChild("bigsave"), QByteArray("loaded 3\nsaving\nmidway\nsaved"));
    QCOMPARE(runChild("dump"), expectedDigest(100, 100, "big", 2));
}

POLYVANE_TEST_MAIN_CORE(TestPhraseSave)
#include "tst_phrasesave.moc"
