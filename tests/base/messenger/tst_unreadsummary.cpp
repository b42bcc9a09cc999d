// What the unread dots of the account column add up to: the tray tooltip, the window title,
// the badge's text, and the rows a tray click and the "next unread" key go to.
#include <QTest>

#include "base/messenger/unreadsummary.h"
#include "testenv.h"

Q_DECLARE_METATYPE(QVector<UnreadSummary::Row>)

namespace {

// The rows named by `names`, those in `unread` with their dot.
QVector<UnreadSummary::Row> rows(const QStringList& names, const QString& unread)
{
    QVector<UnreadSummary::Row> out;
    for (int i = 0; i < names.size(); ++i)
        out.append({names.at(i), unread.at(i) == QLatin1Char('x')});
    return out;
}

const QStringList kFour{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                        QStringLiteral("赵六")};

} // namespace

class TestUnreadSummary : public QObject
{
    Q_OBJECT

private slots:
    void signsOverUnreadSets_data();
    void signsOverUnreadSets();
    void longToolTipEndsWithAnEllipsis_data();
    void longToolTipEndsWithAnEllipsis();
    void nextUnreadRowWraps_data();
    void nextUnreadRowWraps();
    void changesAreSeenInNamesAndDots();
};

void TestUnreadSummary::signsOverUnreadSets_data()
{
    QTest::addColumn<QVector<UnreadSummary::Row>>("input");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<int>("firstRow");

    QTest::newRow("no accounts") << QVector<UnreadSummary::Row>() << QStringLiteral("Polyvane")
                                 << QStringLiteral("Mosaiq") << QString() << -1;
    QTest::newRow("none unread") << rows(kFour, QStringLiteral("...."))
                                 << QStringLiteral("Polyvane") << QStringLiteral("Mosaiq")
                                 << QString() << -1;
    QTest::newRow("one unread") << rows(kFour, QStringLiteral("..x."))
                                << QStringLiteral("Polyvane — 1 个账号有未读消息: 王五")
                                << QStringLiteral("Mosaiq (1)")
                                << QStringLiteral("1 个账号有未读消息") << 2;
    QTest::newRow("two unread, in row order")
        << rows(kFour, QStringLiteral("xx.."))
        << QStringLiteral("Polyvane — 2 个账号有未读消息: 张三, 李四")
        << QStringLiteral("Mosaiq (2)") << QStringLiteral("2 个账号有未读消息") << 0;
    QTest::newRow("all unread") << rows(kFour, QStringLiteral("xxxx"))
                                << QStringLiteral(
                                       "Polyvane — 4 个账号有未读消息: 张三, 李四, 王五, 赵六")
                                << QStringLiteral("Mosaiq (4)")
                                << QStringLiteral("4 个账号有未读消息") << 0;
    // Two accounts may show the same name; both count.
    QTest::newRow("same name twice")
        << rows({QStringLiteral("客服"), QStringLiteral("客服")}, QStringLiteral("xx"))
        << QStringLiteral("Polyvane — 2 个账号有未读消息: 客服, 客服")
        << QStringLiteral("Mosaiq (2)") << QStringLiteral("2 个账号有未读消息") << 0;
}

void TestUnreadSummary::signsOverUnreadSets()
{
    QFETCH(QVector<UnreadSummary::Row>, input);
    QFETCH(QString, toolTip);
    QFETCH(QString, title);
    QFETCH(QString, badge);
    QFETCH(int, firstRow);

    const UnreadSummary summary(input);
    QCOMPARE(summary.trayToolTip(), toolTip);
    QCOMPARE(summary.windowTitle(QStringLiteral("Mosaiq")), title);
    QCOMPARE(summary.badgeText(), badge);
    QCOMPARE(summary.firstRow(), firstRow);
    QCOMPARE(summary.count(), summary.names().size());
    QCOMPARE(summary.count() > 0, !badge.isEmpty());
}

void TestUnreadSummary::longToolTipEndsWithAnEllipsis_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");

    // Ten accounts of twenty characters each do not fit: whole names, then ", …".
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QString(20, QChar(u'甲' + i));
    const QString lead = QStringLiteral("Polyvane — 10 个账号有未读消息: ");
    QString expected = lead;
    for (int i = 0; i < 4; ++i)
        expected += (i ? QStringLiteral(", ") : QString()) + ten.at(i);
    expected += QStringLiteral(", …");
    QTest::newRow("ten long names") << ten << expected;

    // One name longer than the whole room is cut.
    const QString huge(200, QLatin1Char('a'));
    const QString lead1 = QStringLiteral("Polyvane — 1 个账号有未读消息: ");
    QTest::newRow("one huge name")
        << QStringList{huge}
        << lead1 + huge.left(UnreadSummary::MaxToolTipLength - lead1.size() - 1) +
               QStringLiteral("…");
}

void TestUnreadSummary::longToolTipEndsWithAnEllipsis()
{
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    const UnreadSummary summary(rows(names, QString(names.size(), QLatin1Char('x'))));
    QCOMPARE(summary.trayToolTip(), expected);
    QVERIFY(summary.trayToolTip().size() <= UnreadSummary::MaxToolTipLength);
}

void TestUnreadSummary::nextUnreadRowWraps_data()
{
    QTest::addColumn<QString>("unread");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("next");

    QTest::newRow("none unread") << QStringLiteral("....") << 1 << -1;
    QTest::newRow("after the current row") << QStringLiteral("x..x") << 1 << 3;
    QTest::newRow("wraps past the last row") << QStringLiteral("x.x.") << 2 << 0;
    QTest::newRow("the current one is the only unread") << QStringLiteral(".x..") << 1 << 1;
    QTest::newRow("no current row") << QStringLiteral("..x.") << -1 << 2;
}

void TestUnreadSummary::nextUnreadRowWraps()
{
    QFETCH(QString, unread);
    QFETCH(int, current);
    QFETCH(int, next);
    QCOMPARE(UnreadSummary(rows(kFour, unread)).nextUnreadRow(current), next);
}

void TestUnreadSummary::changesAreSeenInNamesAndDots()
{
    // The window only redraws its signs when the summary changes: a renamed account and a
    // dot that moved are changes even when the count stays.
    const UnreadSummary before(rows(kFour, QStringLiteral("x...")));
    QVERIFY(before == UnreadSummary(rows(kFour, QStringLiteral("x..."))));
    QVERIFY(before != UnreadSummary(rows(kFour, QStringLiteral(".x.."))));
    QStringList renamed = kFour;
    renamed[0] = QStringLiteral("老张");
    QVERIFY(before != UnreadSummary(rows(renamed, QStringLiteral("x..."))));
    QVERIFY(before != UnreadSummary(rows(kFour.mid(0, 3), QStringLiteral("x.."))));
}

POLYVANE_TEST_MAIN_CORE(TestUnreadSummary)
#include "tst_unreadsummary.moc"
