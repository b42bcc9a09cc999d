#include "appinfoservice.h"

namespace bg {

AppInfoService::AppInfoService(std::string appName)
    : m_appName(std::move(appName))
{
}

void AppInfoService::setVersion(const char* version)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_version = version ? version : "";
}

void AppInfoService::setBuildDate(const char* date)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_buildDate = date ? date : "";
}

void AppInfoService::setSite(const char* site)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_site = site ? site : "";
}

std::string AppInfoService::version() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_version;
}

std::string AppInfoService::buildDate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buildDate;
}

std::string AppInfoService::site() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_site;
}

std::string AppInfoService::appName() const
{
    return m_appName;
}

} // namespace bg
