#include "systemport.h"

#include <QFileInfo>

namespace bg {
namespace systemport {

bool localTime(std::time_t when, std::tm* out)
{
    return out && localtime_r(&when, out) != nullptr;
}

QString programFolder()
{
    // Linux names the running executable here; other systems have no such link.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (!self.exists())
        return QString();
    return QFileInfo(self.canonicalFilePath()).absolutePath();
}

QStringList moduleFileNames(const QString& base)
{
    return {QStringLiteral("lib") + base + QStringLiteral(".so"), base + QStringLiteral(".so")};
}

} // namespace systemport
} // namespace bg
