#include "cryptoservice.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

namespace bg {

namespace {

constexpr int KeySize = 16;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;

struct CipherCtxDeleter
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

std::string toBase64(const unsigned char* data, std::size_t size)
{
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data, static_cast<int>(size));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

bool fromBase64(const std::string& text, std::vector<unsigned char>* out)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    out->assign(3 * text.size() / 4 + 1, 0);
    const int n = EVP_DecodeBlock(out->data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return false;
    // EVP_DecodeBlock counts the padding as data bytes.
    std::size_t size = static_cast<std::size_t>(n);
    if (text[text.size() - 1] == '=')
        --size;
    if (text[text.size() - 2] == '=')
        --size;
    out->resize(size);
    return true;
}

} // namespace

std::string CryptoService::encrypt(const std::string& plain, const std::string& key, int)
{
    if (key.size() != KeySize)
        return std::string();
    std::vector<unsigned char> buffer(NonceSize + plain.size() + TagSize);
    unsigned char* nonce = buffer.data();
    unsigned char* body = nonce + NonceSize;
    if (RAND_bytes(nonce, NonceSize) != 1)
        return std::string();
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), body, &len,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), body + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, body + plain.size()) != 1) {
        return std::string();
    }
    return toBase64(buffer.data(), buffer.size());
}

bool CryptoService::tryDecrypt(const std::string& cipher, const std::string& key,
                               std::string* plain)
{
    std::vector<unsigned char> buffer;
    if (key.size() != KeySize || !fromBase64(cipher, &buffer) ||
        buffer.size() < NonceSize + TagSize)
        return false;
    const std::size_t bodySize = buffer.size() - NonceSize - TagSize;
    unsigned char* nonce = buffer.data();
    unsigned char* body = nonce + NonceSize;
    unsigned char* tag = body + bodySize;
    std::string out(bodySize, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.empty() ? nullptr : &out[0]);
    unsigned char finalBlock[16];
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
        (bodySize > 0 &&
         EVP_DecryptUpdate(ctx.get(), outBytes, &len, body, static_cast<int>(bodySize)) != 1) ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), finalBlock, &len) != 1) {
        return false;
    }
    if (plain)
        *plain = std::move(out);
    return true;
}

std::string CryptoService::decrypt(const std::string& cipher, const std::string& key, int)
{
    std::string plain;
    return tryDecrypt(cipher, key, &plain) ? plain : std::string();
}

std::string CryptoService::digest(const std::string& text)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), md, &size, EVP_sha256(), nullptr) != 1)
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (unsigned int i = 0; i < size; ++i) {
        out[2 * i] = hex[md[i] >> 4];
        out[2 * i + 1] = hex[md[i] & 0xF];
    }
    return out;
}

} // namespace bg
