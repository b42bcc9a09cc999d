#include <QTest>

#include "base/phrases/phrasevieworder.h"
#include "testenv.h"

namespace {

// "3,0,5|1,1" -> per category, per phrase.
QVector<QVector<quint32>> parseCounts(const QString& text)
{
    QVector<QVector<quint32>> counts;
    for (const QString& category : text.split('|')) {
        QVector<quint32> phrases;
        for (const QString& count : category.split(',', Qt::SkipEmptyParts))
            phrases.append(count.toUInt());
        counts.append(phrases);
    }
    return counts;
}

// The places row by row, in the same form, checking that rowOf() is the way back.
QString placesByRow(const PhraseViewOrder& order, const QVector<int>& sizes)
{
    QStringList categories;
    for (int k = 0; k < sizes.size(); ++k) {
        QStringList rows;
        for (int row = 0; row < sizes.at(k); ++row) {
            const int phrase = order.phraseAt(k, row);
            if (order.rowOf(k, phrase) != row)
                return QStringLiteral("rowOf(%1, %2) is not %3").arg(k).arg(phrase).arg(row);
            rows << QString::number(phrase);
        }
        categories << rows.join(',');
    }
    return categories.join('|');
}

QVector<int> sizesOf(const QVector<QVector<quint32>>& counts)
{
    QVector<int> sizes;
    for (const QVector<quint32>& category : counts)
        sizes.append(category.size());
    return sizes;
}

} // namespace

class TestPhraseViewOrder : public QObject
{
    Q_OBJECT

private slots:
    void ordersByUsage_data();
    void ordersByUsage();
    void followsTheLibraryWithoutSortingAgain();
    void libraryOrderIsThePlaceItself();
};

void TestPhraseViewOrder::ordersByUsage_data()
{
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("expected");
    QTest::newRow("never sent") << "0,0,0"
                                << "0,1,2";
    QTest::newRow("most first") << "1,7,3"
                                << "1,2,0";
    QTest::newRow("ties keep library order") << "2,5,2,5,0"
                                             << "1,3,0,2,4";
    QTest::newRow("large counts") << "4294967295,1,4294967294"
                                  << "0,2,1";
    QTest::newRow("categories apart") << "0,9|5,0,5||3"
                                      << "1,0|0,2,1||0";
}

void TestPhraseViewOrder::ordersByUsage()
{
    QFETCH(QString, counts);
    QFETCH(QString, expected);
    const QVector<QVector<quint32>> parsed = parseCounts(counts);
    PhraseViewOrder order;
    order.setUsageOrder(parsed);
    QVERIFY(order.byUsage());
    QCOMPARE(placesByRow(order, sizesOf(parsed)), expected);
    // Past the end of a category there is no phrase and no row.
    QCOMPARE(order.phraseAt(0, parsed.at(0).size()), -1);
    QCOMPARE(order.rowOf(0, parsed.at(0).size()), -1);
    QCOMPARE(order.phraseAt(0, -1), -1);
}

void TestPhraseViewOrder::followsTheLibraryWithoutSortingAgain()
{
    PhraseViewOrder order;
    order.setUsageOrder(parseCounts("0,4,1,4|2"));
    QCOMPARE(placesByRow(order, {4, 1}), QStringLiteral("1,3,2,0|0"));

    // The phrase at place 1 goes: the later places close up, the rows keep their order.
    order.phraseRemoved(0, 1);
    QCOMPARE(placesByRow(order, {3, 1}), QStringLiteral("2,1,0|0"));
    // A new phrase is last in the library and, never sent, last in the rows.
    order.phraseAppended(0);
    QCOMPARE(placesByRow(order, {4, 1}), QStringLiteral("2,1,0,3|0"));
    // A place that is not there changes nothing.
    order.phraseRemoved(0, 9);
    QCOMPARE(placesByRow(order, {4, 1}), QStringLiteral("2,1,0,3|0"));

    order.categoryAppended();
    order.phraseAppended(2);
    order.phraseAppended(2);
    QCOMPARE(placesByRow(order, {4, 1, 2}), QStringLiteral("2,1,0,3|0|0,1"));
    order.categoryRemoved(0);
    QCOMPARE(placesByRow(order, {1, 2}), QStringLiteral("0|0,1"));

    // Sorting again uses the new counts.
    order.setUsageOrder(parseCounts("1|0,3"));
    QCOMPARE(placesByRow(order, {1, 2}), QStringLiteral("0|1,0"));
}

void TestPhraseViewOrder::libraryOrderIsThePlaceItself()
{
    PhraseViewOrder order;
    order.setUsageOrder(parseCounts("0,4"));
    order.setLibraryOrder();
    QVERIFY(!order.byUsage());
    QCOMPARE(placesByRow(order, {2, 3}), QStringLiteral("0,1|0,1,2"));
    // Changes of the library need no bookkeeping in library order.
    order.phraseRemoved(0, 0);
    order.categoryAppended();
    QCOMPARE(order.phraseAt(0, 1), 1);
    QCOMPARE(order.rowOf(5, 7), 7);
    QCOMPARE(order.rowOf(0, -1), -1);
}

POLYVANE_TEST_MAIN_CORE(TestPhraseViewOrder)
#include "tst_phrasevieworder.moc"
