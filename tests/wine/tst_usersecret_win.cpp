// The per-user secret and the per-user data folder of the Windows build: the remembered vendor
// login is protected by the system for the user (CryptProtectData), and the store and the log
// live in the user's local application data folder. Run without POLYVANE_HOME, as the
// installed program runs.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <bg/bridge.h>
#include <bg/log.h>
#include <platform/desktop.h>

#include "login/accountdata.h"

#include <windows.h>

#include <dpapi.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace {

// CryptUnprotectData itself, not through the program's code.
bool systemUnprotect(const std::string& blob, std::string* plain)
{
    DATA_BLOB in{DWORD(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return false;
    plain->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool systemProtect(const std::string& plain, std::string* blob)
{
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    blob->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return true;
}

QString localAppData()
{
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)))
        return QString();
    const QString folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return folder;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string stored(const char* key)
{
    std::string value;
    if (!bg::CD || !bg::CD->store->read(key, &value))
        return std::string();
    return value;
}

} // namespace

class TestUserSecretWin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dataFolderIsTheUsersLocalAppData();
    void secretRoundTripsThroughTheSystem();
    void rememberedLoginIsProtectedForTheUser();

private:
    QString m_folder;
};

void TestUserSecretWin::initTestCase()
{
    QVERIFY2(qgetenv("POLYVANE_HOME").isEmpty(), "run without POLYVANE_HOME");
    static char arg0[] = "tst_usersecret_win";
    static char* argv[] = {arg0, nullptr};
    QVERIFY(bg::InitBridge(1, argv));
    m_folder = QString::fromStdString(bg::dataDirectory());
}

void TestUserSecretWin::cleanupTestCase()
{
    // Nothing of this test stays in the user's folder for the program to find.
    if (bg::CD) {
        AccountData::instance()->setLogin(QString(), QString(), false);
        bg::UninitBridge();
    }
}

void TestUserSecretWin::dataFolderIsTheUsersLocalAppData()
{
    const QString expected = localAppData() + QStringLiteral("/Polyvane");
    QVERIFY(!localAppData().isEmpty());
    QCOMPARE(QDir::cleanPath(m_folder).toLower(), QDir::cleanPath(expected).toLower());
    QVERIFY(QDir(m_folder).exists());
    // The per-user folder, not the program's nor the current one.
    QVERIFY(!QDir::cleanPath(m_folder).startsWith(QCoreApplication::applicationDirPath(),
                                                  Qt::CaseInsensitive));

    BG_LOGE("a line that must reach the per-user log");
    const QByteArray log = fileBytes(QDir(m_folder).filePath(QStringLiteral("polyvane.log")));
    QVERIFY2(log.contains("a line that must reach the per-user log"), log.constData());
    QVERIFY(bg::CD->store->write("wine.probe", "1") && bg::CD->store->commit());
    QVERIFY(QFileInfo(QDir(m_folder).filePath(QStringLiteral("store.sqlite"))).size() > 0);
    QVERIFY(bg::CD->store->remove("wine.probe") && bg::CD->store->commit());
}

void TestUserSecretWin::secretRoundTripsThroughTheSystem()
{
    platform::Desktop& desktop = platform::desktop();
    QCOMPARE(QByteArray(desktop.backendName()), QByteArray("win32"));
    const std::string secret = "口令-digest-\x01\x02\xff";

    std::string blob;
    QVERIFY(desktop.protectSecret(secret, &blob));
    QVERIFY(blob.find("digest") == std::string::npos);
    std::string plain;
    QVERIFY(systemUnprotect(blob, &plain));
    QCOMPARE(plain, secret);
    // And the other way round: what the system protected, the program opens.
    QVERIFY(systemProtect(secret, &blob));
    plain.clear();
    QVERIFY(desktop.unprotectSecret(blob, &plain));
    QCOMPARE(plain, secret);
    std::string changed = blob;
    changed[changed.size() / 2] ^= 0x55;
    QVERIFY(!desktop.unprotectSecret(changed, &plain));

    // Windows keeps the key: no key file of the simulation's kind appears.
    QVERIFY(!QFileInfo::exists(QDir(m_folder).filePath(QStringLiteral("desktop-secret.key"))));
}

void TestUserSecretWin::rememberedLoginIsProtectedForTheUser()
{
    AccountData* data = AccountData::instance();
    data->setLogin(QStringLiteral("wine-user"), QStringLiteral("d1g3st-of-wine-user"), true);
    QCOMPARE(stored("account"), std::string("wine-user"));
    const std::string password = stored("password");
    QVERIFY(!password.empty());
    const QByteArray blob = QByteArray::fromBase64(QByteArray::fromStdString(password));
    std::string plain;
    QVERIFY(systemUnprotect(blob.toStdString(), &plain));
    QCOMPARE(plain, std::string("d1g3st-of-wine-user"));

    // Neither the store file nor the log holds it in the clear.
    QVERIFY(bg::CD->store->commit());
    const QString storePath = QDir(m_folder).filePath(QStringLiteral("store.sqlite"));
    const QByteArray store = fileBytes(storePath) + fileBytes(storePath + QStringLiteral("-wal"));
    QVERIFY(store.contains("wine-user"));
    QVERIFY(!store.contains("d1g3st-of-wine-user"));
    const QByteArray log = fileBytes(QDir(m_folder).filePath(QStringLiteral("polyvane.log")));
    QVERIFY(!log.contains("d1g3st-of-wine-user"));

    // Read back as the next start reads it: the system opens it again for the login.
    QSignalSpy autoLogin(data, &AccountData::sig_autoLogin);
    data->slot_delayRead();
    QCOMPARE(autoLogin.count(), 1);
    QCOMPARE(autoLogin.at(0).at(0).toString(), QStringLiteral("wine-user"));
    QCOMPARE(autoLogin.at(0).at(1).toString(), QStringLiteral("d1g3st-of-wine-user"));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestUserSecretWin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_usersecret_win.moc"
