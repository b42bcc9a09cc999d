#pragma once

// Per-user protection of a secret for the desktops that have no protection of their own
// (the simulation, X11). On Unix (usersecret_unix.cpp): AES-256-GCM under a random key kept in
// a file only this user may read (made on first use); the blob is a version byte, the 12-byte
// nonce, the ciphertext and the 16-byte tag, and a changed blob or another key fails to open.
// On Windows (usersecret_win.cpp) the system protects it for the user (CryptProtectData) and
// `folder` is not used.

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
