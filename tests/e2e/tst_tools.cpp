// Tools on a real X display: it ends the stand-in messenger that owns a window, politely
// when the messenger listens and by force when it does not, and refuses what is not a
// window.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "testenv.h"
#include "xvfbserver.h"

namespace {

constexpr int kTimeout = 20000;

QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestTools : public QObject
{
    Q_OBJECT

public:
    // Without Xvfb the test is skipped; a server that does not start is a failure.
    TestTools(const QString& skipReason, const QString& startError)
        : m_skipReason(skipReason)
        , m_startError(startError)
    {
    }

private slots:
    void initTestCase();
    void endsTheProcessThatOwnsTheWindow_data();
    void endsTheProcessThatOwnsTheWindow();
    void refusesWhatIsNotAWindow_data();
    void refusesWhatIsNotAWindow();

private:
    // Runs Tools with the arguments; its exit code and standard error.
    int runTools(const QStringList& arguments, QByteArray* error);

    QString m_skipReason;
    QString m_startError;
    QTemporaryDir m_tmp;
};

void TestTools::initTestCase()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    QVERIFY2(m_startError.isEmpty(), qPrintable(m_startError));
    QVERIFY(m_tmp.isValid());
    // Tools and the stand-in find the live desktop through the environment.
    qputenv("POLYVANE_DESKTOP", "x11");
}

int TestTools::runTools(const QStringList& arguments, QByteArray* error)
{
    QProcess tools;
    tools.start(QStringLiteral(TOOLS_PATH), arguments);
    if (!tools.waitForFinished(kTimeout))
        return -1;
    *error = tools.readAllStandardError();
    return tools.exitStatus() == QProcess::NormalExit ? tools.exitCode() : -1;
}

void TestTools::endsTheProcessThatOwnsTheWindow_data()
{
    QTest::addColumn<bool>("listens");
    QTest::addColumn<bool>("mainWindow");

    QTest::newRow("login window, asked politely") << true << false;
    QTest::newRow("main window, asked politely") << true << true;
    QTest::newRow("a messenger that does not listen is ended by force") << false << false;
}

void TestTools::endsTheProcessThatOwnsTheWindow()
{
    QFETCH(bool, listens);
    QFETCH(bool, mainWindow);
    const QString log =
        m_tmp.filePath(QStringLiteral("standin-%1.log").arg(QTest::currentDataTag()));
    QStringList arguments{QStringLiteral("--data"), m_tmp.filePath(QStringLiteral("data")),
                          QStringLiteral("--log"), log};
    if (mainWindow)
        arguments << QStringLiteral("--login");
    if (!listens)
        arguments << QStringLiteral("--ignore-termination");
    QProcess standin;
    standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standin.start(QStringLiteral(STANDIN_PATH), arguments);
    QVERIFY(standin.waitForStarted());
    const QString event =
        mainWindow ? QStringLiteral("main-window") : QStringLiteral("login-window");
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString& line : fileLines(log)) {
                if (line.startsWith(event + QLatin1Char(' ')))
                    window = line.section(QLatin1Char(' '), 1, 1);
            }
            return !window.isEmpty();
        }(),
        kTimeout);

    QByteArray error;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(runTools({window}, &error), 0);
    QVERIFY2(error.isEmpty(), error.constData());
    QVERIFY(standin.waitForFinished(kTimeout));
    // Asked politely, the stand-in ends by itself and says so; ended by force it cannot.
    QCOMPARE(fileLines(log).contains(QStringLiteral("exit")), listens);
    if (!listens) {
        QCOMPARE(standin.exitStatus(), QProcess::CrashExit);
        QVERIFY2(timer.elapsed() >= 2500, "the grace period was not given");
    }
}

void TestTools::refusesWhatIsNotAWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("no window with that id")
        << QStringList{"4194303"} << 1 << QByteArray("4194303 is not a window");
    QTest::newRow("not a number") << QStringList{"abc"} << 2
                                  << QByteArray("\"abc\" is not a window handle");
    QTest::newRow("negative") << QStringList{"-5"} << 2
                              << QByteArray("\"-5\" is not a window handle");
    QTest::newRow("zero") << QStringList{"0"} << 2 << QByteArray("\"0\" is not a window handle");
    QTest::newRow("too large") << QStringList{"99999999999999999999999"} << 2
                               << QByteArray("is not a window handle");
    QTest::newRow("no argument") << QStringList() << 2 << QByteArray("usage: Tools");
    QTest::newRow("two arguments") << QStringList{"1", "2"} << 2 << QByteArray("usage: Tools");
}

void TestTools::refusesWhatIsNotAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    QByteArray error;
    QCOMPARE(runTools(arguments, &error), exitCode);
    QVERIFY2(error.contains(message), error.constData());
}

int main(int argc, char** argv)
{
    XvfbServer xvfb;
    const QString skipReason =
        XvfbServer::installed() ? QString() : QStringLiteral("Xvfb is not installed");
    QString startError;
    if (skipReason.isEmpty() && xvfb.start(QStringLiteral("1024x768x24"), &startError))
        qputenv("DISPLAY", xvfb.display());
    int code = 0;
    {
        TestEnv env;
        QCoreApplication app(argc, argv);
        TestTools test(skipReason, startError);
        QTEST_SET_MAIN_SOURCE_PATH
        code = QTest::qExec(&test, argc, argv);
    }
    return code;
}

#include "tst_tools.moc"
