#include <QDir>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "login/qrwidget.h"
#include "testenv.h"

namespace {

QString imageFile(const QString& name, const QColor& color)
{
    const QString path = QDir(TestEnv::instance()->home()).filePath(name);
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(color);
    image.save(path);
    return path;
}

bool near(QColor a, QColor b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// A point inside the code, away from the outline and the centred refresh button.
const QPoint kInside(20, 20);

} // namespace

class TestQRWidget : public QObject
{
    Q_OBJECT

private slots:
    void startsNotValidWithTheRefreshOffer();
    void loadedCodeIsValidAndShownAtTheNextRepaint();
    void veilCoversACodeThatIsNoLongerValid();
    void unreadableImageStaysValidWithOnlyTheOutline();
    void refreshClickOnlyAsksForANewCode();

private:
    static QToolButton* refreshButton(QRWidget& widget)
    {
        return widget.findChild<QToolButton*>(QStringLiteral("toolButton_qrcodeRefresh"));
    }
    static QLabel* note(QRWidget& widget)
    {
        return widget.findChild<QLabel*>(QStringLiteral("label_note"));
    }
};

void TestQRWidget::startsNotValidWithTheRefreshOffer()
{
    QRWidget widget;
    widget.resize(180, 180);
    QVERIFY(!widget.isValid());
    QVERIFY(widget.pixmap().isNull());
    QVERIFY(refreshButton(widget) && refreshButton(widget)->isVisibleTo(&widget));
    QVERIFY(note(widget) && note(widget)->isVisibleTo(&widget));
    QCOMPARE(note(widget)->text(), QStringLiteral("点击刷新"));
    refreshButton(widget)->ensurePolished();
    QCOMPARE(refreshButton(widget)->minimumSize(), QSize(64, 64));
    QCOMPARE(refreshButton(widget)->maximumSize(), QSize(64, 64));
}

void TestQRWidget::loadedCodeIsValidAndShownAtTheNextRepaint()
{
    QRWidget widget;
    widget.resize(180, 180);
    widget.setImage(imageFile(QStringLiteral("black.png"), Qt::black));
    QVERIFY(widget.isValid());
    QVERIFY(!widget.pixmap().isNull());
    QVERIFY(!refreshButton(widget)->isVisibleTo(&widget));
    QVERIFY(!note(widget)->isVisibleTo(&widget));

    // No setValid() in between: the next paint shows the image, scaled to the whole widget.
    const QImage shown = widget.grab().toImage();
    QVERIFY(near(shown.pixelColor(kInside), Qt::black));
    QVERIFY(near(shown.pixelColor(170, 170), Qt::black));
}

void TestQRWidget::veilCoversACodeThatIsNoLongerValid()
{
    QRWidget widget;
    widget.resize(180, 180);
    widget.setImage(imageFile(QStringLiteral("black.png"), Qt::black));
    widget.setValid(false);
    QVERIFY(refreshButton(widget)->isVisibleTo(&widget));
    QVERIFY(note(widget)->isVisibleTo(&widget));

    // #EAFFFFFF over black: 234 of 255 white.
    QVERIFY(near(widget.grab().toImage().pixelColor(kInside), QColor(234, 234, 234)));

    widget.setValid(true);
    QVERIFY(!refreshButton(widget)->isVisibleTo(&widget));
    QVERIFY(near(widget.grab().toImage().pixelColor(kInside), Qt::black));
}

void TestQRWidget::unreadableImageStaysValidWithOnlyTheOutline()
{
    QRWidget widget;
    widget.resize(180, 180);
    widget.setImage(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("missing.png")));
    QVERIFY(widget.isValid());
    QVERIFY(widget.pixmap().isNull());
    QVERIFY(!refreshButton(widget)->isVisibleTo(&widget));

    const QImage plain = widget.grab().toImage();
    // The outline in the default pen (black) on the edge, the bare background inside.
    QVERIFY(near(plain.pixelColor(0, 90), Qt::black, 40));
    const QColor background = plain.pixelColor(kInside);
    QVERIFY(!near(background, Qt::black, 40));

    widget.setValid(false);
    const QColor veiled = widget.grab().toImage().pixelColor(kInside);
    QVERIFY(veiled != background);
}

void TestQRWidget::refreshClickOnlyAsksForANewCode()
{
    QRWidget widget;
    widget.resize(180, 180);
    widget.setImage(imageFile(QStringLiteral("black.png"), Qt::black));
    const QImage image = widget.pixmap().toImage();
    widget.setValid(false);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    QSignalSpy spy(&widget, &QRWidget::sig_refresh);
    QTest::mouseClick(refreshButton(widget), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QTest::mouseClick(refreshButton(widget), Qt::LeftButton);
    QCOMPARE(spy.count(), 2);

    QVERIFY(!widget.isValid());
    QVERIFY(refreshButton(widget)->isVisible());
    QVERIFY(note(widget)->isVisible());
    QCOMPARE(widget.pixmap().toImage(), image);
}

POLYVANE_TEST_MAIN(TestQRWidget)
#include "tst_qrwidget.moc"
