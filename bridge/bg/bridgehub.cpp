#include "bridgehub.h"

#include "appinfoservice.h"
#include "bridge.h"
#include "cryptoservice.h"
#include "loggerservice.h"
#include "namedvaluesservice.h"
#include "sqlitestore.h"
#include "systemport.h"
#include "timerservice.h"
#include "utilsservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>

#include <cstring>

namespace bg {

namespace {

#define HUB_LOG(lvl, ...)                                                                          \
    do {                                                                                           \
        if (m_logger->level() >= (lvl))                                                            \
            m_logger->write((lvl), "bg", __FUNCTION__, __LINE__, __VA_ARGS__);                     \
    } while (0)

int configuredLogLevel()
{
    const QString path = QString::fromStdString(configFile());
    if (!QFileInfo::exists(path))
        return LevelError;
    QSettings settings(path, QSettings::IniFormat);
    bool ok = false;
    const int level = settings.value(QStringLiteral("log/level"), LevelError).toInt(&ok);
    return ok ? level : LevelError;
}

} // namespace

BridgeHub::BridgeHub(const std::string& appName, const std::string& dataDir)
    : Interface("qzBridge")
    , m_utils(std::make_unique<UtilsService>())
{
    const std::string logPath = dataDir.empty() ? std::string() : dataDir + "/polyvane.log";
    m_logger = std::make_unique<LoggerService>(*m_utils, configuredLogLevel(), logPath);
    m_timer = std::make_unique<TimerService>(*m_utils, *m_logger);
    m_app = std::make_unique<AppInfoService>(appName);
    m_values = std::make_unique<NamedValuesService>();
    m_store = std::make_unique<SqliteStore>(dataDir + "/store.sqlite", m_logger.get());
    m_crypto = std::make_unique<CryptoService>();

    app = m_app.get();
    log = m_logger.get();
    store = m_store.get();
    timer = m_timer.get();
    values = m_values.get();
    utils = m_utils.get();
    crypto = m_crypto.get();
    admin = nullptr;
}

BridgeHub::~BridgeHub()
{
    unloadModules();
    m_store->commit();
}

Interface* BridgeHub::findModule(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_modulesMutex);
    for (const Module& module : m_modules) {
        if (std::strncmp(module.object->name(), name, NameSize) == 0)
            return module.object;
    }
    return nullptr;
}

Value BridgeHub::forward(const char* fromWho, const char* target, std::int64_t id, const char* msg,
                         void* ptr, const char* data)
{
    Interface* module = findModule(target);
    if (!module) {
        HUB_LOG(LevelDebug, "no module \"%s\" for request %lld from %s", target ? target : "",
                static_cast<long long>(id), fromWho ? fromWho : "");
        return Value::ErrorValue("no such module");
    }
    return module->process(fromWho, id, msg, ptr, data);
}

Value BridgeHub::call(const char* target, std::int64_t id, const char* msg, void* ptr,
                      const char* data)
{
    return forward(name(), target, id, msg, ptr, data);
}

std::string BridgeHub::resolveModulePath(const std::string& file)
{
    const QString given = QString::fromStdString(file);
    if (given.isEmpty())
        return std::string();
    if (QFileInfo(given).isFile())
        return QFileInfo(given).absoluteFilePath().toStdString();
    // A Windows module name: the build puts the library beside the program.
    QString base = QFileInfo(given).fileName();
    if (base.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        base.chop(4);
    const QDir dir(systemport::executableDirectory());
    const QStringList candidates = systemport::moduleFileNames(base);
    for (const QString& name : candidates) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isFile())
            return path.toStdString();
    }
    return std::string();
}

bool BridgeHub::loadModule(const std::string& file)
{
    const std::string path = resolveModulePath(file);
    if (path.empty()) {
        HUB_LOG(LevelError, "module %s not found", file.c_str());
        return false;
    }
    auto library = std::make_unique<QLibrary>(QString::fromStdString(path));
    if (!library->load()) {
        HUB_LOG(LevelError, "module %s cannot be loaded: %s", path.c_str(),
                library->errorString().toLocal8Bit().constData());
        return false;
    }
    auto entry = reinterpret_cast<GetComponentFunction>(library->resolve("get_component"));
    if (!entry) {
        HUB_LOG(LevelError, "module %s has no get_component", path.c_str());
        return false;
    }
    Interface* object = entry(this);
    if (!object) {
        HUB_LOG(LevelError, "module %s gave no object", path.c_str());
        return false;
    }
    object->takeServices(*this);
    object->admin = this;
    if (!object->init() || !object->start()) {
        HUB_LOG(LevelError, "module %s failed to start", path.c_str());
        object->uninit();
        delete object;
        // Deleting the QLibrary object leaves the library mapped (only unload() unmaps).
        return false;
    }
    std::lock_guard<std::mutex> lock(m_modulesMutex);
    m_modules.push_back(Module{std::move(library), object});
    return true;
}

int BridgeHub::loadModules(const char** files, int count)
{
    int loaded = 0;
    for (int i = 0; files && i < count; ++i) {
        if (files[i] && loadModule(files[i]))
            ++loaded;
    }
    return loaded;
}

void BridgeHub::unloadModules()
{
    std::vector<Module> modules;
    {
        std::lock_guard<std::mutex> lock(m_modulesMutex);
        modules.swap(m_modules);
    }
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
        it->object->uninit();
        delete it->object;
        // Never unmap a module at exit: Qt may still hold objects, meta data or static
        // destructors of it. Deleting the QLibrary object does not unmap it.
    }
}

} // namespace bg
