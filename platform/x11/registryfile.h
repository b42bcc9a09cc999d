#pragma once

// The registry of a system that has none: a per-user JSON file in the data directory, in the
// format of the simulated desktop's "registry" section (docs/sim-json.md), served by the very
// registry model the simulated desktop uses, so that there is one format and one behaviour.
// Read-only: the program never writes the registry.

#include "../desktop.h"

#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace platform {

class SimDesktop;

class RegistryFile
{
public:
    RegistryFile();
    ~RegistryFile();

    // The file; <data dir>/registry.json until set.
    std::string path() const;
    void setPath(const std::string& path);

    long openKey(RegRoot root, const std::wstring& path, std::uint32_t access, Handle* key);
    long enumKey(Handle key, std::uint32_t index, std::wstring* name);
    long queryValue(Handle key, const std::wstring& valueName, std::uint32_t* type,
                    std::vector<std::uint8_t>* data);
    void closeKey(Handle key);

    // The reason the file was not taken, empty when it was (or when there is none).
    std::string lastError() const;

private:
    void reloadIfChanged();

    mutable std::mutex m_mutex;
    std::string m_path;
    std::unique_ptr<SimDesktop> m_model;
    int m_openKeys = 0;
    // What the loaded file looked like: it is read again once it changes and no key is open.
    bool m_loaded = false;
    ino_t m_inode = 0;
    off_t m_size = -1;
    long long m_mtimeNs = -1;
    std::string m_error;
};

} // namespace platform
