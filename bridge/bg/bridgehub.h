#pragma once

#include "interface.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QLibrary;

namespace bg {

class AppInfoService;
class CryptoService;
class LoggerService;
class NamedValuesService;
class SqliteStore;
class TimerService;
class UtilsService;

// The bridge's hub: owns the services and the loaded modules and routes module calls.
class BridgeHub final : public Interface
{
public:
    BridgeHub(const std::string& appName, const std::string& dataDir);
    ~BridgeHub() override;

    // Runs `target`'s process() for `fromWho`; an unknown target gives an error value.
    Value forward(const char* fromWho, const char* target, std::int64_t id, const char* msg,
                  void* ptr, const char* data) override;
    Value call(const char* target, std::int64_t id, const char* msg, void* ptr,
               const char* data) override;

    int loadModules(const char** files, int count);
    void unloadModules();

    static std::string resolveModulePath(const std::string& file);

private:
    struct Module
    {
        std::unique_ptr<QLibrary> library;
        Interface* object = nullptr;
    };

    bool loadModule(const std::string& file);
    Interface* findModule(const char* name);

    std::unique_ptr<UtilsService> m_utils;
    std::unique_ptr<LoggerService> m_logger;
    std::unique_ptr<TimerService> m_timer;
    std::unique_ptr<AppInfoService> m_app;
    std::unique_ptr<NamedValuesService> m_values;
    std::unique_ptr<SqliteStore> m_store;
    std::unique_ptr<CryptoService> m_crypto;

    std::mutex m_modulesMutex;
    std::vector<Module> m_modules;
};

} // namespace bg
