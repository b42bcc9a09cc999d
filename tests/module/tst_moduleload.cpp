// The module as the program meets it: loaded by the bridge from the built library, reached
// only through module calls and bridge signals. This test must not link keelson_core, or
// two copies of the module would live in one process.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>
#include <QtTest>

#include <bg/bridge.h>

#include "childofclass.h"
#include "testenv.h"

class TestModuleLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void framesAWidgetThroughTheBridge();
    void adoptsAMainWindowAndFollowsItsSignals();
    void netPostAnswersWithoutCrashing();
};

void TestModuleLoad::initTestCase()
{
    const char* files[] = {KEELSON_MODULE_PATH};
    QCOMPARE(bg::LoadModules(files, 1, true), 1);
    QFile log(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("polyvane.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(QStringLiteral("\"------  init\"")));
    QVERIFY(text.contains(QStringLiteral("\"---- start: CD=0x")));
}

void TestModuleLoad::framesAWidgetThroughTheBridge()
{
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* content = new QWidget(&dialog);
    content->setObjectName(QStringLiteral("top_childWidget"));
    new QLabel(QStringLiteral("content"), content);
    layout->addWidget(content);

    const bg::Value answer =
        bg::CD->call("Keelson", 100, "this is Child widget handle", &dialog,
                     R"({"titleHeight": 38, "titleText": "关于我们", "titleColor": "#009FFF"})");
    QCOMPARE(int(answer.type()), int(bg::Value::TagPointer));
    QVERIFY(answer.toPointer());

    QWidget* frame = childOfClass(&dialog, "FrameBackWidget");
    QWidget* title = childOfClass(&dialog, "FrameLessTitleWidget");
    QVERIFY(frame && title);
    QCOMPARE(content->parentWidget(), frame);
    QCOMPARE(title->parentWidget(), frame);
    QCOMPARE(title->height(), 38);
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    auto* label = title->findChild<QLabel*>(QStringLiteral("label_title"));
    QCOMPARE(label->text(), QStringLiteral("关于我们"));
    // The module's own sheet came with it.
    QVERIFY(title->styleSheet().contains(QStringLiteral("toolButton_close")));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
}

void TestModuleLoad::adoptsAMainWindowAndFollowsItsSignals()
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("main")));
    bg::CD->call("Keelson", 100, "this is Child widget handle", &window, R"({"showHeader": true})");
    QWidget* frame = childOfClass(&window, "FrameBackWidget");
    QVERIFY(frame);
    QCOMPARE(window.centralWidget(), frame);

    bg::CD->values->emitSignal("HeaderTitleSignal", bg::Value("客户 B"));
    auto* header = frame->findChild<QLabel*>(QStringLiteral("label_header"));
    QCOMPARE(header->text(), QStringLiteral("客户 B"));
}

void TestModuleLoad::netPostAnswersWithoutCrashing()
{
    char path[] = "/product/addFeedBack";
    const bg::Value answer =
        bg::CD->call("Keelson", 200, "this is net post", path, R"({"content": "x"})");
    QCOMPARE(int(answer.type()), int(bg::Value::TagPointer));
}

POLYVANE_TEST_MAIN(TestModuleLoad)

#include "tst_moduleload.moc"
