// --export-phrases and --import-phrases as real processes: alone on the saved library, and
// handed to a running primary copy whose later save must not undo them.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <bg/bridge.h>

#include "gui/app/phrasecommand.h"
#include "base/phrases/phrasebook.h"
#include "base/phrases/phraseexchange.h"
#include "testenv.h"

namespace {

struct Outcome
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Outcome runProbe(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PHRASECOMMAND_PROBE), arguments);
    Outcome outcome;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

QString file(const QString& name)
{
    return QString::fromStdString(bg::dataDirectory()) + QLatin1Char('/') + name;
}

PhraseBook book(const QString& category, const QStringList& titles)
{
    PhraseBook result;
    PhraseBookCategory c{category, {}};
    for (const QString& title : titles)
        c.phrases.append({title, title + QStringLiteral("\n内容")});
    result.categories.append(c);
    return result;
}

// The saved library, as an export of a copy that runs alone gives it.
PhraseBook savedLibrary()
{
    const QString out = file(QStringLiteral("saved.json"));
    QFile::remove(out);
    const Outcome outcome = runProbe({QStringLiteral("--export-phrases"), out});
    if (outcome.code != 0)
        return book(QStringLiteral("<export failed: %1>").arg(QString::fromUtf8(outcome.err)), {});
    return PhraseExchange::readFile(out).book;
}

} // namespace

class TestPhraseCommand : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void aloneImportsAndExports();
    void failureSaysWhyAndChangesNothing();
    void handedToTheRunningCopy();
};

void TestPhraseCommand::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("replace");

    QTest::newRow("export") << QStringList{"--export-phrases", "a.json"}
                            << int(PhraseCommand::Export) << false;
    QTest::newRow("import merge") << QStringList{"--import-phrases", "a.CSV"}
                                  << int(PhraseCommand::Import) << false;
    QTest::newRow("import replace") << QStringList{"--replace", "--import-phrases", "a.json"}
                                    << int(PhraseCommand::Import) << true;
    QTest::newRow("no file") << QStringList{"--import-phrases"} << int(PhraseCommand::NoOperation)
                             << false;
    QTest::newRow("option for a file")
        << QStringList{"--import-phrases", "--replace"} << int(PhraseCommand::NoOperation) << false;
    QTest::newRow("two jobs") << QStringList{"--import-phrases", "a.json", "--export-phrases",
                                             "b.json"}
                              << int(PhraseCommand::NoOperation) << false;
    QTest::newRow("replace on export") << QStringList{"--export-phrases", "a.json", "--replace"}
                                       << int(PhraseCommand::NoOperation) << false;
    QTest::newRow("other extension")
        << QStringList{"--export-phrases", "a.txt"} << int(PhraseCommand::NoOperation) << false;
}

void TestPhraseCommand::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, operation);
    QFETCH(bool, replace);
    QString error;
    const PhraseCommand::Request request =
        PhraseCommand::parse(QStringList{"Polyvane"} + arguments, &error);
    QCOMPARE(int(request.operation), operation);
    QCOMPARE(request.replace, replace);
    QCOMPARE(error.isEmpty(), operation != PhraseCommand::NoOperation);

    if (operation == PhraseCommand::NoOperation) {
        // The program says why in one line on stderr and ends with the usage code.
        const Outcome outcome = runProbe(arguments);
        QCOMPARE(outcome.code, int(PhraseCommand::Usage));
        QCOMPARE(outcome.err.count('\n'), 1);
        QCOMPARE(QString::fromUtf8(outcome.err.trimmed()), error);
    }
}

void TestPhraseCommand::aloneImportsAndExports()
{
    const QString in = file(QStringLiteral("in.csv"));
    QVERIFY(PhraseExchange::writeFile(book(QStringLiteral("甲"), {"a", "b"}), in, nullptr));
    Outcome outcome =
        runProbe({QStringLiteral("--import-phrases"), in, QStringLiteral("--replace")});
    QCOMPARE(outcome.code, 0);
    QVERIFY2(outcome.out.contains("2"), outcome.out.constData());
    QVERIFY(outcome.err.isEmpty());
    QCOMPARE(savedLibrary(), book(QStringLiteral("甲"), {"a", "b"}));

    // A relative name is taken in the command's own working folder.
    QVERIFY(PhraseExchange::writeFile(book(QStringLiteral("甲"), {"b", "c"}), in, nullptr));
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(bg::dataDirectory()));
    process.start(QStringLiteral(PHRASECOMMAND_PROBE), {"--import-phrases", "in.csv"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(savedLibrary(), book(QStringLiteral("甲"), {"a", "b", "c"}));
}

void TestPhraseCommand::failureSaysWhyAndChangesNothing()
{
    const QString in = file(QStringLiteral("keep.json"));
    QVERIFY(PhraseExchange::writeFile(book(QStringLiteral("留"), {"k"}), in, nullptr));
    QCOMPARE(runProbe({QStringLiteral("--import-phrases"), in, QStringLiteral("--replace")}).code,
             0);

    const QString bad = file(QStringLiteral("bad.csv"));
    QFile badFile(bad);
    QVERIFY(badFile.open(QIODevice::WriteOnly));
    badFile.write("\xEF\xBB\xBF分类,标题,内容\r\nx,\"open\r\n");
    badFile.close();
    const Outcome outcome = runProbe({QStringLiteral("--import-phrases"), bad});
    QCOMPARE(outcome.code, int(PhraseCommand::Failed));
    QCOMPARE(outcome.err.count('\n'), 1);
    QVERIFY2(QString::fromUtf8(outcome.err).contains(QStringLiteral("CSV 第 2 行")),
             outcome.err.constData());
    QCOMPARE(savedLibrary(), book(QStringLiteral("留"), {"k"}));

    const Outcome missing = runProbe({QStringLiteral("--import-phrases"), file("none.json")});
    QCOMPARE(missing.code, int(PhraseCommand::Failed));
    QVERIFY(!missing.err.isEmpty());
}

void TestPhraseCommand::handedToTheRunningCopy()
{
    const QString in = file(QStringLiteral("start.json"));
    QVERIFY(PhraseExchange::writeFile(book(QStringLiteral("旧"), {"o"}), in, nullptr));
    QCOMPARE(runProbe({QStringLiteral("--import-phrases"), in, QStringLiteral("--replace")}).code,
             0);

    QProcess primary;
    primary.start(QStringLiteral(PHRASECOMMAND_PROBE), {QStringLiteral("primary")});
    QVERIFY(primary.waitForReadyRead(30000));
    QCOMPARE(primary.readLine().trimmed(), QByteArray("ready"));

    const QString next = file(QStringLiteral("next.csv"));
    QVERIFY(PhraseExchange::writeFile(book(QStringLiteral("新"), {"n1", "n2"}), next, nullptr));
    const Outcome imported =
        runProbe({QStringLiteral("--import-phrases"), next, QStringLiteral("--replace")});
    QCOMPARE(imported.code, 0);
    QVERIFY(primary.waitForReadyRead(10000));
    QCOMPARE(primary.readLine().trimmed(), QByteArray("event replaced"));

    // An export while it runs comes from the running copy, and its errors come back too.
    const QString out = file(QStringLiteral("running.json"));
    QCOMPARE(runProbe({QStringLiteral("--export-phrases"), out}).code, 0);
    QCOMPARE(PhraseExchange::readFile(out).book, book(QStringLiteral("新"), {"n1", "n2"}));
    const Outcome bad = runProbe({QStringLiteral("--import-phrases"), file("none.csv")});
    QCOMPARE(bad.code, int(PhraseCommand::Failed));
    QVERIFY2(bad.err.contains("none.csv"), bad.err.constData());

    // Its save at the end keeps what was imported.
    primary.write("quit\n");
    QVERIFY(primary.waitForFinished(30000));
    QCOMPARE(primary.exitCode(), 0);
    QCOMPARE(savedLibrary(), book(QStringLiteral("新"), {"n1", "n2"}));
}

POLYVANE_TEST_MAIN_CORE(TestPhraseCommand)
#include "tst_phrasecommand.moc"
