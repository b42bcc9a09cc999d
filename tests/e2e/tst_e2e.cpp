// The whole road of two accounts on a real X display: the program (in this process, on the
// X11 desktop backend) starts real stand-in messengers found through the registry file,
// embeds their windows, pastes a phrase into one of them, shows an unread dot from a red
// badge, and ends them through the real Tools. Every press is a real pointer click through
// XTest at the widget's place on the screen. Run on a private Xvfb, without a window
// manager, or with openbox when POLYVANE_E2E_WM=openbox.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <X11/keysym.h>
#include <json/json.h>

#include <platform/desktop.h>

#include "e2esupport.h"
#include "localhttpserver.h"
#include "gui/mainwindow/centerwidget.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/messenger/capturestate.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"
#include "gui/messenger/wechatloginwidget.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"
#include "gui/phrases/phrasepicker.h"
#include "gui/phrases/treewidgetitemwidget.h"
#include "standincommand.h"
#include "testenv.h"
#include "xdriver.h"
#include "xvfbserver.h"

#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString kPhraseContent = QStringLiteral("您好，请问有什么可以帮您？");

} // namespace

class TestEndToEnd : public EndToEndFixture
{
    Q_OBJECT

public:
    // Without Xvfb the test is skipped; a server that does not start is a failure.
    TestEndToEnd(const QString& skipReason, const QString& startError)
        : m_skipReason(skipReason)
        , m_startError(startError)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void firstAccountFromLoginToMainWindow();
    void secondAccountAlongside();
    void theColumnSwitchesPages();
    void aPhraseIsPastedIntoTheAccountOnShow();
    void thePickerPastesByKeyboard();
    void aRedBadgeShowsTheUnreadDot();
    void aLogoutBringsTheLoginWindowBack();
    void closingAnEntryEndsItsMessengerThroughTools();
    void quittingEndsEveryMessenger();

private:
    void clickAt(QPoint global) override { m_x->click(global); }
    bool windowShown(quint64 window) override { return m_x->isViewable(std::uint32_t(window)); }
    quint64 parentOf(quint64 window) override { return m_x->parentOf(std::uint32_t(window)); }
    bool processEnded(qint64 pid) override;
    // The stand-in's own login command, sent to its login window.
    void logIn(const Standin& standin) override
    {
        m_x->sendCommand(std::uint32_t(standin.loginWindow), CommandLogin);
    }
    void writeRegistry();

    QString m_skipReason;
    QString m_startError;
    std::unique_ptr<XDriver> m_x;
    QProcess m_windowManager;
};

void TestEndToEnd::initTestCase()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    QVERIFY2(m_startError.isEmpty(), qPrintable(m_startError));
    QVERIFY(m_tmp.isValid());
    m_x = std::make_unique<XDriver>();
    QVERIFY2(m_x->isOpen(), "the virtual display does not accept a second client");

    const QString variant = qEnvironmentVariable("POLYVANE_E2E_WM");
    if (variant == QLatin1String("openbox")) {
        // A minimal configuration: the defaults, without reading the user's.
        const QString rc = m_tmp.filePath(QStringLiteral("openbox-rc.xml"));
        QFile file(rc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n"
                   "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                   "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                   "  <desktops><number>1</number></desktops>\n"
                   "</openbox_config>\n");
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_tmp.filePath(QStringLiteral("xdg-config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_tmp.filePath(QStringLiteral("xdg-cache")));
        m_windowManager.setProcessEnvironment(env);
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"),
                                                          QStringLiteral("--config-file"), rc});
        QVERIFY2(m_windowManager.waitForStarted(), "openbox could not be started");
        QTRY_VERIFY_WITH_TIMEOUT(m_x->hasWindowManager(), kTimeout);
    } else {
        QVERIFY(!m_x->hasWindowManager());
    }
    m_shotFolder = QStringLiteral(E2E_SCREENSHOT_DIR "/") +
                   (variant.isEmpty() ? QStringLiteral("nowm") : variant);
    QDir(m_shotFolder).removeRecursively();
    QVERIFY(QDir().mkpath(m_shotFolder));

    // The avatar cache lives in the temporary folder: keep it inside the test.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));

    QVERIFY(startAvatarServer());
    const QString host = avatarHost();
    TestEnv::instance()->writeConfig(QStringLiteral("[messenger]\navatar_host=%1\n").arg(host));
    qputenv("STANDIN_AVATAR_HOST", host.toUtf8());

    m_dataFolder = m_tmp.filePath(QStringLiteral("WeChatData"));
    QVERIFY(QDir().mkpath(m_dataFolder));
    writeRegistry();

    // The live desktop for this process and, through the environment, for the stand-ins and
    // Tools that the program starts.
    qputenv("POLYVANE_DESKTOP", "x11");
    platform::install(platform::createDefaultDesktop());
    QCOMPARE(QByteArray(platform::desktop().backendName()), QByteArray("x11"));

    addPhrase(kPhraseContent);
    openWindow();
}

void TestEndToEnd::cleanupTestCase()
{
    closeWindow();
    // Whatever a failed step left running is ended here, by its id.
    for (const Standin* standin : {&m_first, &m_second}) {
        if (!processEnded(standin->pid))
            ::kill(pid_t(standin->pid), SIGKILL);
    }
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(5000))
            m_windowManager.kill();
        m_windowManager.waitForFinished(5000);
    }
    m_server.reset();
}

void TestEndToEnd::writeRegistry()
{
    // The messenger "installed" in the stand-in's folder, and its data folder.
    Json::Value uninstall;
    uninstall["root"] = "HKLM";
    uninstall["path"] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\WeChat";
    uninstall["view"] = "both";
    uninstall["values"]["DisplayName"] = "微信";
    uninstall["values"]["InstallLocation"] = STANDIN_FOLDER;
    Json::Value messenger;
    messenger["root"] = "HKCU";
    messenger["path"] = "Software\\Tencent\\WeChat";
    messenger["values"]["FileSavePath"] = m_dataFolder.toStdString();
    Json::Value document;
    document["registry"].append(uninstall);
    document["registry"].append(messenger);
    QFile file(QDir(TestEnv::instance()->home()).filePath(QStringLiteral("registry.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(Json::StyledWriter().write(document)));
}

// A process that has ended but was not reaped yet counts as ended.
bool TestEndToEnd::processEnded(qint64 pid)
{
    if (pid <= 0)
        return true;
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

void TestEndToEnd::firstAccountFromLoginToMainWindow()
{
    m_failed = true;
    STEP(addFirstAccount());
    m_failed = false;
}

void TestEndToEnd::secondAccountAlongside()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    STEP(addSecondAccount());
    m_failed = false;
}

void TestEndToEnd::theColumnSwitchesPages()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    STEP(switchBetweenEntries());
    screenshot(QStringLiteral("3-first-again"));

    // Ctrl+2 typed on the display shows the second account, wherever the keyboard is.
    m_x->pressChord({XK_Control_L, XK_2});
    QTRY_COMPARE_WITH_TIMEOUT(m_column->currentRow(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_center->currentPageIndex(), 2, kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_x->isViewable(m_second.mainWindow), kTimeout);
    STEP(showEntry(0));
    m_failed = false;
}

void TestEndToEnd::aPhraseIsPastedIntoTheAccountOnShow()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    QCOMPARE(m_column->currentRow(), 0);
    QPushButton* send = nullptr;
    STEP(revealSendButton(send));
    CLICK(send);
    const QPoint before = m_x->pointer();
    QCOMPARE(before, send->mapToGlobal(send->rect().center()));

    // The phrase lands in the first account's chat input, not in the second's, and the
    // pointer comes back to the send button.
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(m_first.pasteLog), QStringList{kPhraseContent}, kTimeout);
    const QPoint clicked = keyboardClickInFirst();
    QCOMPARE(lastEvent(m_first.eventLog, QStringLiteral("click")),
             (QStringList{QStringLiteral("click"), QString::number(clicked.x()),
                          QString::number(clicked.y())}));
    QTRY_COMPARE_WITH_TIMEOUT(m_x->pointer(), before, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(lastEvent(m_first.eventLog, QStringLiteral("chat")).mid(1).join(' '),
                              kPhraseContent, kTimeout);
    QVERIFY(fileLines(m_second.pasteLog).isEmpty());
    screenshot(QStringLiteral("4-phrase-pasted"));
    m_failed = false;
}

void TestEndToEnd::thePickerPastesByKeyboard()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    QCOMPARE(m_column->currentRow(), 0);
    const int pastedBefore = fileLines(m_first.pasteLog).size();
    // The messenger's window has the keyboard (the last paste clicked into it): Alt+Q on the
    // display opens the picker anyway, typing finds the phrase, Enter pastes it.
    m_x->pressChord({XK_Alt_L, XK_q});
    QTRY_VERIFY_WITH_TIMEOUT(m_window->phrasePicker() && m_window->phrasePicker()->isVisible(),
                             kTimeout);
    PhrasePicker* picker = m_window->phrasePicker();
    QTRY_VERIFY_WITH_TIMEOUT(picker->isActiveWindow(), kTimeout);
    m_x->pressChord({XK_w});
    m_x->pressChord({XK_h});
    QTRY_COMPARE_WITH_TIMEOUT(picker->list().query(), QStringLiteral("wh"), kTimeout);
    QCOMPARE(picker->list().currentRow().title, kPhraseTitle);
    screenshot(QStringLiteral("4b-picker"));
    m_x->pressChord({XK_Return});
    QTRY_VERIFY_WITH_TIMEOUT(picker->isHidden(), kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(m_first.pasteLog).size(), pastedBefore + 1, kTimeout);
    QCOMPARE(fileLines(m_first.pasteLog).last(), kPhraseContent);
    QVERIFY(fileLines(m_second.pasteLog).isEmpty());
    m_failed = false;
}

void TestEndToEnd::aRedBadgeShowsTheUnreadDot()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    // The second account gets a message while it is on show: its badge gives its entry the
    // dot.
    STEP(showEntry(1));
    QVERIFY(!entryAt(1)->hintShown());
    m_x->sendCommand(m_second.mainWindow, CommandUnread, 1);
    QTRY_VERIFY_WITH_TIMEOUT(entryAt(1)->hintShown(), kTimeout);

    // Back on the first account, the dot stays on the other one, and the first has none.
    STEP(showEntry(0));
    // The dot must survive a few 123 ms watch cycles with its page hidden.
    QTest::qWait(400);
    QVERIFY(entryAt(1)->hintShown());
    QVERIFY(!entryAt(0)->hintShown());
    screenshot(QStringLiteral("5-unread-dot"));

    // Read on the second account: once on show without the badge, the dot goes.
    m_x->sendCommand(m_second.mainWindow, CommandUnread, 0);
    STEP(clickEntry(1));
    QTRY_VERIFY_WITH_TIMEOUT(!entryAt(1)->hintShown(), kTimeout);
    m_failed = false;
}

void TestEndToEnd::aLogoutBringsTheLoginWindowBack()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    QCOMPARE(m_column->currentRow(), 1);
    // The messenger logs the second account out: its new login window replaces the page.
    m_x->sendCommand(m_second.mainWindow, CommandLogout);
    QTRY_VERIFY_WITH_TIMEOUT(
        lastEvent(m_second.eventLog, QStringLiteral("login-window")).value(1).toUInt() !=
            m_second.loginWindow,
        kTimeout);
    m_second.loginWindow =
        lastEvent(m_second.eventLog, QStringLiteral("login-window")).value(1).toUInt();
    QTRY_COMPARE_WITH_TIMEOUT(InstanceTable::instance()->pageStates(), (QList<qint32>{3, 2}),
                              kTimeout);
    QCOMPARE(m_column->count(), 2);
    QCOMPARE(m_column->currentRow(), 1);
    QCOMPARE(m_center->currentPageIndex(), 2);
    QWidget* host = hostOfPage(2);
    QVERIFY(host);
    QTRY_COMPARE_WITH_TIMEOUT(m_x->parentOf(m_second.loginWindow), std::uint32_t(host->winId()),
                              kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_x->isViewable(m_second.loginWindow), kTimeout);
    screenshot(QStringLiteral("6-logged-out"));
    m_failed = false;
}

void TestEndToEnd::closingAnEntryEndsItsMessengerThroughTools()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    STEP(askToCloseSecond());
    screenshot(QStringLiteral("7-close-asked"));
    STEP(confirmCloseSecond());
    // Tools asked it to end, and it ended cleanly.
    QTRY_VERIFY_WITH_TIMEOUT(fileLines(m_second.eventLog).contains(QStringLiteral("exit")),
                             kTimeout);
    screenshot(QStringLiteral("8-one-left"));
    m_failed = false;
}

void TestEndToEnd::quittingEndsEveryMessenger()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    QVERIFY(QMetaObject::invokeMethod(m_window, "slotCloseWindow"));
    QTRY_VERIFY_WITH_TIMEOUT(processEnded(m_first.pid), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(fileLines(m_first.eventLog).contains(QStringLiteral("exit")),
                             kTimeout);
    QVERIFY(!m_window->isVisible());
}

int main(int argc, char** argv)
{
    // The display must exist before the application connects to it.
    XvfbServer xvfb;
    const QString skipReason =
        XvfbServer::installed() ? QString() : QStringLiteral("Xvfb is not installed");
    QString startError;
    if (skipReason.isEmpty() && xvfb.start(QStringLiteral("1600x1200x24"), &startError)) {
        qputenv("DISPLAY", xvfb.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int code = 0;
    {
        TestEnv env;
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestEndToEnd test(skipReason, startError);
        QTEST_SET_MAIN_SOURCE_PATH
        code = QTest::qExec(&test, argc, argv);
    }
    return code;
}

#include "tst_e2e.moc"
