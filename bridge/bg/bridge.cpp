#include "bridge.h"

#include "bridgehub.h"
#include "systemport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace bg {

Interface* CD = nullptr;

namespace {

std::mutex g_lifecycle;
BridgeHub* g_hub = nullptr;

std::string applicationName(int argc, char** argv)
{
    if (argc < 1 || !argv || !argv[0])
        return "Polyvane";
    QString name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name.isEmpty() ? std::string("Polyvane") : name.toStdString();
}

} // namespace

bool InitBridge(int argc, char** argv)
{
    std::lock_guard<std::mutex> lock(g_lifecycle);
    if (g_hub)
        return true;
    g_hub = new BridgeHub(applicationName(argc, argv), dataDirectory());
    CD = g_hub;
    return true;
}

void UninitBridge()
{
    std::lock_guard<std::mutex> lock(g_lifecycle);
    if (!g_hub)
        return;
    BridgeHub* hub = g_hub;
    // Modules unload while CD still works, so their last log lines and store writes land.
    hub->unloadModules();
    CD = nullptr;
    g_hub = nullptr;
    delete hub;
}

int LoadModules(const char** files, int count, bool)
{
    BridgeHub* hub = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lifecycle);
        hub = g_hub;
    }
    return hub ? hub->loadModules(files, count) : 0;
}

std::string dataDirectory()
{
    QString dir = QString::fromLocal8Bit(qgetenv("POLYVANE_HOME"));
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (dir.isEmpty())
            dir = QDir::homePath() + QStringLiteral("/.local/share");
        dir += QStringLiteral("/Polyvane");
    }
    QDir().mkpath(dir);
    return QDir(dir).absolutePath().toStdString();
}

std::string configFile()
{
    const QString inData =
        QDir(QString::fromStdString(dataDirectory())).filePath(QStringLiteral("polyvane.conf"));
    if (QFileInfo::exists(inData))
        return inData.toStdString();
    return QDir(systemport::executableDirectory())
        .filePath(QStringLiteral("polyvane.conf"))
        .toStdString();
}

} // namespace bg
