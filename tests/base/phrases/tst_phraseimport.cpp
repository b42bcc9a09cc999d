// Import plans (merge and replace), applying them to the real store all or nothing, and the
// backups made on the way.

#include <QDir>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <bg/bridge.h>

#include "phraselibrary.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasebackups.h"
#include "base/phrases/phrasebook.h"
#include "base/phrases/phraseexchange.h"
#include "base/phrases/phraseimportplan.h"
#include "base/phrases/phrasetransfer.h"
#include "testenv.h"

namespace {

QString home()
{
    return QString::fromStdString(bg::dataDirectory());
}

// "A:t=c,t2=c2;B:" is category A with two phrases and an empty category B.
PhraseBook book(const QString& spec)
{
    PhraseBook result;
    for (const QString& part : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        PhraseBookCategory category;
        category.title = part.section(QLatin1Char(':'), 0, 0);
        const QString phrases = part.section(QLatin1Char(':'), 1);
        for (const QString& phrase : phrases.split(QLatin1Char(','), Qt::SkipEmptyParts))
            category.phrases.append(
                {phrase.section(QLatin1Char('='), 0, 0), phrase.section(QLatin1Char('='), 1)});
        result.categories.append(category);
    }
    return result;
}

QString spec(const PhraseBook& b)
{
    QStringList parts;
    for (const PhraseBookCategory& category : b.categories) {
        QStringList phrases;
        for (const PhraseBookEntry& entry : category.phrases)
            phrases << entry.title + QLatin1Char('=') + entry.content;
        parts << category.title + QLatin1Char(':') + phrases.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char(';'));
}

bool writeFile(const PhraseBook& b, const QString& path)
{
    return PhraseExchange::writeFile(b, path, nullptr);
}

} // namespace

class TestPhraseImport : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void mergeRules_data();
    void mergeRules();
    void applySavesAndBacksUpFirst();
    void failedSaveChangesNothing();
    void mergeKeepsUsage();
    void backupRotationKeepsTheNewest();
    void routineBackupAtMostOncePerDay();
    void restoreBacksUpTheCurrentLibraryFirst();

private:
    QString m_backups;
};

void TestPhraseImport::init()
{
    DataMgr data;
    data.clearAll();
    QVERIFY(data.saveToFile());
    m_backups = home() + QStringLiteral("/backups-") + QTest::currentTestFunction();
    QDir(m_backups).removeRecursively();
}

void TestPhraseImport::mergeRules_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("result");
    // categories added, merged; phrases added, skipped
    QTest::addColumn<QList<int>>("counts");

    QTest::newRow("new category appended")
        << "A:a=1"
        << "B:b=2" << false << "A:a=1;B:b=2" << QList<int>{1, 0, 1, 0};
    QTest::newRow("same name merged into")
        << "A:a=1;B:"
        << "B:b=2;A:c=3" << false << "A:a=1,c=3;B:b=2" << QList<int>{0, 2, 2, 0};
    QTest::newRow("identical phrase skipped")
        << "A:a=1,b=2"
        << "A:b=2,a=1,n=3" << false << "A:a=1,b=2,n=3" << QList<int>{0, 1, 1, 2};
    QTest::newRow("same title other content added")
        << "A:a=1"
        << "A:a=2" << false << "A:a=1,a=2" << QList<int>{0, 1, 1, 0};
    QTest::newRow("same phrase other category added")
        << "A:a=1"
        << "B:a=1" << false << "A:a=1;B:a=1" << QList<int>{1, 0, 1, 0};
    QTest::newRow("name compared exactly")
        << "A:a=1"
        << "a:a=1;A :a=1" << false << "A:a=1;a:a=1;A :a=1" << QList<int>{2, 0, 2, 0};
    QTest::newRow("file's own repeats kept")
        << ""
        << "A:a=1,a=1;A:a=1" << false << "A:a=1,a=1;A:a=1" << QList<int>{2, 0, 3, 0};
    QTest::newRow("first of two same-named merged into")
        << "A:a=1;A:b=2"
        << "A:b=2" << false << "A:a=1,b=2;A:b=2" << QList<int>{0, 1, 1, 0};
    QTest::newRow("empty file merges nothing") << "A:a=1"
                                               << "" << false << "A:a=1" << QList<int>{0, 0, 0, 0};
    QTest::newRow("replace") << "A:a=1;B:b=2"
                             << "A:a=1;C:" << true << "A:a=1;C:" << QList<int>{2, 0, 1, 0};
}

void TestPhraseImport::mergeRules()
{
    QFETCH(QString, current);
    QFETCH(QString, incoming);
    QFETCH(bool, replace);
    QFETCH(QString, result);
    QFETCH(QList<int>, counts);

    const PhraseImportPlan plan =
        PhraseImportPlan::make(book(current), book(incoming),
                               replace ? PhraseImportPlan::Replace : PhraseImportPlan::Merge);
    QCOMPARE(spec(plan.result), result);
    QCOMPARE((QList<int>{plan.categoriesAdded, plan.categoriesMerged, plan.phrasesAdded,
                         plan.phrasesSkipped}),
             counts);
    QVERIFY(!plan.preview().isEmpty());
    if (replace) {
        QCOMPARE(plan.categoriesRemoved, book(current).categories.size());
        QCOMPARE(plan.phrasesRemoved, book(current).phraseCount());
    }
}

void TestPhraseImport::applySavesAndBacksUpFirst()
{
    DataMgr data;
    book("A:a=1;B:b=2").replaceInto(data);
    QVERIFY(data.saveToFile());
    const QString file = home() + QStringLiteral("/in.json");
    QVERIFY(writeFile(book("A:a=1,c=3;C:d=4"), file));

    PhraseTransfer transfer(data, m_backups);
    PhraseImportPlan plan;
    QString error;
    QVERIFY2(transfer.prepare(file, PhraseImportPlan::Merge, &plan, &error), qPrintable(error));
    // Nothing has changed yet: no backup, the same library.
    QVERIFY(transfer.backups().list().isEmpty());
    QCOMPARE(spec(PhraseBook::fromData(data)), QStringLiteral("A:a=1;B:b=2"));
    QCOMPARE(plan.preview(),
             QStringLiteral("将新增 1 个分类、2 条话术，并入同名分类 1 个，跳过相同话术 1 条"));

    QVERIFY2(transfer.apply(plan, &error), qPrintable(error));
    QCOMPARE(spec(PhraseBook::fromData(DataMgr())), QStringLiteral("A:a=1,c=3;B:b=2;C:d=4"));
    const QVector<PhraseBackups::Entry> backups = transfer.backups().list();
    QCOMPARE(backups.size(), 1);
    QCOMPARE(backups[0].categories, 2);
    QCOMPARE(backups[0].phrases, 2);
    const PhraseExchange::ReadResult saved = PhraseExchange::readFile(backups[0].path);
    QCOMPARE(spec(saved.book), QStringLiteral("A:a=1;B:b=2"));
}

void TestPhraseImport::mergeKeepsUsage()
{
    DataMgr data;
    book("A:a=1,b=2;B:c=3").replaceInto(data);
    data.noteSent(0, 1);
    data.noteSent(0, 1);
    data.noteSent(1, 0);
    QVERIFY(data.saveToFile());
    const QString file = home() + QStringLiteral("/more.json");
    QVERIFY(writeFile(book("A:a=1,d=4;C:e=5"), file));

    PhraseTransfer transfer(data, m_backups);
    PhraseImportPlan plan;
    QString error;
    QVERIFY2(transfer.prepare(file, PhraseImportPlan::Merge, &plan, &error), qPrintable(error));
    QVERIFY2(transfer.apply(plan, &error), qPrintable(error));
    QCOMPARE(spec(PhraseBook::fromData(data)), QStringLiteral("A:a=1,b=2,d=4;B:c=3;C:e=5"));
    QCOMPARE(data.usageCount(0, 1), 2u);
    QCOMPARE(data.usageCount(1, 0), 1u);
    QCOMPARE(data.usageCount(0, 2), 0u);
    // And so after the next start.
    const DataMgr reloaded;
    QCOMPARE(reloaded.usageCount(0, 1), 2u);
    QCOMPARE(reloaded.usageCount(1, 0), 1u);
}

void TestPhraseImport::failedSaveChangesNothing()
{
    DataMgr data;
    book("A:a=1").replaceInto(data);
    QVERIFY(data.saveToFile());
    const QString file = home() + QStringLiteral("/in.csv");
    QVERIFY(writeFile(book("B:b=2"), file));

    // Another connection holds the store's write lock, so the save cannot write a key.
    sqlite3* other = nullptr;
    const std::string path = bg::dataDirectory() + "/store.sqlite";
    QCOMPARE(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    PhraseTransfer transfer(data, m_backups);
    QString error;
    const bool imported = transfer.importFile(file, PhraseImportPlan::Replace, nullptr, &error);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(!imported);
    QVERIFY(!error.isEmpty());
    QCOMPARE(spec(PhraseBook::fromData(data)), QStringLiteral("A:a=1"));
    QCOMPARE(spec(PhraseBook::fromData(DataMgr())), QStringLiteral("A:a=1"));
}

void TestPhraseImport::backupRotationKeepsTheNewest()
{
    PhraseBackups backups(m_backups);
    const QDateTime start(QDate(2026, 3, 1), QTime(8, 0));
    for (int n = 0; n < PhraseBackups::Keep + 3; ++n)
        QVERIFY(backups.backup(book(QStringLiteral("A:n=%1").arg(n)), nullptr, nullptr,
                               start.addSecs(n * 60)));
    // Two within one millisecond get two files.
    QVERIFY(backups.backup(book("A:n=last"), nullptr, nullptr, start.addSecs(3600)));
    QVERIFY(backups.backup(book("A:n=last2"), nullptr, nullptr, start.addSecs(3600)));

    const QVector<PhraseBackups::Entry> entries = backups.list();
    QCOMPARE(entries.size(), PhraseBackups::Keep);
    QCOMPARE(QDir(m_backups).entryList(QDir::Files).size(), PhraseBackups::Keep);
    QCOMPARE(spec(PhraseExchange::readFile(entries[0].path).book), QStringLiteral("A:n=last2"));
    QCOMPARE(spec(PhraseExchange::readFile(entries[1].path).book), QStringLiteral("A:n=last"));
    // The oldest kept is the 5th of the first run (25 written, 20 kept).
    QCOMPARE(entries.last().time, start.addSecs(5 * 60));
    QVERIFY(entries[0].path.contains(QStringLiteral("/phrases-20260301-090000-000")));
}

void TestPhraseImport::routineBackupAtMostOncePerDay()
{
    PhraseBackups backups(m_backups);
    const QDateTime start(QDate(2026, 3, 1), QTime(8, 0));
    QVERIFY(backups.backupIfDue(book("A:"), start));
    QVERIFY(!backups.backupIfDue(book("A:"), start.addSecs(23 * 3600)));
    QVERIFY(backups.backupIfDue(book("A:"), start.addSecs(24 * 3600)));
    // A clock set back does not stop backups for good.
    QVERIFY(backups.backupIfDue(book("A:"), start.addDays(-5)));
    QCOMPARE(backups.list().size(), 3);
}

void TestPhraseImport::restoreBacksUpTheCurrentLibraryFirst()
{
    DataMgr data;
    PhraseTransfer transfer(data, m_backups);
    const QDateTime start(QDate(2026, 3, 1), QTime(8, 0));
    // The backup to restore is the oldest, so the backup of the current library pushes it out.
    QVERIFY(transfer.backups().backup(book("Old:o=1"), nullptr, nullptr, start));
    for (int n = 1; n < PhraseBackups::Keep; ++n)
        QVERIFY(transfer.backups().backup(book("X:"), nullptr, nullptr, start.addSecs(n)));
    const QString oldest = transfer.backups().list().last().path;

    book("Now:n=2").replaceInto(data);
    QVERIFY(data.saveToFile());
    PhraseImportPlan done;
    QString error;
    QVERIFY2(transfer.restore(oldest, &done, &error), qPrintable(error));
    QCOMPARE(spec(PhraseBook::fromData(DataMgr())), QStringLiteral("Old:o=1"));
    const QVector<PhraseBackups::Entry> entries = transfer.backups().list();
    QCOMPARE(entries.size(), PhraseBackups::Keep);
    QCOMPARE(spec(PhraseExchange::readFile(entries[0].path).book), QStringLiteral("Now:n=2"));
    QVERIFY(!QFile::exists(oldest));
}

POLYVANE_TEST_MAIN_CORE(TestPhraseImport)
#include "tst_phraseimport.moc"
