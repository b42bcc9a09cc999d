#pragma once

#include "services.h"

namespace bg {

// AES-128-GCM with a random 96-bit nonce per message; the text form is
// base64(nonce | cipher text | 128-bit tag). SHA-256 digests in lower-case hexadecimal.
class CryptoService final : public Crypto
{
public:
    std::string encrypt(const std::string& plain, const std::string& key, int flag) override;
    std::string decrypt(const std::string& cipher, const std::string& key, int flag) override;
    bool tryDecrypt(const std::string& cipher, const std::string& key, std::string* plain) override;
    std::string digest(const std::string& text) override;
};

} // namespace bg
