#pragma once

#include <curl/curl.h>

namespace Qz_Client {

// Points a transfer at the certificate authorities the system trusts, where libcurl does not
// find them by itself; verification stays on either way. `extraAuthorities` tells whether the
// transfer trusts authorities of its own besides (net/ca_file): where the system has no CA
// bundle, those are then all it trusts, and without them the transfer fails naming the
// missing bundle. One implementation per system: systemtrust_unix.cpp, systemtrust_win.cpp.
void useSystemTrust(CURL* curl, bool extraAuthorities);

} // namespace Qz_Client
