#pragma once

#include <curl/curl.h>

namespace Qz_Client {

// Points a transfer at the certificate authorities the system trusts, where libcurl does not
// find them by itself; verification stays on either way. One implementation per system:
// systemtrust_unix.cpp, systemtrust_win.cpp.
void useSystemTrust(CURL* curl);

} // namespace Qz_Client
