#pragma once

// Per-user protection of a secret where the system offers none of its own: AES-256-GCM under
// a random key kept in a file only this user may read (made on first use). The blob is a
// version byte, the 12-byte nonce, the ciphertext and the 16-byte tag; a changed blob or
// another key fails to open. Used by every desktop backend that is not Windows.

#include <string>

namespace platform {

class UserSecret
{
public:
    // `folder` holds the key file "desktop-secret.key".
    static bool protect(const std::string& folder, const std::string& plain, std::string* blob);
    static bool unprotect(const std::string& folder, const std::string& blob, std::string* plain);
};

} // namespace platform
