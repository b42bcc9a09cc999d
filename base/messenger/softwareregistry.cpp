#include "softwareregistry.h"

#include <QString>

#include <mutex>

#include <bg/log.h>
#include <platform/desktop.h>

namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The read buffer of one uninstall value, in bytes, terminating NUL included.
constexpr std::size_t kValueBufferBytes = 255;

std::mutex& errorMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& errorText()
{
    static std::string text;
    return text;
}

void setLastRegistryError(long code)
{
    const std::string text =
        QStringLiteral("打开注册表失败, 错误码：%1").arg(code).toUtf8().toStdString();
    std::lock_guard<std::mutex> lock(errorMutex());
    errorText() = text;
}

// Registry strings are UTF-16LE; the text ends at the first NUL or at the end of the data.
std::wstring fromRegistryString(const std::vector<std::uint8_t>& data)
{
    QString text;
    const std::size_t units = data.size() / 2;
    text.reserve(int(units));
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text.toStdWString();
}

std::string toUtf8(const std::wstring& text)
{
    return QString::fromStdWString(text).toUtf8().toStdString();
}

std::wstring readUninstallValue(platform::Desktop& desktop, platform::Handle key,
                                const wchar_t* name)
{
    std::uint32_t type = platform::REG_NONE;
    std::vector<std::uint8_t> data;
    if (desktop.regQueryValue(key, name, &type, &data) != platform::ERROR_SUCCESS)
        return std::wstring();
    // A value that does not fit the read buffer is not read at all.
    if (data.size() > kValueBufferBytes)
        return std::wstring();
    if (type != platform::REG_SZ && type != platform::REG_EXPAND_SZ)
        return std::wstring();
    return fromRegistryString(data);
}

// Reads one registry view of the uninstall list into `list`. Returns ERROR_SUCCESS, or the
// error of opening the view's uninstall key.
long readUninstallView(platform::Desktop& desktop, std::uint32_t viewFlag,
                       std::vector<SoftInfo>& list)
{
    platform::Handle base = 0;
    const long opened = desktop.regOpenKey(platform::HKEY_LOCAL_MACHINE, kUninstallKey,
                                           platform::KEY_READ | viewFlag, &base);
    if (opened != platform::ERROR_SUCCESS)
        return opened;
    for (std::uint32_t index = 0;; ++index) {
        std::wstring subKeyName;
        if (desktop.regEnumKey(base, index, &subKeyName) != platform::ERROR_SUCCESS)
            break;
        platform::Handle sub = 0;
        const std::wstring path = std::wstring(kUninstallKey) + L"\\" + subKeyName;
        if (desktop.regOpenKey(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_READ | viewFlag,
                               &sub) != platform::ERROR_SUCCESS)
            continue;
        SoftInfo info;
        info.DisplayName = readUninstallValue(desktop, sub, L"DisplayName");
        info.DisplayVersion = readUninstallValue(desktop, sub, L"DisplayVersion");
        info.InstallLocation = readUninstallValue(desktop, sub, L"InstallLocation");
        info.Publisher = readUninstallValue(desktop, sub, L"Publisher");
        info.UninstallString = readUninstallValue(desktop, sub, L"UninstallString");
        info.InstallDate = readUninstallValue(desktop, sub, L"InstallDate");
        if (!info.DisplayName.empty())
            list.push_back(std::move(info));
        desktop.regCloseKey(sub);
    }
    desktop.regCloseKey(base);
    return platform::ERROR_SUCCESS;
}

const platform::RegRoot* registryRoots()
{
    static const platform::RegRoot roots[] = {
        platform::HKEY_CLASSES_ROOT, platform::HKEY_CURRENT_USER, platform::HKEY_LOCAL_MACHINE,
        platform::HKEY_USERS, platform::HKEY_CURRENT_CONFIG};
    return roots;
}
constexpr int kRegistryRootCount = 5;

} // namespace

bool GetSoftInfo(std::vector<SoftInfo>& list)
{
    list.clear();
    platform::Desktop& desktop = platform::desktop();
    std::uint16_t architecture = 0;
    if (!desktop.nativeArchitecture(&architecture))
        return true;
    if (architecture != platform::PROCESSOR_ARCHITECTURE_AMD64 &&
        architecture != platform::PROCESSOR_ARCHITECTURE_IA64)
        return true;
    long error = readUninstallView(desktop, platform::KEY_WOW64_32KEY, list);
    if (error != platform::ERROR_SUCCESS) {
        setLastRegistryError(error);
        BG_LOGE("打开32位注册表失败, 错误码：%ld", error);
        return false;
    }
    error = readUninstallView(desktop, platform::KEY_WOW64_64KEY, list);
    if (error != platform::ERROR_SUCCESS) {
        setLastRegistryError(error);
        BG_LOGE("打开64位注册表失败, 错误码：%ld", error);
        return false;
    }
    return true;
}

std::wstring GetSoftExePathByName(const std::wstring& name)
{
    std::wstring result;
    std::vector<SoftInfo> list;
    if (!GetSoftInfo(list) || list.empty())
        return result;
    for (const SoftInfo& info : list) {
        if (info.DisplayName != name)
            continue;
        // A later entry of the same name wins, even one without a location.
        result = info.InstallLocation;
        if (!result.empty()) {
            result += L"\\WeChat.exe";
            BG_LOGE("softName=%s %s", toUtf8(info.InstallLocation).c_str(), toUtf8(result).c_str());
        }
    }
    return result;
}

std::wstring readRegistryString(const std::wstring& valueName, const std::wstring& subPath,
                                const std::wstring& defaultValue, int root,
                                const std::wstring& keyPath)
{
    if (root < 0 || root >= kRegistryRootCount)
        return defaultValue;
    std::wstring path = keyPath;
    if (!subPath.empty())
        path += L"\\" + subPath;
    platform::Desktop& desktop = platform::desktop();
    platform::Handle key = 0;
    if (desktop.regOpenKey(registryRoots()[root], path, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
        return defaultValue;
    std::uint32_t type = platform::REG_NONE;
    std::vector<std::uint8_t> data;
    const long queried = desktop.regQueryValue(key, valueName, &type, &data);
    desktop.regCloseKey(key);
    if (queried != platform::ERROR_SUCCESS || type != platform::REG_SZ || data.empty())
        return defaultValue;
    return fromRegistryString(data);
}

std::string lastRegistryError()
{
    std::lock_guard<std::mutex> lock(errorMutex());
    return errorText();
}
