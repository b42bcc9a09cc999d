#pragma once

#include "netbase.h"

namespace Json {
class Value;
}

// Asks the vendor service for the newest version of the product and keeps its answer as
// bridge named values ("app_current_version", "app_download_url", "app_update_brief",
// "app_update_time", "app_force_update"); "configs" goes out as "AppConfigsSignal".
class VersionCheck : public NetBase
{
    Q_OBJECT
public:
    static const char* const Path;

    explicit VersionCheck(QObject* parent = nullptr);

    // Blocking. True when the service answered with success; the result text is then in
    // `result` and published (see publish()).
    bool check(std::string* result);

    // The unsigned parameters: application name and device identity.
    static Json::Value parameters();
    // Writes the named values from a result text; nothing when it does not parse.
    static void publish(const std::string& result);
};
