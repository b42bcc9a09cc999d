#include "usersecret.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <dpapi.h>

namespace platform {

namespace {

// Windows keeps the key itself, bound to the user's logon: no key file, so `folder` is not
// used. CRYPTPROTECT_UI_FORBIDDEN: a background program must never wait on a prompt.
bool transform(bool protect, const std::string& in, std::string* out)
{
    if (!out)
        return false;
    out->clear();
    DATA_BLOB input{};
    input.cbData = static_cast<DWORD>(in.size());
    input.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(in.data()));
    DATA_BLOB output{};
    const BOOL ok = protect ? CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr,
                                               CRYPTPROTECT_UI_FORBIDDEN, &output)
                            : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr,
                                                 CRYPTPROTECT_UI_FORBIDDEN, &output);
    if (!ok)
        return false;
    out->assign(reinterpret_cast<const char*>(output.pbData), output.cbData);
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return true;
}

} // namespace

bool UserSecret::protect(const std::string&, const std::string& plain, std::string* blob)
{
    return transform(true, plain, blob);
}

bool UserSecret::unprotect(const std::string&, const std::string& blob, std::string* plain)
{
    return transform(false, blob, plain);
}

} // namespace platform
