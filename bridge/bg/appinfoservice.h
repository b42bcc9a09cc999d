#pragma once

#include "services.h"

#include <mutex>

namespace bg {

class AppInfoService final : public AppInfo
{
public:
    explicit AppInfoService(std::string appName);

    void setVersion(const char* version) override;
    void setBuildDate(const char* date) override;
    void setSite(const char* site) override;
    std::string version() const override;
    std::string buildDate() const override;
    std::string site() const override;
    std::string appName() const override;

private:
    mutable std::mutex m_mutex;
    std::string m_appName;
    std::string m_version;
    std::string m_buildDate;
    std::string m_site;
};

} // namespace bg
