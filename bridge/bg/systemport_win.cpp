#include "systemport.h"

#include <QFileInfo>

#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace bg {
namespace systemport {

bool localTime(std::time_t when, std::tm* out)
{
    return out && localtime_s(out, &when) == 0;
}

QString programFolder()
{
    // Long paths: grow the buffer until the whole name fits.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return QString();
        if (length < path.size()) {
            const QString file = QString::fromWCharArray(path.data(), int(length));
            return QFileInfo(file).absolutePath();
        }
        if (path.size() >= 32768)
            return QString();
        path.resize(path.size() * 2);
    }
}

QStringList moduleFileNames(const QString& base)
{
    // MinGW's build names a library "lib<name>.dll" unless told otherwise.
    return {base + QStringLiteral(".dll"), QStringLiteral("lib") + base + QStringLiteral(".dll")};
}

} // namespace systemport
} // namespace bg
