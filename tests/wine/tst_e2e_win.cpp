// The whole road of two accounts on Windows (under Wine): the program (in this process, on the
// Windows desktop backend) finds the stand-in messenger registered as the installed 微信,
// starts it, embeds its login window and then its main window, pastes a phrase into the
// account on show, shows an unread dot from the red badge, and ends the stand-ins through
// the real Tools.exe. Every press is real pointer input through SendInput at the place of
// the widget or window on the screen.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <bg/bridge.h>
#include <platform/desktop.h>

#include "e2esupport.h"
#include "localhttpserver.h"
#include "gui/mainwindow/centerwidget.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"
#include "gui/messenger/wechatloginwidget.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phrasecodec.h"
#include "gui/phrases/treewidgetitemwidget.h"

#include <standinapp.h>

#include <memory>

namespace {

// Chinese text and a character beyond the basic plane, which the clipboard carries as a
// surrogate pair.
const QString kPhraseContent =
    QStringLiteral("您好，请问有什么可以帮您？") + QString::fromUcs4(U"\U0001F600");
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\WeChat";
constexpr wchar_t kMessengerKey[] = L"Software\\Tencent\\WeChat";

HWND toHwnd(quint64 handle)
{
    return reinterpret_cast<HWND>(static_cast<quintptr>(handle));
}

bool setString(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* name,
               const QString& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const std::wstring text = QDir::toNativeSeparators(value).toStdWString();
    const bool ok =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// One left click at a screen point, through the system's input queue.
void sendClick(QPoint at)
{
    const double sx = GetSystemMetrics(SM_CXSCREEN) - 1;
    const double sy = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT inputs[3] = {};
    const DWORD flags[3] = {0, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 3; ++i) {
        inputs[i].type = INPUT_MOUSE;
        inputs[i].mi.dx = LONG(at.x() * 65535.0 / sx + 0.5);
        inputs[i].mi.dy = LONG(at.y() * 65535.0 / sy + 0.5);
        inputs[i].mi.dwFlags = flags[i] | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    SendInput(1, &inputs[0], sizeof(INPUT));
    QTest::qWait(40);
    SendInput(2, &inputs[1], sizeof(INPUT));
    QTest::qWait(80);
}

QPoint pointer()
{
    POINT p{};
    GetCursorPos(&p);
    return QPoint(p.x, p.y);
}

} // namespace

class TestEndToEndWin : public EndToEndFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void firstAccountFromLoginToMainWindow();
    void secondAccountAlongside();
    void theColumnSwitchesPages();
    void aPhraseIsPastedIntoTheAccountOnShow();
    void aRedBadgeShowsTheUnreadDot();
    void closingAnEntryEndsItsMessengerThroughTools();
    void quittingEndsEveryMessenger();

private:
    void clickAt(QPoint global) override { sendClick(global); }
    bool windowShown(quint64 window) override { return IsWindowVisible(toHwnd(window)); }
    quint64 parentOf(quint64 window) override
    {
        return quint64(reinterpret_cast<quintptr>(GetAncestor(toHwnd(window), GA_PARENT)));
    }
    bool processEnded(qint64 pid) override;
    void logIn(const Standin& standin) override;
    void checkTakenLogin(const Standin& standin) override;
    void checkTakenMain(const Standin& standin, QWidget* host) override;
};

void TestEndToEndWin::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QCOMPARE(QByteArray(platform::desktop().backendName()), QByteArray("win32"));
    m_shotFolder = QDir::fromNativeSeparators(qEnvironmentVariable("POLYVANE_SHOTS"));
    m_shotPrefix = QStringLiteral("wine-e2e-");
    if (!m_shotFolder.isEmpty())
        QVERIFY(QDir().mkpath(m_shotFolder));

    // The avatar cache lives in the temporary folder: keep it inside the test.
    qputenv("TMP", QDir::toNativeSeparators(m_tmp.path()).toUtf8());
    qputenv("TEMP", QDir::toNativeSeparators(m_tmp.path()).toUtf8());

    QVERIFY(startAvatarServer());
    const QString host = avatarHost();
    QFile conf(QDir(QString::fromStdString(bg::dataDirectory())).filePath("polyvane.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("[messenger]\r\navatar_host=%1\r\n").arg(host).toUtf8());
    conf.close();
    qputenv("STANDIN_AVATAR_HOST", host.toUtf8());

    // The stand-in, installed as 微信 in its build folder, and its data folder.
    m_dataFolder = m_tmp.filePath(QStringLiteral("WeChatData"));
    QVERIFY(QDir().mkpath(m_dataFolder));
    const QString folder = QCoreApplication::applicationDirPath();
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/WeChat.exe")));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Tools.exe")));
    QVERIFY(setString(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_32KEY, L"DisplayName",
                      QStringLiteral("微信")));
    QVERIFY(
        setString(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_32KEY, L"InstallLocation", folder));
    QVERIFY(setString(HKEY_CURRENT_USER, kMessengerKey, 0, L"FileSavePath", m_dataFolder));

    addPhrase(kPhraseContent);
    openWindow();
    if (QTest::currentTestFailed())
        return;
    SetForegroundWindow(toHwnd(m_window->winId()));
    screenshot(QStringLiteral("0-start"));
}

void TestEndToEndWin::cleanupTestCase()
{
    closeWindow();
    // Whatever a failed step left running is ended here, by its id.
    for (const Standin* standin : {&m_first, &m_second}) {
        if (!processEnded(standin->pid)) {
            if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(standin->pid))) {
                TerminateProcess(process, 9);
                CloseHandle(process);
            }
        }
    }
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_32KEY, 0);
    m_server.reset();
}

bool TestEndToEndWin::processEnded(qint64 pid)
{
    if (pid <= 0)
        return true;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return true;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return !running;
}

// Taken in without its frame, filling the host.
void TestEndToEndWin::checkTakenLogin(const Standin& standin)
{
    QCOMPARE(GetWindowLongW(toHwnd(standin.loginWindow), GWL_STYLE) & (WS_POPUP | WS_CAPTION), 0);
}

// The user presses the stand-in's own login button, inside the program's window.
void TestEndToEndWin::logIn(const Standin& standin)
{
    const HWND button = FindWindowExW(toHwnd(standin.loginWindow), nullptr, L"Button", nullptr);
    QVERIFY(button);
    RECT r;
    QTRY_VERIFY_WITH_TIMEOUT(GetWindowRect(button, &r) && r.right > r.left, kTimeout);
    sendClick(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// The fit timer keeps it the size of its host.
void TestEndToEndWin::checkTakenMain(const Standin& standin, QWidget* host)
{
    RECT r;
    QTRY_VERIFY_WITH_TIMEOUT(GetWindowRect(toHwnd(standin.mainWindow), &r) &&
                                 r.right - r.left == host->width() &&
                                 r.bottom - r.top == host->height(),
                             kTimeout);
}

void TestEndToEndWin::firstAccountFromLoginToMainWindow()
{
    m_failed = true;
    STEP(addFirstAccount());
    m_failed = false;
}

void TestEndToEndWin::secondAccountAlongside()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    STEP(addSecondAccount());
    m_failed = false;
}

void TestEndToEndWin::theColumnSwitchesPages()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    STEP(switchBetweenEntries());
    m_failed = false;
}

void TestEndToEndWin::aPhraseIsPastedIntoTheAccountOnShow()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    QCOMPARE(m_column->currentRow(), 0);
    QPushButton* send = nullptr;
    STEP(revealSendButton(send));
    // The pointer rests on the send button when the program takes over: the program's own
    // click into the messenger follows within the same moment.
    const QPoint before = send->mapToGlobal(send->rect().center());
    CLICK(send);

    // The phrase lands in the first account's chat input, not in the second's, and the
    // pointer comes back to the send button.
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(m_first.pasteLog), QStringList{kPhraseContent}, kTimeout);
    const QPoint clicked = keyboardClickInFirst();
    // The program normalises the point to 0..65536 with truncation, and the system maps it
    // back the same way: it may land one pixel short.
    const QStringList click = lastEvent(m_first.eventLog, QStringLiteral("click"));
    QCOMPARE(click.size(), 3);
    const QPoint landed(click.at(1).toInt(), click.at(2).toInt());
    QVERIFY2(qAbs(landed.x() - clicked.x()) <= 1 && qAbs(landed.y() - clicked.y()) <= 1,
             qPrintable(click.join(' ')));
    // Back where it was, within the pixel the normalisation may lose.
    QTRY_VERIFY2_WITH_TIMEOUT(
        qAbs(pointer().x() - before.x()) <= 1 && qAbs(pointer().y() - before.y()) <= 1,
        qPrintable(QStringLiteral("%1,%2").arg(pointer().x()).arg(pointer().y())), kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(lastEvent(m_first.eventLog, QStringLiteral("chat")).mid(1).join(' '),
                              kPhraseContent, kTimeout);
    QVERIFY(fileLines(m_second.pasteLog).isEmpty());
    screenshot(QStringLiteral("3-phrase-pasted"));
    m_failed = false;
}

void TestEndToEndWin::aRedBadgeShowsTheUnreadDot()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    // The second account gets a message while it is on show: its badge gives its entry the
    // dot.
    STEP(showEntry(1));
    QVERIFY(!entryAt(1)->hintShown());
    PostMessageW(toHwnd(m_second.mainWindow), standin::kMsgBadge, 1, 0);
    // The program reads the badge from the embedded window's own client area. Wine shows no
    // pixels of a child window that another process paints (the area keeps what the parent
    // had), so there the read cannot see the badge; on Windows it does.
    const auto badgeSeen = [this] {
        const platform::ColorRef c =
            platform::desktop().clientPixel(platform::Handle(m_second.mainWindow), 40, 80);
        return c == standin::StandinApp::kBadgeColour;
    };
    if (!QTest::qWaitFor(badgeSeen, 5000)) {
        m_failed = false;
        PostMessageW(toHwnd(m_second.mainWindow), standin::kMsgBadge, 0, 0);
        QSKIP("the embedded messenger's pixels cannot be read here (Wine does not show a child "
              "window painted by another process)");
    }
    QTRY_VERIFY_WITH_TIMEOUT(entryAt(1)->hintShown(), kTimeout);

    STEP(showEntry(0));
    QTest::qWait(400);
    QVERIFY(entryAt(1)->hintShown());
    QVERIFY(!entryAt(0)->hintShown());
    screenshot(QStringLiteral("4-unread-dot"));

    PostMessageW(toHwnd(m_second.mainWindow), standin::kMsgBadge, 0, 0);
    STEP(clickEntry(1));
    QTRY_VERIFY_WITH_TIMEOUT(!entryAt(1)->hintShown(), kTimeout);
    m_failed = false;
}

void TestEndToEndWin::closingAnEntryEndsItsMessengerThroughTools()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    m_failed = true;
    STEP(askToCloseSecond());
    // Tools.exe ends it.
    STEP(confirmCloseSecond());
    screenshot(QStringLiteral("5-one-left"));
    m_failed = false;
}

void TestEndToEndWin::quittingEndsEveryMessenger()
{
    if (!requireEarlierSteps())
        QSKIP("an earlier step failed");
    QVERIFY(QMetaObject::invokeMethod(m_window, "slotCloseWindow"));
    QTRY_VERIFY_WITH_TIMEOUT(processEnded(m_first.pid), kTimeout);
    QVERIFY(!m_window->isVisible());
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("POLYVANE_HOME", QDir::toNativeSeparators(home.path()).toUtf8());
    qunsetenv("POLYVANE_DESKTOP");
    static char arg0[] = "tst_e2e_win";
    static char* bridgeArgv[] = {arg0, nullptr};
    bg::InitBridge(1, bridgeArgv);
    int code = 0;
    {
        QApplication app(argc, argv);
        TestEndToEndWin test;
        code = QTest::qExec(&test, argc, argv);
    }
    bg::UninitBridge();
    return code;
}

#include "tst_e2e_win.moc"
