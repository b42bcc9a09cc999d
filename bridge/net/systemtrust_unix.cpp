#include "systemtrust.h"

namespace Qz_Client {

void useSystemTrust(CURL*)
{
    // libcurl carries the system's CA bundle path from its build (Debian's
    // /etc/ssl/certs/ca-certificates.crt): nothing to add.
}

} // namespace Qz_Client
