#include "registryfile.h"

#include "../sim/simdesktop.h"

#include <bg/bridge.h>
#include <bg/log.h>

#include <json/json.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr const char* kFileName = "registry.json";

} // namespace

RegistryFile::RegistryFile()
    : m_model(std::make_unique<SimDesktop>())
{
}

RegistryFile::~RegistryFile() = default;

std::string RegistryFile::path() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_path.empty())
        return m_path;
    return bg::dataDirectory() + "/" + kFileName;
}

void RegistryFile::setPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
    m_loaded = false;
}

std::string RegistryFile::lastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void RegistryFile::reloadIfChanged()
{
    // Keys handed out belong to the model they were opened in: it is only replaced while
    // none is open.
    if (m_openKeys > 0 && m_loaded)
        return;
    const std::string file = m_path.empty() ? bg::dataDirectory() + "/" + kFileName : m_path;
    struct stat st = {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    const long long mtime =
        exists ? static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec : -1;
    if (m_loaded && exists == (m_size >= 0) &&
        (!exists || (st.st_ino == m_inode && st.st_size == m_size && mtime == m_mtimeNs)))
        return;

    m_loaded = true;
    m_inode = exists ? st.st_ino : 0;
    m_size = exists ? st.st_size : -1;
    m_mtimeNs = mtime;
    m_error.clear();
    m_model = std::make_unique<SimDesktop>();
    if (!exists)
        return; // no file, no keys

    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
        m_error = "cannot read the registry file";
    } else {
        // Only the registry section belongs in this file: windows or processes in it would
        // be silently ignored otherwise.
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        builder.settings_["allowComments"] = true;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string parseError;
        const std::string content = text.str();
        if (!reader->parse(content.data(), content.data() + content.size(), &root, &parseError)) {
            m_error = "not valid JSON: " + parseError;
        } else if (!root.isObject()) {
            m_error = "the document must be an object with the member \"registry\"";
        } else {
            for (const auto& name : root.getMemberNames()) {
                if (name != "registry") {
                    m_error = "the document: unknown member \"" + name + "\"";
                    break;
                }
            }
            if (m_error.empty()) {
                Json::Value section(Json::objectValue);
                if (root.isMember("registry"))
                    section["registry"] = root["registry"];
                Json::StreamWriterBuilder writer;
                std::string loadError;
                if (!m_model->loadJson(Json::writeString(writer, section), &loadError))
                    m_error = loadError;
            }
        }
    }
    if (!m_error.empty()) {
        while (!m_error.empty() && (m_error.back() == '\n' || m_error.back() == ' '))
            m_error.pop_back();
        // A bad file gives no keys at all rather than some of them.
        m_model = std::make_unique<SimDesktop>();
        BG_LOGE("the registry file %s is not used: %s", file.c_str(), m_error.c_str());
    }
}

long RegistryFile::openKey(RegRoot root, const std::wstring& path, std::uint32_t access,
                           Handle* key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    reloadIfChanged();
    const long result = m_model->regOpenKey(root, path, access, key);
    if (result == ERROR_SUCCESS)
        ++m_openKeys;
    return result;
}

long RegistryFile::enumKey(Handle key, std::uint32_t index, std::wstring* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_model->regEnumKey(key, index, name);
}

long RegistryFile::queryValue(Handle key, const std::wstring& valueName, std::uint32_t* type,
                              std::vector<std::uint8_t>* data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_model->regQueryValue(key, valueName, type, data);
}

void RegistryFile::closeKey(Handle key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A handle that is not an open key of this model is not counted.
    if (m_openKeys > 0 && m_model->regEnumKey(key, 0, nullptr) != ERROR_INVALID_HANDLE) {
        m_model->regCloseKey(key);
        --m_openKeys;
    }
}

} // namespace platform
