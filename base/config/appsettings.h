#pragma once

#include <QString>

// The program's deployment values, read from polyvane.conf (see base/config/polyvane.conf.example).
// Nothing here is compiled in: a missing value is empty.
class AppSettings
{
public:
    // Scheme and host of the vendor's web service, without a trailing slash.
    static QString serviceUrl();
    // Host name of the vendor's web site.
    static QString site();
    // Host name of the messenger's avatar server.
    static QString avatarHost();
    static QString copyrightEn();
    static QString copyrightCn();
    static QString userAgreementUrl();
    // Milliseconds between two messengers started when the last session is brought back;
    // `fallback` when not set or not a number from 0 to 60000.
    static int restoreIntervalMs(int fallback);
    // Seconds between two looks at the team library on its server; `fallback` when not set
    // or not a number from 10 to 86400.
    static int teamPollSeconds(int fallback);
    // The largest team library taken from a server, in bytes (set in megabytes); `fallback`
    // when not set or not a number from 1 to 1024.
    static qint64 teamMaxBytes(qint64 fallback);

    // Hands the program's identity and look to the bridge, in the order the module relies
    // on: application information first, then the named values, "host" first and
    // "FKey_ProductType" last. Must run before the module is loaded.
    static void publishToBridge();

private:
    static QString value(const char* key);
};
