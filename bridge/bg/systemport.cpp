#include "systemport.h"

#include <QCoreApplication>
#include <QDir>

namespace bg {
namespace systemport {

QString executableDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QString folder = programFolder();
    return folder.isEmpty() ? QDir::currentPath() : folder;
}

} // namespace systemport
} // namespace bg
