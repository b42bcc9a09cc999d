#include <QTest>

#include <algorithm>
#include <string>

#include "base/phrases/phrasematcher.h"
#include "base/phrases/pinyintable.h"
#include "testenv.h"

Q_DECLARE_METATYPE(PhraseMatcher::Tier)
Q_DECLARE_METATYPE(PhraseMatcher::Field)

class TestPhraseMatcher : public QObject
{
    Q_OBJECT

private slots:
    void readingsOfPolyphones_data();
    void readingsOfPolyphones();
    void findsOnePhrase_data();
    void findsOnePhrase();
    void ranksByTierThenUsageThenOrder();
    void reusesTheCallersVector();
};

void TestPhraseMatcher::readingsOfPolyphones_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one reading") << "欢" << QStringList{"huan"};
    QTest::newRow("行") << "行" << QStringList{"hang", "xing"};
    QTest::newRow("重") << "重" << QStringList{"chong", "zhong"};
    QTest::newRow("ü both ways") << "绿" << QStringList{"lv", "lu"};
    QTest::newRow("not Chinese") << "A" << QStringList{};
}

void TestPhraseMatcher::readingsOfPolyphones()
{
    QFETCH(QString, character);
    QFETCH(QStringList, expected);
    const int row = PinyinTable::find(character.at(0).unicode());
    QStringList readings;
    for (int i = 0; i < PinyinTable::readingCount(row); ++i)
        readings << QString::fromStdString(std::string(PinyinTable::reading(row, i)));
    for (const QString& reading : expected)
        QVERIFY2(readings.contains(reading), qPrintable(readings.join(',')));
    QCOMPARE(row < 0, expected.isEmpty());
    if (row >= 0)
        QVERIFY(PinyinTable::initials(row) & (1u << (expected.first().at(0).unicode() - 'a')));
}

void TestPhraseMatcher::findsOnePhrase_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    QTest::addColumn<PhraseMatcher::Tier>("tier");
    QTest::addColumn<PhraseMatcher::Field>("field");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    const auto T = PhraseMatcher::Title;
    const auto C = PhraseMatcher::Content;
    const QString welcome = "欢迎光临";
    QTest::newRow("initials") << welcome << ""
                              << "hy" << true << PhraseMatcher::TitlePrefix << T << 0 << 2;
    QTest::newRow("full pinyin") << welcome << ""
                                 << "huanying" << true << PhraseMatcher::TitlePrefix << T << 0 << 2;
    QTest::newRow("cut short") << welcome << ""
                               << "huany" << true << PhraseMatcher::TitlePrefix << T << 0 << 2;
    QTest::newRow("mixed with a character")
        << welcome << ""
        << "hy光" << true << PhraseMatcher::TitlePrefix << T << 0 << 3;
    QTest::newRow("upper case query")
        << welcome << ""
        << "HYGL" << true << PhraseMatcher::TitlePrefix << T << 0 << 4;
    QTest::newRow("blank around the query")
        << welcome << ""
        << "  hy " << true << PhraseMatcher::TitlePrefix << T << 0 << 2;
    QTest::newRow("pinyin inside the title")
        << welcome << ""
        << "gl" << true << PhraseMatcher::TitlePinyin << T << 2 << 2;
    QTest::newRow("characters inside the title")
        << welcome << ""
        << "光临" << true << PhraseMatcher::TitleSubstring << T << 2 << 2;
    QTest::newRow("letters must be adjacent")
        << welcome << ""
        << "hg" << false << PhraseMatcher::InContent << C << 0 << 0;
    QTest::newRow("polyphone, one reading")
        << "银行卡号"
        << ""
        << "yhkh" << true << PhraseMatcher::TitlePrefix << T << 0 << 4;
    QTest::newRow("polyphone, the other")
        << "银行卡号"
        << ""
        << "yx" << true << PhraseMatcher::TitlePrefix << T << 0 << 2;
    QTest::newRow("ü typed as v") << "绿色"
                                  << ""
                                  << "lvse" << true << PhraseMatcher::TitlePrefix << T << 0 << 2;
    QTest::newRow("latin, any case")
        << "Say Hello"
        << ""
        << "hello" << true << PhraseMatcher::TitleSubstring << T << 4 << 5;
    QTest::newRow("latin prefix") << "Say Hello"
                                  << ""
                                  << "SAY" << true << PhraseMatcher::TitlePrefix << T << 0 << 3;
    QTest::newRow("content by characters")
        << "发货"
        << "您的快递已发出"
        << "快递" << true << PhraseMatcher::InContent << C << 2 << 2;
    QTest::newRow("content by initials")
        << "发货"
        << "您的快递已发出"
        << "kdy" << true << PhraseMatcher::InContent << C << 2 << 3;
    QTest::newRow("content over a line break")
        << "x"
        << "第一行\n第二行"
        << "行\n第" << true << PhraseMatcher::InContent << C << 2 << 3;
    QTest::newRow("nothing") << welcome << "您好"
                             << "zzq" << false << PhraseMatcher::InContent << C << 0 << 0;
    QTest::newRow("empty query") << welcome << ""
                                 << "" << false << PhraseMatcher::InContent << C << 0 << 0;
    QTest::newRow("blank query") << welcome << ""
                                 << "   " << false << PhraseMatcher::InContent << C << 0 << 0;
    QTest::newRow("longer than the title")
        << "欢"
        << ""
        << "huanyingguanglin" << false << PhraseMatcher::InContent << C << 0 << 0;
    QTest::newRow("very long query, as typed") << QString(70, 'a') << "" << QString(65, 'A') << true
                                               << PhraseMatcher::TitlePrefix << T << 0 << 65;
}

void TestPhraseMatcher::findsOnePhrase()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, query);
    QFETCH(bool, found);

    PhraseMatcher matcher;
    matcher.setPhrases({{"其他", "无关"}, {title, content}});
    const QVector<PhraseMatcher::Hit> hits = matcher.match(query);
    QCOMPARE(hits.size(), found ? 1 : 0);
    if (!found)
        return;
    QFETCH(PhraseMatcher::Tier, tier);
    QFETCH(PhraseMatcher::Field, field);
    QFETCH(int, start);
    QFETCH(int, length);
    QCOMPARE(hits[0].phrase, 1);
    QCOMPARE(hits[0].tier, tier);
    QCOMPARE(hits[0].field, field);
    QCOMPARE(hits[0].start, start);
    QCOMPARE(hits[0].length, length);
}

void TestPhraseMatcher::ranksByTierThenUsageThenOrder()
{
    PhraseMatcher matcher;
    matcher.setPhrases({
        {"发货须知", "欢迎再来"}, // 0: content
        {"abc hy", ""},           // 1: title, as typed, not at the start
        {"您好欢迎", ""},         // 2: title, pinyin, not at the start
        {"欢迎光临", ""},         // 3: title start
        {"再见", ""},             // 4: no match
        {"Hy 你好", ""},          // 5: title start, as typed
        {"欢迎您", ""},           // 6: title start, used more often
    });
    matcher.setUsage({0, 0, 0, 1, 0, 1, 7});
    QVector<int> order;
    for (const PhraseMatcher::Hit& hit : matcher.match(QStringLiteral("hy")))
        order << hit.phrase;
    QCOMPARE(order, (QVector<int>{6, 3, 5, 2, 1, 0}));

    // Without usage, library order breaks the tie.
    matcher.setUsage({});
    order.clear();
    for (const PhraseMatcher::Hit& hit : matcher.match(QStringLiteral("hy")))
        order << hit.phrase;
    QCOMPARE(order, (QVector<int>{3, 5, 6, 2, 1, 0}));
}

void TestPhraseMatcher::reusesTheCallersVector()
{
    PhraseMatcher matcher;
    matcher.setPhrases({{"欢迎", ""}, {"再见", ""}});
    QVector<PhraseMatcher::Hit> hits;
    matcher.match(u"hy", hits);
    QCOMPARE(hits.size(), 1);
    const auto* data = hits.constData();
    matcher.match(u"zj", hits);
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits[0].phrase, 1);
    QCOMPARE(hits.constData(), data);
    matcher.match(u"q", hits);
    QVERIFY(hits.isEmpty());
    QVERIFY(hits.capacity() >= 1);
}

POLYVANE_TEST_MAIN_CORE(TestPhraseMatcher)
#include "tst_phrasematcher.moc"
