#include "fuzzhome.h"

#include <QDir>
#include <QFile>

#include <bg/bridge.h>

#include <cstdlib>
#include <unistd.h>

QString fuzzHome(bool bridge)
{
    static const QString home = [bridge] {
        char shm[] = "/dev/shm/polyvane-fuzz-XXXXXX";
        char tmp[] = "/tmp/polyvane-fuzz-XXXXXX";
        const char* dir = QDir(QStringLiteral("/dev/shm")).exists() ? mkdtemp(shm) : nullptr;
        if (!dir)
            dir = mkdtemp(tmp);
        if (!dir)
            std::abort();
        qputenv("POLYVANE_HOME", dir);
        if (bridge) {
            static char arg0[] = "polyvane-fuzz";
            static char* argv[] = {arg0, nullptr};
            if (!bg::InitBridge(1, argv))
                std::abort();
        }
        return QString::fromLocal8Bit(dir);
    }();
    return home;
}

void writeFuzzConfig(const QByteArray& iniText)
{
    QFile file(QDir(fuzzHome()).filePath(QStringLiteral("polyvane.conf")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(iniText) != iniText.size())
        std::abort();
}
