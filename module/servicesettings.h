#pragma once

#include <string>

// The vendor service's deployment secrets and names, read from polyvane.conf ([vendor]).
// None of them is compiled in: a missing value is empty, and requests that need it are
// refused rather than signed or enciphered with an empty secret. Safe on any thread.
class ServiceSettings
{
public:
    // The signing salt shared with the vendor service.
    static std::string signSalt();
    static std::string cipherKeyProduction();
    static std::string cipherKeyTest();
    // Host name of the production service.
    static std::string productionHost();

    // The envelope key for `version` when talking to `baseUrl`: only version 100 has keys,
    // the production one for a base address that contains the production host name, the
    // test one for every other. Empty when the version has no key or the key is not set.
    static std::string cipherKey(int version, const std::string& baseUrl);

private:
    static std::string value(const char* key);
};
