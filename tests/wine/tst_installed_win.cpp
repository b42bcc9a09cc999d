// The installed Windows program, as a user gets it: the installer installs it silently; the
// installed Polyvane.exe starts, loads its module and shows its main window; a second start
// ends at once; when the session ends the first one saves the phrase library and exits 0;
// the uninstaller removes the program and leaves the user's data.
//
// POLYVANE_SETUP names the installer (a Windows path). Without it, POLYVANE_PROGRAM_DIR names
// a folder that holds the program (a build's output) and the installer's cases are skipped.
// Screenshots go to POLYVANE_SHOTS when it is set. The test has no window of its own, so the
// session's end reaches the program only.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <sqlite3.h>

#include <windows.h>

#include <knownfolders.h>
#include <psapi.h>
#include <shlobj.h>

#include <functional>
#include <vector>

namespace {

constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        return QString();
    const QString folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return folder;
}

QString dataFolder()
{
    return knownFolder(FOLDERID_LocalAppData) + QStringLiteral("/Polyvane");
}

QString regString(HKEY key, const wchar_t* name)
{
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return QString();
    return QString::fromWCharArray(buffer);
}

// The program's entry in the machine's list of installed software, in either view.
struct UninstallEntry
{
    QString displayName;
    QString uninstallString;
    QString installLocation;
    bool found = false;
};

UninstallEntry findUninstallEntry()
{
    UninstallEntry entry;
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY base = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | view, &base) !=
            ERROR_SUCCESS)
            continue;
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(base, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            HKEY sub = nullptr;
            if (RegOpenKeyExW(base, name, 0, KEY_READ | view, &sub) != ERROR_SUCCESS)
                continue;
            const QString display = regString(sub, L"DisplayName");
            if (display.startsWith(QStringLiteral("Polyvane"))) {
                entry.displayName = display;
                entry.uninstallString = regString(sub, L"UninstallString");
                entry.installLocation = regString(sub, L"InstallLocation");
                entry.found = true;
            }
            RegCloseKey(sub);
        }
        RegCloseKey(base);
        if (entry.found)
            break;
    }
    return entry;
}

struct WindowSearch
{
    DWORD pid;
    HWND best = nullptr;
    int bestArea = 0;
};

BOOL CALLBACK largestVisible(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    RECT r;
    if (pid == search->pid && IsWindowVisible(window) && GetWindowRect(window, &r)) {
        const int area = (r.right - r.left) * (r.bottom - r.top);
        if (area > search->bestArea) {
            search->best = window;
            search->bestArea = area;
        }
    }
    return TRUE;
}

// The largest visible top-level window of the process: its main window.
HWND mainWindowOf(qint64 pid)
{
    WindowSearch search{DWORD(pid)};
    EnumWindows(largestVisible, reinterpret_cast<LPARAM>(&search));
    return search.best;
}

// The screen's pixels under a window, through GDI: the test has no GUI application.
QImage grabScreenRect(const RECT& r)
{
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    QImage image;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        GdiFlush();
        image = QImage(static_cast<const uchar*>(bits), w, h, QImage::Format_RGB32).copy();
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return image;
}

// The store as the program keeps it, read and written with SQLite itself.
class StoreFile
{
public:
    explicit StoreFile(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_db, 2000);
        sqlite3_exec(m_db,
                     "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value BLOB "
                     "NOT NULL) WITHOUT ROWID",
                     nullptr, nullptr, nullptr);
    }
    ~StoreFile() { sqlite3_close(m_db); }
    bool isOpen() const { return m_db != nullptr; }
    bool put(const char* key, const QByteArray& value)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)", -1,
                               &statement, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(statement, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(statement, 2, value.constData(), value.size(), SQLITE_TRANSIENT);
        const bool ok = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        return ok;
    }
    QByteArray get(const char* key)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT value FROM kv WHERE key = ?1", -1, &statement,
                               nullptr) != SQLITE_OK)
            return QByteArray("<error>");
        sqlite3_bind_text(statement, 1, key, -1, SQLITE_TRANSIENT);
        QByteArray value("<none>");
        if (sqlite3_step(statement) == SQLITE_ROW) {
            value = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                               sqlite3_column_bytes(statement, 0));
        }
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* m_db = nullptr;
};

// Runs a program as the shell runs it (an installer asks for elevation, which a plain
// CreateProcess refuses); the exit code, or -1 when it could not start or did not end.
int shellRun(const QString& program, const QString& arguments, int timeoutMs)
{
    const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
    const std::wstring args = arguments.toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpParameters = args.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) || !info.hProcess)
        return -1;
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(info.hProcess, DWORD(timeoutMs)) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(info.hProcess, &code))
        code = DWORD(-1);
    CloseHandle(info.hProcess);
    return int(code);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

} // namespace

class TestInstalledWin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void installerInstallsSilently();
    void programStartsLoadsTheModuleAndShowsItsWindow();
    void secondStartEndsAtOnce();
    void sessionEndSavesTheLibraryAndExits();
    void uninstallerLeavesTheDataFolder();

private:
    QString programPath() const { return m_programDir + QStringLiteral("/Polyvane.exe"); }
    void screenshot(HWND window, const QString& name);

    QString m_setup;
    QString m_programDir;
    QString m_shots;
    QProcess m_program;
    bool m_started = false;
};

void TestInstalledWin::initTestCase()
{
    m_setup = QDir::fromNativeSeparators(qEnvironmentVariable("POLYVANE_SETUP"));
    m_programDir = QDir::fromNativeSeparators(qEnvironmentVariable("POLYVANE_PROGRAM_DIR"));
    m_shots = QDir::fromNativeSeparators(qEnvironmentVariable("POLYVANE_SHOTS"));
    QVERIFY2(!m_setup.isEmpty() || !m_programDir.isEmpty(),
             "set POLYVANE_SETUP (the installer) or POLYVANE_PROGRAM_DIR (a program folder)");
    QVERIFY2(qgetenv("POLYVANE_HOME").isEmpty(), "the installed program uses the user's folder");
    QVERIFY(!knownFolder(FOLDERID_LocalAppData).isEmpty());
}

void TestInstalledWin::cleanupTestCase()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
}

void TestInstalledWin::screenshot(HWND window, const QString& name)
{
    if (m_shots.isEmpty())
        return;
    RECT r;
    if (!GetWindowRect(window, &r))
        return;
    const QImage image = grabScreenRect(r);
    const QString path = QDir(m_shots).filePath(name);
    if (!image.isNull() && image.save(path))
        qInfo("screenshot: %s", qPrintable(QDir::toNativeSeparators(path)));
}

void TestInstalledWin::installerInstallsSilently()
{
    if (m_setup.isEmpty())
        QSKIP("no installer given (POLYVANE_SETUP)");
    QVERIFY2(QFileInfo::exists(m_setup), qPrintable(m_setup));
    QVERIFY(!findUninstallEntry().found);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(shellRun(m_setup, QStringLiteral("/S"), 120000), 0);
    qInfo("silent install: %lld ms", timer.elapsed());

    const UninstallEntry entry = findUninstallEntry();
    QVERIFY2(entry.found, "no entry in the Uninstall key");
    QVERIFY(!entry.uninstallString.isEmpty());
    QString folder = QDir::fromNativeSeparators(entry.installLocation);
    if (folder.startsWith(QLatin1Char('"')))
        folder = folder.mid(1, folder.size() - 2);
    QVERIFY2(!folder.isEmpty(), "the entry names no install location");
    const QString programFiles = knownFolder(FOLDERID_ProgramFiles);
    QVERIFY2(folder.startsWith(programFiles, Qt::CaseInsensitive),
             qPrintable(folder + QStringLiteral(" is not under ") + programFiles));
    if (m_programDir.isEmpty())
        m_programDir = folder;
    for (const char* file : {"Polyvane.exe", "keelson_vs.1.3.6.dll", "Tools.exe", "Polyvane.ico",
                             "platforms/qwindows.dll"}) {
        QVERIFY2(QFileInfo::exists(QDir(folder).filePath(QLatin1String(file))), file);
    }
    // A Start-menu entry for every user.
    const QDir menu(knownFolder(FOLDERID_CommonPrograms));
    const QStringList links =
        menu.entryList({QStringLiteral("*.lnk")}, QDir::Files) +
        QDir(menu.filePath(QStringLiteral("Polyvane"))).entryList({QStringLiteral("*.lnk")});
    QVERIFY2(!links.isEmpty(), qPrintable(menu.path()));
}

void TestInstalledWin::programStartsLoadsTheModuleAndShowsItsWindow()
{
    QVERIFY2(QFileInfo::exists(programPath()), qPrintable(programPath()));
    const QString folder = dataFolder();
    QVERIFY(QDir().mkpath(folder));
    // Informational lines too, so that the exit path shows in the log.
    QFile conf(QDir(folder).filePath(QStringLiteral("polyvane.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[log]\r\nlevel=4\r\n");
    conf.close();
    // A library whose category states more phrases than the store holds: the program loads
    // what is there, and only a save writes the count it really has.
    {
        StoreFile store(QDir(folder).filePath(QStringLiteral("store.sqlite")));
        QVERIFY(store.isOpen());
        QVERIFY(store.put("0", "Daily"));
        QVERIFY(store.put("0_count", "3"));
        QVERIFY(store.put("0_0", "Hello"));
        QVERIFY(store.put("0+0", "Hi there"));
    }

    QElapsedTimer timer;
    timer.start();
    m_program.setWorkingDirectory(m_programDir);
    m_program.start(programPath(), QStringList());
    QVERIFY(m_program.waitForStarted(30000));
    m_started = true;
    HWND window = nullptr;
    QVERIFY2(waitFor(
                 [&] {
                     window = mainWindowOf(m_program.processId());
                     return window != nullptr && m_program.state() == QProcess::Running;
                 },
                 60000),
             "no main window");
    const qint64 shownAfter = timer.elapsed();
    const QString logPath = QDir(folder).filePath(QStringLiteral("polyvane.log"));
    QVERIFY(waitFor([&] { return fileBytes(logPath).contains("main window shown"); }, 30000));
    const QByteArray log = fileBytes(logPath);
    QVERIFY2(log.contains("----> loaded modules count=1"), log.constData());
    QVERIFY2(log.contains("category 0 states 3 phrases, the store has 1"), log.constData());

    RECT r;
    QVERIFY(GetWindowRect(window, &r));
    QVERIFY(r.right - r.left >= 400 && r.bottom - r.top >= 300);
    QTest::qWait(1500); // let it paint fully and settle
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                 DWORD(m_program.processId()));
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    QVERIFY(process &&
            GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                 sizeof(memory)));
    CloseHandle(process);
    qInfo("start to visible main window: %lld ms; working set %.1f MB, peak %.1f MB, private "
          "%.1f MB",
          shownAfter, memory.WorkingSetSize / 1048576.0, memory.PeakWorkingSetSize / 1048576.0,
          memory.PrivateUsage / 1048576.0);
    screenshot(window, QStringLiteral("wine-main-window.png"));
}

void TestInstalledWin::secondStartEndsAtOnce()
{
    if (!m_started)
        QSKIP("the program did not start");
    QElapsedTimer timer;
    timer.start();
    QProcess second;
    second.setWorkingDirectory(m_programDir);
    second.start(programPath(), QStringList());
    QVERIFY(second.waitForFinished(30000));
    qInfo("second start ended after %lld ms", timer.elapsed());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(m_program.state(), QProcess::Running);
    QVERIFY(mainWindowOf(m_program.processId()) != nullptr);
}

void TestInstalledWin::sessionEndSavesTheLibraryAndExits()
{
    if (!m_started)
        QSKIP("the program did not start");
    const QString storePath = QDir(dataFolder()).filePath(QStringLiteral("store.sqlite"));
    QCOMPARE(StoreFile(storePath).get("0_count"), QByteArray("3"));

    // Wine's own end of the session: every process's top-level windows are asked with
    // WM_QUERYENDSESSION and then told with WM_ENDSESSION.
    QProcess session;
    session.start(QStringLiteral("wineboot.exe"), {QStringLiteral("--end-session")});
    QVERIFY(session.waitForStarted(10000));
    QVERIFY(m_program.waitForFinished(30000));
    session.waitForFinished(30000);
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);

    QCOMPARE(StoreFile(storePath).get("0_count"), QByteArray("1"));
    QCOMPARE(StoreFile(storePath).get("0+0"), QByteArray("Hi there"));
    const QByteArray log = fileBytes(QDir(dataFolder()).filePath(QStringLiteral("polyvane.log")));
    QVERIFY2(log.contains("slotCloseWindow"), log.right(2000).constData());
}

void TestInstalledWin::uninstallerLeavesTheDataFolder()
{
    if (m_setup.isEmpty())
        QSKIP("no installer given (POLYVANE_SETUP)");
    const UninstallEntry entry = findUninstallEntry();
    QVERIFY(entry.found);
    QString uninstaller = entry.uninstallString.trimmed();
    if (uninstaller.startsWith(QLatin1Char('"')))
        uninstaller = uninstaller.mid(1, uninstaller.indexOf(QLatin1Char('"'), 1) - 1);
    QVERIFY2(QFileInfo::exists(uninstaller), qPrintable(uninstaller));

    QCOMPARE(shellRun(uninstaller, QStringLiteral("/S"), 60000), 0);
    // The uninstaller runs on from a copy of itself; wait for the files to go.
    QVERIFY2(waitFor([&] { return !QFileInfo::exists(programPath()); }, 60000),
             "the program is still installed");
    QVERIFY(waitFor([&] { return !findUninstallEntry().found; }, 30000));
    QVERIFY(!QFileInfo::exists(m_programDir + QStringLiteral("/keelson_vs.1.3.6.dll")));

    const QDir data(dataFolder());
    QVERIFY(data.exists(QStringLiteral("store.sqlite")));
    QVERIFY(data.exists(QStringLiteral("polyvane.log")));
    QCOMPARE(StoreFile(data.filePath(QStringLiteral("store.sqlite"))).get("0_count"),
             QByteArray("1"));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestInstalledWin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installed_win.moc"
