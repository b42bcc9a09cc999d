// The registry file of a system without a registry: any file is either taken whole or, with
// a reason, not at all (then no key opens); keys and values read from a taken file stay in
// bounds.
#include "fuzz/fuzzhome.h"

#include <platform/x11/registryfile.h>

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = QDir(fuzzHome()).filePath(QStringLiteral("registry.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    platform::RegistryFile registry;
    registry.setPath(path.toStdString());

    const std::wstring keys[] = {
        L"Software\\Tencent\\WeChat",
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    };
    const platform::RegRoot roots[] = {platform::HKEY_CURRENT_USER, platform::HKEY_LOCAL_MACHINE};
    for (const platform::RegRoot root : roots) {
        for (const std::wstring& key : keys) {
            platform::Handle handle = 0;
            const long opened = registry.openKey(root, key, platform::KEY_READ, &handle);
            if (opened != platform::ERROR_SUCCESS)
                continue;
            if (!registry.lastError().empty())
                std::abort(); // a refused file has no keys
            std::wstring name;
            for (std::uint32_t i = 0;
                 i < 64 && registry.enumKey(handle, i, &name) == platform::ERROR_SUCCESS; ++i) {
            }
            std::uint32_t type = 0;
            std::vector<std::uint8_t> value;
            registry.queryValue(handle, L"FileSavePath", &type, &value);
            registry.closeKey(handle);
        }
    }
    return 0;
}
