#include <QVBoxLayout>
#include <QtTest>

#include <bg/bridge.h>

#include "chrome/framebackwidget.h"
#include "testenv.h"

namespace {

const QColor kTitle(QStringLiteral("#FF0000"));
const QColor kCommon(QStringLiteral("#00FF00"));

// A 100 x 80 frame with its layout, as the helper builds it.
struct Frame
{
    FrameBackWidget widget;

    explicit Frame(int titleHeight)
    {
        auto* layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(1, 1, 1, 1);
        widget.resize(100, 80);
        widget.setTitleHeight(titleHeight);
        widget.setTitleBorderColor(kTitle.name());
    }
    QImage image() { return widget.grab().toImage(); }
};

void setBorderColor(const char* color)
{
    bg::CD->values->set("borderColor", bg::Value(color));
}

} // namespace

class TestFrameBackWidget : public QObject
{
    Q_OBJECT

private slots:
    void init() { setBorderColor("#00FF00"); }
    void borderColours_data();
    void borderColours();
    void borderColourIsReadAtEveryPaint();
    void fullScreenDropsBorderAndMargins();
};

void TestFrameBackWidget::borderColours_data()
{
    QTest::addColumn<int>("titleHeight");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QColor>("color");

    QTest::newRow("left beside title") << 20 << QPoint(0, 10) << kTitle;
    QTest::newRow("right beside title") << 20 << QPoint(99, 10) << kTitle;
    QTest::newRow("top") << 20 << QPoint(50, 0) << kTitle;
    QTest::newRow("left beside content") << 20 << QPoint(0, 50) << kCommon;
    QTest::newRow("right beside content") << 20 << QPoint(99, 50) << kCommon;
    QTest::newRow("bottom") << 20 << QPoint(50, 79) << kCommon;
    QTest::newRow("no title: top") << 0 << QPoint(50, 0) << kTitle;
    QTest::newRow("no title: left") << 0 << QPoint(0, 1) << kCommon;
    QTest::newRow("no title: right") << 0 << QPoint(99, 1) << kCommon;
    QTest::newRow("no title: bottom") << 0 << QPoint(50, 79) << kCommon;
}

void TestFrameBackWidget::borderColours()
{
    QFETCH(int, titleHeight);
    QFETCH(QPoint, pixel);
    QFETCH(QColor, color);
    Frame frame(titleHeight);
    QCOMPARE(frame.image().pixelColor(pixel), color);
}

void TestFrameBackWidget::borderColourIsReadAtEveryPaint()
{
    Frame frame(20);
    QCOMPARE(frame.image().pixelColor(50, 79), kCommon);
    setBorderColor("#0000FF");
    QCOMPARE(frame.image().pixelColor(50, 79), QColor(QStringLiteral("#0000FF")));
    bg::CD->values->set("borderColor", bg::Value());
    QCOMPARE(FrameBackWidget::borderColor(), QStringLiteral("#000000"));
    QCOMPARE(frame.image().pixelColor(50, 79), QColor(Qt::black));
}

void TestFrameBackWidget::fullScreenDropsBorderAndMargins()
{
    Frame frame(20);
    const QColor background = frame.image().pixelColor(50, 40);
    frame.widget.setFullScreen(true);
    QCOMPARE(frame.widget.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(frame.image().pixelColor(50, 0), background);
    QCOMPARE(frame.image().pixelColor(50, 79), background);

    frame.widget.setFullScreen(false);
    QCOMPARE(frame.widget.layout()->contentsMargins(), QMargins(1, 1, 1, 1));
    QCOMPARE(frame.image().pixelColor(50, 79), kCommon);
}

POLYVANE_TEST_MAIN(TestFrameBackWidget)

#include "tst_framebackwidget.moc"
