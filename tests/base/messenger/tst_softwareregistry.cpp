#include <QTest>

#include <platform/sim/simdesktop.h>

#include "base/messenger/softwareregistry.h"
#include "testenv.h"

using namespace platform;

namespace {

const std::wstring kUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Adds uninstall entries "name=location" to one view, keys named k0, k1, ... in that order.
void addEntries(SimDesktop& sim, std::uint32_t view, const QStringList& entries)
{
    int index = 0;
    for (const QString& entry : entries) {
        const QString key =
            QString::fromStdWString(kUninstall) + QStringLiteral("\\k%1_%2").arg(view).arg(index++);
        const int eq = entry.indexOf(QLatin1Char('='));
        sim.setRegistryString(HKEY_LOCAL_MACHINE, key.toStdWString(), L"DisplayName",
                              entry.left(eq).toStdWString(), view);
        sim.setRegistryString(HKEY_LOCAL_MACHINE, key.toStdWString(), L"InstallLocation",
                              entry.mid(eq + 1).toStdWString(), view);
    }
}

} // namespace

class TestSoftwareRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void exePathByName_data();
    void exePathByName();
    void valuesOverTheBufferStayEmpty();
    void readsOnlyOnSixtyFourBitSystems_data();
    void readsOnlyOnSixtyFourBitSystems();
    void openFailureGivesFalseAndTheErrorText();
    void readRegistryString_data();
    void readRegistryString();

private:
    SimDesktop* m_sim = nullptr;
};

void TestSoftwareRegistry::init()
{
    m_sim = &TestEnv::instance()->resetDesktop();
    m_sim->setNativeArchitecture(true, PROCESSOR_ARCHITECTURE_AMD64);
    m_sim->addRegistryKey(HKEY_LOCAL_MACHINE, kUninstall, KEY_WOW64_32KEY);
    m_sim->addRegistryKey(HKEY_LOCAL_MACHINE, kUninstall, KEY_WOW64_64KEY);
}

void TestSoftwareRegistry::exePathByName_data()
{
    QTest::addColumn<QStringList>("view32");
    QTest::addColumn<QStringList>("view64");
    QTest::addColumn<QString>("expected");

    QTest::newRow("not installed")
        << QStringList{QStringLiteral("Other=C:\\Other")} << QStringList() << QString();
    QTest::newRow("found in the 32-bit view")
        << QStringList{QStringLiteral("微信=C:\\WeChat")} << QStringList()
        << QStringLiteral("C:\\WeChat\\WeChat.exe");
    QTest::newRow("64-bit entry after the 32-bit one wins")
        << QStringList{QStringLiteral("微信=C:\\A")} << QStringList{QStringLiteral("微信=D:\\B")}
        << QStringLiteral("D:\\B\\WeChat.exe");
    QTest::newRow("later key of the same view wins")
        << QStringList{QStringLiteral("微信=C:\\A"), QStringLiteral("微信=C:\\B")} << QStringList()
        << QStringLiteral("C:\\B\\WeChat.exe");
    QTest::newRow("empty location clears an earlier path")
        << QStringList{QStringLiteral("微信=C:\\A")} << QStringList{QStringLiteral("微信=")}
        << QString();
    QTest::newRow("longer name does not match")
        << QStringList{QStringLiteral("微信输入法=C:\\Ime")} << QStringList() << QString();
    QTest::newRow("longer name does not clear")
        << QStringList{QStringLiteral("微信=C:\\A")}
        << QStringList{QStringLiteral("微信输入法=C:\\Ime"), QStringLiteral("微=C:\\X")}
        << QStringLiteral("C:\\A\\WeChat.exe");
}

void TestSoftwareRegistry::exePathByName()
{
    QFETCH(QStringList, view32);
    QFETCH(QStringList, view64);
    QFETCH(QString, expected);
    addEntries(*m_sim, KEY_WOW64_32KEY, view32);
    addEntries(*m_sim, KEY_WOW64_64KEY, view64);

    QCOMPARE(QString::fromStdWString(GetSoftExePathByName(L"微信")), expected);
}

void TestSoftwareRegistry::valuesOverTheBufferStayEmpty()
{
    // 126 characters and the NUL fill 254 bytes; one more character no longer fits 255.
    const std::wstring fits(126, L'a');
    const std::wstring tooLong(127, L'b');
    const std::wstring key = kUninstall + L"\\long";
    m_sim->setRegistryString(HKEY_LOCAL_MACHINE, key, L"DisplayName", L"Tool", KEY_WOW64_32KEY);
    m_sim->setRegistryString(HKEY_LOCAL_MACHINE, key, L"Publisher", fits, KEY_WOW64_32KEY);
    m_sim->setRegistryString(HKEY_LOCAL_MACHINE, key, L"InstallLocation", tooLong, KEY_WOW64_32KEY);
    m_sim->setRegistryDword(HKEY_LOCAL_MACHINE, key, L"InstallDate", 20200101, KEY_WOW64_32KEY);
    // An entry whose name does not fit is not listed at all.
    m_sim->setRegistryString(HKEY_LOCAL_MACHINE, kUninstall + L"\\huge", L"DisplayName", tooLong,
                             KEY_WOW64_64KEY);

    std::vector<SoftInfo> list;
    QVERIFY(GetSoftInfo(list));
    QCOMPARE(list.size(), std::size_t(1));
    QVERIFY(list[0].DisplayName == L"Tool");
    QVERIFY(list[0].Publisher == fits);
    QVERIFY(list[0].InstallLocation.empty());
    QVERIFY(list[0].InstallDate.empty());
}

void TestSoftwareRegistry::readsOnlyOnSixtyFourBitSystems_data()
{
    QTest::addColumn<bool>("available");
    QTest::addColumn<int>("architecture");
    QTest::addColumn<bool>("reads");

    QTest::newRow("AMD64") << true << int(PROCESSOR_ARCHITECTURE_AMD64) << true;
    QTest::newRow("IA-64") << true << int(PROCESSOR_ARCHITECTURE_IA64) << true;
    QTest::newRow("x86") << true << int(PROCESSOR_ARCHITECTURE_INTEL) << false;
    QTest::newRow("ARM64") << true << int(PROCESSOR_ARCHITECTURE_ARM64) << false;
    QTest::newRow("no GetNativeSystemInfo") << false << 0 << false;
}

void TestSoftwareRegistry::readsOnlyOnSixtyFourBitSystems()
{
    QFETCH(bool, available);
    QFETCH(int, architecture);
    QFETCH(bool, reads);
    addEntries(*m_sim, KEY_WOW64_64KEY, {QStringLiteral("微信=C:\\WeChat")});
    m_sim->setNativeArchitecture(available, std::uint16_t(architecture));

    std::vector<SoftInfo> list{SoftInfo()};
    QVERIFY(GetSoftInfo(list));
    QCOMPARE(list.size(), reads ? std::size_t(1) : std::size_t(0));
    QCOMPARE(GetSoftExePathByName(L"微信").empty(), !reads);
}

void TestSoftwareRegistry::openFailureGivesFalseAndTheErrorText()
{
    addEntries(*m_sim, KEY_WOW64_32KEY, {QStringLiteral("微信=C:\\A")});
    addEntries(*m_sim, KEY_WOW64_64KEY, {QStringLiteral("微信=D:\\B")});

    m_sim->failRegistryOpen(HKEY_LOCAL_MACHINE, kUninstall, KEY_WOW64_64KEY, ERROR_ACCESS_DENIED);
    std::vector<SoftInfo> list;
    QVERIFY(!GetSoftInfo(list));
    // The 32-bit view was read before the failure and stays.
    QCOMPARE(list.size(), std::size_t(1));
    QVERIFY(list[0].InstallLocation == L"C:\\A");
    QCOMPARE(QString::fromStdString(lastRegistryError()),
             QStringLiteral("打开注册表失败, 错误码：5"));
    QVERIFY(GetSoftExePathByName(L"微信").empty());

    m_sim->failRegistryOpen(HKEY_LOCAL_MACHINE, kUninstall, KEY_WOW64_64KEY, ERROR_SUCCESS);
    m_sim->failRegistryOpen(HKEY_LOCAL_MACHINE, kUninstall, KEY_WOW64_32KEY, ERROR_FILE_NOT_FOUND);
    QVERIFY(!GetSoftInfo(list));
    QVERIFY(list.empty());
    QCOMPARE(QString::fromStdString(lastRegistryError()),
             QStringLiteral("打开注册表失败, 错误码：2"));
}

void TestSoftwareRegistry::readRegistryString_data()
{
    QTest::addColumn<int>("type"); // -1: no value written
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("root");
    QTest::addColumn<QString>("subPath");
    QTest::addColumn<QString>("expected");

    const auto sz = [](const QString& text) {
        QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes + QByteArray(2, '\0');
    };
    QTest::newRow("REG_SZ") << int(REG_SZ) << sz(QStringLiteral("D:\\微信文件")) << 1 << QString()
                            << QStringLiteral("D:\\微信文件");
    QTest::newRow("REG_SZ below a sub path") << int(REG_SZ) << sz(QStringLiteral("x")) << 1
                                             << QStringLiteral("Sub") << QStringLiteral("x");
    QTest::newRow("text ends at the NUL") << int(REG_SZ) << (sz(QStringLiteral("ab")) + "c\0d\0")
                                          << 1 << QString() << QStringLiteral("ab");
    QTest::newRow("empty data gives the default")
        << int(REG_SZ) << QByteArray() << 1 << QString() << QStringLiteral("default");
    QTest::newRow("REG_EXPAND_SZ gives the default")
        << int(REG_EXPAND_SZ) << sz(QStringLiteral("%USERPROFILE%")) << 1 << QString()
        << QStringLiteral("default");
    QTest::newRow("REG_DWORD gives the default") << int(REG_DWORD) << QByteArray("\x01\0\0\0", 4)
                                                 << 1 << QString() << QStringLiteral("default");
    QTest::newRow("missing value")
        << -1 << QByteArray() << 1 << QString() << QStringLiteral("default");
    QTest::newRow("missing key") << int(REG_SZ) << sz(QStringLiteral("x")) << 1
                                 << QStringLiteral("Absent") << QStringLiteral("default");
    QTest::newRow("other root") << int(REG_SZ) << sz(QStringLiteral("x")) << 2 << QString()
                                << QStringLiteral("default");
    QTest::newRow("root outside the table")
        << int(REG_SZ) << sz(QStringLiteral("x")) << 5 << QString() << QStringLiteral("default");
}

void TestSoftwareRegistry::readRegistryString()
{
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(int, root);
    QFETCH(QString, subPath);
    QFETCH(QString, expected);

    const std::wstring key = L"Software\\Tencent\\WeChat";
    // The value lives in the key the row reads, except for the "missing key" row.
    const std::wstring valueKey = subPath == QLatin1String("Sub") ? key + L"\\Sub" : key;
    m_sim->addRegistryKey(HKEY_CURRENT_USER, key);
    if (type >= 0)
        m_sim->setRegistryValue(HKEY_CURRENT_USER, valueKey, L"FileSavePath", std::uint32_t(type),
                                std::vector<std::uint8_t>(data.begin(), data.end()));

    const std::wstring value =
        ::readRegistryString(L"FileSavePath", subPath.toStdWString(), L"default", root, key);
    QCOMPARE(QString::fromStdWString(value), expected);
}

POLYVANE_TEST_MAIN_CORE(TestSoftwareRegistry)
#include "tst_softwareregistry.moc"
