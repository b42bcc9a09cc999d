#include "standindata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <platform/desktop.h>

#include <string>
#include <vector>

namespace {

QString registryString(const wchar_t* valueName)
{
    platform::Desktop& desktop = platform::desktop();
    platform::Handle key = 0;
    if (desktop.regOpenKey(platform::HKEY_CURRENT_USER, L"Software\\Tencent\\WeChat",
                           platform::KEY_READ, &key) != platform::ERROR_SUCCESS) {
        return QString();
    }
    std::uint32_t type = platform::REG_NONE;
    std::vector<std::uint8_t> data;
    QString value;
    if (desktop.regQueryValue(key, valueName, &type, &data) == platform::ERROR_SUCCESS &&
        type == platform::REG_SZ && data.size() >= 2) {
        // UTF-16LE, up to the first NUL.
        QString text;
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
            const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        value = text;
    }
    desktop.regCloseKey(key);
    return value;
}

bool readFile(const QString& path, std::string* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = file.readAll();
    bytes->assign(all.constData(), std::size_t(all.size()));
    return true;
}

bool writeFile(const QString& path, const std::string& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

QString StandinData::findFolder(const QString& given)
{
    if (!given.isEmpty())
        return given;
    QString folder = registryString(L"FileSavePath");
    if (folder.isEmpty())
        folder = registryString(L"FilesSavePath");
    if (folder.isEmpty() || folder.compare(QLatin1String("MyDocument:"), Qt::CaseInsensitive) == 0)
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

StandinData::StandinData(const QString& folder)
    : m_folder(folder)
{
}

QString StandinData::accountFile(const QString& id) const
{
    return m_folder + QStringLiteral("/WeChat Files/") + id + QStringLiteral("/config/AccInfo.dat");
}

QString StandinData::recordFile() const
{
    return m_folder + QStringLiteral("/WeChat Files/All Users/config/config.data");
}

standin::Account StandinData::accountToLogIn(const QString& id, const QString& name,
                                             const QString& avatarHost, qint64 pid) const
{
    standin::Account account;
    account.id = id.toStdString();
    if (account.id.empty()) {
        std::string record;
        if (readFile(recordFile(), &record))
            account.id = standin::lastLoginAccount(record);
    }
    // The record names a folder; one that would lead out of "WeChat Files" is no account.
    if (account.id.empty() || account.id == "NewChat" || account.id == "." || account.id == ".." ||
        account.id.find('/') != std::string::npos || account.id.size() > standin::kMaxIdBytes) {
        account.id = "wxid_standin" + std::to_string(pid);
    }
    std::string existing;
    standin::Account known;
    if (readFile(accountFile(QString::fromStdString(account.id)), &existing) &&
        standin::decodeAccountInfo(existing, &known) && known.id == account.id) {
        account.name = known.name;
    }
    if (!name.isEmpty())
        account.name = name.toStdString();
    if (account.name.empty())
        account.name = account.id.substr(0, standin::kMaxNameBytes);
    account.avatarUrl = "http://" + avatarHost.toStdString() + "/mmhead/" + account.id + "/132";
    if (account.avatarUrl.size() > standin::kMaxUrlBytes)
        account.avatarUrl.clear();
    return account;
}

bool StandinData::writeAccountFiles(const standin::Account& account) const
{
    const std::string info = standin::encodeAccountInfo(account);
    if (info.empty())
        return false;
    // The record spells the data folder with backslashes, as the program looks for it.
    QString folder = m_folder;
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return writeFile(accountFile(QString::fromStdString(account.id)), info) &&
           writeFile(recordFile(), standin::encodeLastLogin(folder.toStdString(), account.id));
}
