// Where the account-switching keys lead from a row, over the rows there are and their dots.
#include <QTest>

#include "base/messenger/accountswitcher.h"
#include "testenv.h"

namespace {

// One row per character, 'x' with an unread dot.
UnreadSummary rowsOf(const QString& dots)
{
    QVector<UnreadSummary::Row> rows;
    for (const QChar c : dots)
        rows.append({QStringLiteral("n"), c == QLatin1Char('x')});
    return UnreadSummary(rows);
}

} // namespace

class TestAccountSwitcher : public QObject
{
    Q_OBJECT

private slots:
    void keysAreBound();
    void target_data();
    void target();
};

void TestAccountSwitcher::keysAreBound()
{
    QList<QKeySequence> keys;
    QList<int> commands;
    for (const AccountSwitcher::Binding& binding : AccountSwitcher::bindings()) {
        keys << binding.keys;
        commands << binding.command;
    }
    QList<QKeySequence> expected;
    for (int n = 1; n <= 9; ++n)
        expected << QKeySequence(QStringLiteral("Ctrl+%1").arg(n));
    expected << QKeySequence(QStringLiteral("Ctrl+Tab"))
             << QKeySequence(QStringLiteral("Ctrl+Shift+Tab"))
             << QKeySequence(QStringLiteral("Ctrl+U"));
    QCOMPARE(keys, expected);
    QCOMPARE(commands, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, AccountSwitcher::NextRow,
                                   AccountSwitcher::PreviousRow, AccountSwitcher::NextUnread}));
}

void TestAccountSwitcher::target_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("dots");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("expected");

    QTest::newRow("Ctrl+1") << int(AccountSwitcher::Row1) << "...." << 2 << 0;
    QTest::newRow("Ctrl+4 of four") << 4 << "...." << 0 << 3;
    QTest::newRow("Ctrl+5 of four") << 5 << "...." << 0 << -1;
    QTest::newRow("Ctrl+9 of nine") << int(AccountSwitcher::Row9) << "........." << 0 << 8;
    QTest::newRow("Ctrl+1 without rows") << int(AccountSwitcher::Row1) << "" << -1 << -1;
    QTest::newRow("next") << int(AccountSwitcher::NextRow) << "...." << 1 << 2;
    QTest::newRow("next past the end") << int(AccountSwitcher::NextRow) << "...." << 3 << 0;
    QTest::newRow("next, none current") << int(AccountSwitcher::NextRow) << "...." << -1 << 0;
    QTest::newRow("next of one") << int(AccountSwitcher::NextRow) << "." << 0 << 0;
    QTest::newRow("previous") << int(AccountSwitcher::PreviousRow) << "...." << 2 << 1;
    QTest::newRow("previous before the start")
        << int(AccountSwitcher::PreviousRow) << "...." << 0 << 3;
    QTest::newRow("previous, none current")
        << int(AccountSwitcher::PreviousRow) << "...." << -1 << 3;
    QTest::newRow("next without rows") << int(AccountSwitcher::NextRow) << "" << -1 << -1;
    QTest::newRow("unread after current") << int(AccountSwitcher::NextUnread) << "x..x" << 1 << 3;
    QTest::newRow("unread round the end") << int(AccountSwitcher::NextUnread) << "x..x" << 3 << 0;
    QTest::newRow("nothing unread") << int(AccountSwitcher::NextUnread) << "...." << 1 << -1;
}

void TestAccountSwitcher::target()
{
    QFETCH(int, command);
    QFETCH(QString, dots);
    QFETCH(int, current);
    QFETCH(int, expected);
    QCOMPARE(AccountSwitcher::target(AccountSwitcher::Command(command), current, dots.size(),
                                     rowsOf(dots)),
             expected);
}

POLYVANE_TEST_MAIN_CORE(TestAccountSwitcher)
#include "tst_accountswitcher.moc"
