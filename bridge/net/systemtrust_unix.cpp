#include "systemtrust.h"

#include "bg/log.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include <unistd.h>

namespace Qz_Client {

namespace {

// The system's CA bundle: the file OpenSSL's SSL_CERT_FILE names, else the one libcurl was
// built with (on Debian /etc/ssl/certs/ca-certificates.crt, from the package ca-certificates).
std::string systemBundle(CURL* curl)
{
    const char* named = std::getenv("SSL_CERT_FILE");
    if (named && *named)
        return named;
    char* builtIn = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &builtIn) == CURLE_OK && builtIn)
        return builtIn;
    return std::string();
}

// Says once (and again whenever it changes) that the bundle is missing and what that means:
// every request would repeat it otherwise. Both are errors of the system: even with a CA file
// of its own the program cannot verify the public peers that the bundle would vouch for.
void reportMissingBundle(const std::string& bundle, bool extraAuthorities)
{
    static std::mutex mutex;
    static std::string reported;
    const std::string state = bundle + (extraAuthorities ? "|extra" : "|none");
    std::lock_guard<std::mutex> lock(mutex);
    if (state == reported)
        return;
    reported = state;
    if (extraAuthorities) {
        BG_LOGE("the system's CA bundle %s is missing (package ca-certificates); HTTPS peers "
                "are checked against the CA file of net/ca_file only",
                bundle.c_str());
    } else {
        BG_LOGE("the system's CA bundle %s is missing (package ca-certificates) and net/ca_file "
                "names no CA file: no HTTPS peer can be verified",
                bundle.c_str());
    }
}

} // namespace

void useSystemTrust(CURL* curl, bool extraAuthorities)
{
    const std::string bundle = systemBundle(curl);
    if (bundle.empty())
        return; // libcurl has no bundle of its own to look for; it uses what it was given
    if (::access(bundle.c_str(), R_OK) == 0) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str());
        return;
    }
    reportMissingBundle(bundle, extraAuthorities);
    // libcurl refuses every TLS connection whose CA file cannot be read ("error setting
    // certificate file", 77) before it looks at any other authority. With authorities of our
    // own the missing bundle is left out and those are trusted alone; without them the request
    // fails naming the file.
    curl_easy_setopt(curl, CURLOPT_CAINFO, extraAuthorities ? nullptr : bundle.c_str());
}

} // namespace Qz_Client
