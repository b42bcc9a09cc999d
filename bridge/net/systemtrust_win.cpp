#include "systemtrust.h"

#include "bg/log.h"

namespace Qz_Client {

void useSystemTrust(CURL* curl, bool)
{
    // Our libcurl for Windows has no CA bundle path compiled in (a path like C:\etc\ssl would
    // be a folder any user can create), so without this every TLS peer fails verification.
    // CURLSSLOPT_NATIVE_CA reads the Windows certificate store into OpenSSL's store; the
    // extra authorities of polyvane.conf are added to the same store afterwards.
    if (curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA)) !=
        CURLE_OK) {
        BG_LOGE("this curl build cannot read the Windows certificate store; TLS peers will "
                "fail verification");
    }
}

} // namespace Qz_Client
