#include <QtTest>

#include "testenv.h"
#include "valueqt.h"

#include <string>

class TestValueQt : public QObject
{
    Q_OBJECT

private slots:
    void writeThenRead_data();
    void writeThenRead();
    void readTexts_data();
    void readTexts();
    void sizesShareTheRectangleStorage();
    void labelsAreNotCompared();
    void writeIsBoundedAt127Characters();
    void otherKindsGoToTheBase();
};

void TestValueQt::writeThenRead_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("qstr") << 12 << QStringLiteral("[qstr]Grüße, 你好");
    QTest::newRow("empty qstr") << 12 << QStringLiteral("[qstr]");
    QTest::newRow("rectf") << 13
                           << QStringLiteral(
                                  "[rectf]x:1.500000;y:-2.000000;w:30.250000;h:0.000000");
    QTest::newRow("rect") << 14 << QStringLiteral("[rect]x:-1;y:2;w:300;h:400");
    QTest::newRow("pointf") << 15 << QStringLiteral("[pointf]x:1.500000;y:-2.000000");
    QTest::newRow("point") << 16 << QStringLiteral("[point]x:10;y:20");
    QTest::newRow("sizef") << 17 << QStringLiteral("[sizef]w:3.000000;h:4.500000");
    QTest::newRow("size") << 18 << QStringLiteral("[size]w:3;h:4");
}

// Every form reads into its tag and writes back as the same text.
void TestValueQt::writeThenRead()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    bg::ValueQt v;
    QVERIFY(v.read(text.toUtf8().constData()));
    QCOMPARE(int(v.type()), kind);
    QCOMPARE(QString::fromStdString(v.write()), text);
}

void TestValueQt::readTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");

    QTest::newRow("variant") << QStringLiteral("<variant>abc") << true << int(bg::Value::TagText);
    QTest::newRow("null") << QStringLiteral("<null>]") << false << 0;
    QTest::newRow("no bracket") << QStringLiteral("[point x:1;y:2") << false << 0;
    QTest::newRow("three chars") << QStringLiteral("[a]") << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("first char skipped") << QStringLiteral("(point]x:1;y:2") << true << 16;
    QTest::newRow("spaces before numbers") << QStringLiteral("[point]x: 7;y:\t8") << true << 16;
    QTest::newRow("trailing text ignored") << QStringLiteral("[point]x:1;y:2;junk") << true << 16;
    QTest::newRow("hex double") << QStringLiteral("[pointf]x:0x10;y:-1e3") << true << 15;
    QTest::newRow("seven-char label") << QStringLiteral("[size]abcdefg:1;h:2") << true << 18;
    // What is not one of the seven forms falls to the base, which knows none of these.
    QTest::newRow("three pairs for a rect") << QStringLiteral("[rect]x:1;y:2;w:3") << false << 0;
    QTest::newRow("eight-char label") << QStringLiteral("[size]abcdefgh:1;h:2") << false << 0;
    QTest::newRow("empty label") << QStringLiteral("[point]:1;y:2") << false << 0;
    QTest::newRow("space before ;") << QStringLiteral("[point]x:1 ;y:2") << false << 0;
    QTest::newRow("no number") << QStringLiteral("[point]x:;y:2") << false << 0;
    QTest::newRow("int overflow") << QStringLiteral("[point]x:2147483648;y:0") << false << 0;
    QTest::newRow("int minimum") << QStringLiteral("[point]x:-2147483648;y:0") << true << 16;
    QTest::newRow("float in int form") << QStringLiteral("[point]x:1.5;y:2") << false << 0;
    QTest::newRow("sixteen-char tag") << QStringLiteral("[abcdefghijklmnop]x") << false << 0;
    QTest::newRow("unknown tag") << QStringLiteral("[circle]r:1") << false << 0;
    QTest::newRow("empty tag") << QStringLiteral("[]abc") << false << 0;
    // The base's own forms still read through the derived value.
    QTest::newRow("base int") << QStringLiteral("[int]42") << true << int(bg::Value::TagInt);
    QTest::newRow("base text") << QStringLiteral("[text]abc") << true << int(bg::Value::TagText);
}

void TestValueQt::readTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, kind);
    bg::ValueQt v(QPoint(5, 6)); // a failed read must not leave the old value behind
    const QByteArray bytes = text.toUtf8();
    QCOMPARE(v.read(text.isNull() ? nullptr : bytes.constData()), ok);
    QCOMPARE(int(v.type()), kind);
    if (!ok)
        QCOMPARE(v.toPoint(), QPoint(0, 0));
}

void TestValueQt::sizesShareTheRectangleStorage()
{
    bg::ValueQt v;
    QVERIFY(v.read("[size]w:3;h:4"));
    QCOMPARE(v.toSize(), QSize(3, 4));
    QCOMPARE(v.toRect(), QRect(0, 0, 3, 4));

    QVERIFY(v.read("[rectf]x:1;y:2;w:3.5;h:4.5"));
    QCOMPARE(v.toSizeF(), QSizeF(3.5, 4.5));
    QCOMPARE(v.toPointF(), QPointF(1, 2));

    QCOMPARE(bg::ValueQt(QRect(1, 2, 30, 40)).toSize(), QSize(30, 40));

    QVERIFY(v.read("<variant>abc"));
    QCOMPARE(v.toStdString(), std::string("abc"));
    QVERIFY(v.read("[qstr]"));
    QCOMPARE(int(v.type()), 12);
    QVERIFY(v.toQString().isEmpty());
}

void TestValueQt::labelsAreNotCompared()
{
    bg::ValueQt v;
    QVERIFY(v.read("[point]a:1;b:2"));
    QCOMPARE(v.toPoint(), QPoint(1, 2));
    QCOMPARE(v.write(), std::string("[point]x:1;y:2"));
    // Labels may hold anything but ':' — a ';' included.
    QVERIFY(v.read("[pointf]x;y:1;y;x:2"));
    QCOMPARE(v.toPointF(), QPointF(1, 2));
}

void TestValueQt::writeIsBoundedAt127Characters()
{
    const std::string text = bg::ValueQt(QRectF(1e300, -1e300, 1e300, 1e300)).write();
    QCOMPARE(text.size(), std::size_t(127));
    QVERIFY(text.rfind("[rectf]x:1000000", 0) == 0);
    QCOMPARE(bg::ValueQt(QPointF(1.5, -2)).write(), std::string("[pointf]x:1.500000;y:-2.000000"));
}

void TestValueQt::otherKindsGoToTheBase()
{
    bg::ValueQt v(bg::Value(42));
    QCOMPARE(v.write(), std::string("[int]42"));
    QVERIFY(!v.read("[int]4x2"));
    QCOMPARE(int(v.type()), 0);
}

POLYVANE_TEST_MAIN_CORE(TestValueQt)

#include "tst_valueqt.moc"
