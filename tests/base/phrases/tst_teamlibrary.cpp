// The team library follows its file: written in place, replaced by a rename, broken, gone.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <bg/bridge.h>

#include <cstdio>

#include "base/phrases/phraseexchange.h"
#include "base/phrases/teamlibrary.h"
#include "testenv.h"

namespace {

// Generous: the library reacts within about two seconds by design, but a loaded machine
// under the sanitizers must not make the test fail.
constexpr int WaitMs = 8000;

PhraseBook book(const QString& category, const QStringList& titles)
{
    PhraseBook result;
    PhraseBookCategory c{category, {}};
    for (const QString& title : titles)
        c.phrases.append({title, title + QStringLiteral("的内容")});
    result.categories.append(c);
    return result;
}

QString titles(const TeamLibrary& team)
{
    QStringList out;
    for (const PhraseBookCategory& category : team.book().categories) {
        QStringList phrases;
        for (const PhraseBookEntry& entry : category.phrases)
            phrases << entry.title;
        out << category.title + QLatin1Char('[') + phrases.join(QLatin1Char(',')) +
                   QLatin1Char(']');
    }
    return out.join(QLatin1Char(' '));
}

bool writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// What editors and sync tools do: write a new file beside it and rename it over the old one.
bool replaceByRename(const QString& path, const QByteArray& bytes)
{
    const QString temporary = path + QStringLiteral(".tmp~");
    return writeInPlace(temporary, bytes) && std::rename(QFile::encodeName(temporary).constData(),
                                                         QFile::encodeName(path).constData()) == 0;
}

} // namespace

class TestTeamLibrary : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void followsWritesAndRenames_data();
    void followsWritesAndRenames();
    void invalidFileKeepsTheLastGoodCopy();
    void missingFileThenCreated();
    void emptyPathFollowsNothing();

private:
    QString m_dir;
};

void TestTeamLibrary::init()
{
    m_dir = QString::fromStdString(bg::dataDirectory()) + QStringLiteral("/team-") +
            QTest::currentTestFunction() + QLatin1Char('-') +
            QString::fromLatin1(QTest::currentDataTag());
    QDir(m_dir).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir));
}

void TestTeamLibrary::followsWritesAndRenames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("json") << "team.json";
    QTest::newRow("csv") << "team.csv";
}

void TestTeamLibrary::followsWritesAndRenames()
{
    QFETCH(QString, name);
    const QString path = m_dir + QLatin1Char('/') + name;
    const PhraseExchange::Format format = PhraseExchange::formatOf(path);
    QVERIFY(writeInPlace(path, PhraseExchange::write(book("团队", {"a"}), format)));

    TeamLibrary team;
    team.setPath(path);
    QTRY_VERIFY_WITH_TIMEOUT(team.hasBook(), WaitMs);
    QCOMPARE(titles(team), QStringLiteral("团队[a]"));

    QVERIFY(writeInPlace(path, PhraseExchange::write(book("团队", {"a", "b"}), format)));
    QTRY_COMPARE_WITH_TIMEOUT(titles(team), QStringLiteral("团队[a,b]"), WaitMs);

    // Twice: the second rename must be seen too, though the first took the watched file away.
    QVERIFY(replaceByRename(path, PhraseExchange::write(book("团队", {"c"}), format)));
    QTRY_COMPARE_WITH_TIMEOUT(titles(team), QStringLiteral("团队[c]"), WaitMs);
    QVERIFY(replaceByRename(path, PhraseExchange::write(book("换了", {"d"}), format)));
    QTRY_COMPARE_WITH_TIMEOUT(titles(team), QStringLiteral("换了[d]"), WaitMs);
    QVERIFY(team.error().isEmpty());

    // Never written by us.
    QCOMPARE(PhraseExchange::readFile(path).book, book("换了", {"d"}));
}

void TestTeamLibrary::invalidFileKeepsTheLastGoodCopy()
{
    const QString path = m_dir + QStringLiteral("/team.json");
    QVERIFY(writeInPlace(path, PhraseExchange::write(book("好", {"g"}), PhraseExchange::Json)));
    TeamLibrary team;
    team.setPath(path);
    QTRY_VERIFY_WITH_TIMEOUT(team.hasBook(), WaitMs);

    QVERIFY(writeInPlace(path, "{\"format\":\"polyvane-phrases\",\"version\":1,"));
    QTRY_VERIFY_WITH_TIMEOUT(!team.error().isEmpty(), WaitMs);
    QVERIFY2(team.error().startsWith(QStringLiteral("JSON 第 1 行")), qPrintable(team.error()));
    QCOMPARE(titles(team), QStringLiteral("好[g]"));

    // Gone altogether: still the last good copy, with the reason.
    QVERIFY(QFile::remove(path));
    QTRY_VERIFY_WITH_TIMEOUT(team.error().contains(QStringLiteral("无法读取")), WaitMs);
    QCOMPARE(titles(team), QStringLiteral("好[g]"));

    QVERIFY(
        replaceByRename(path, PhraseExchange::write(book("又好", {"h"}), PhraseExchange::Json)));
    QTRY_COMPARE_WITH_TIMEOUT(titles(team), QStringLiteral("又好[h]"), WaitMs);
    QVERIFY(team.error().isEmpty());
}

void TestTeamLibrary::missingFileThenCreated()
{
    const QString path = m_dir + QStringLiteral("/later.csv");
    TeamLibrary team;
    QSignalSpy changed(&team, &TeamLibrary::changed);
    team.setPath(path);
    QTRY_VERIFY_WITH_TIMEOUT(!team.error().isEmpty(), WaitMs);
    QVERIFY(!team.hasBook());
    QVERIFY(writeInPlace(path, PhraseExchange::write(book("后来", {"x"}), PhraseExchange::Csv)));
    QTRY_COMPARE_WITH_TIMEOUT(titles(team), QStringLiteral("后来[x]"), WaitMs);
    QVERIFY(changed.count() >= 2);
}

void TestTeamLibrary::emptyPathFollowsNothing()
{
    const QString path = m_dir + QStringLiteral("/team.json");
    QVERIFY(writeInPlace(path, PhraseExchange::write(book("团队", {"a"}), PhraseExchange::Json)));
    TeamLibrary team;
    team.setPath(path);
    QTRY_VERIFY_WITH_TIMEOUT(team.hasBook(), WaitMs);
    team.setPath(QString());
    QVERIFY(!team.hasBook());
    QVERIFY(team.book().isEmpty());
    // A change of the old file no longer reaches it.
    QVERIFY(writeInPlace(path, PhraseExchange::write(book("团队", {"b"}), PhraseExchange::Json)));
    QTest::qWait(TeamLibrary::SettleMs + TeamLibrary::PollMs + 500);
    QVERIFY(!team.hasBook());
}

POLYVANE_TEST_MAIN_CORE(TestTeamLibrary)
#include "tst_teamlibrary.moc"
