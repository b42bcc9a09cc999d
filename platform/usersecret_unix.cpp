#include "usersecret.h"

#include <bg/log.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr unsigned char kSecretVersion = 1;
constexpr int kSecretKeyBytes = 32;
constexpr int kSecretNonceBytes = 12;
constexpr int kSecretTagBytes = 16;
const char* const kSecretKeyFile = "desktop-secret.key";

// --- Per-user secret key ------------------------------------------------------------------

struct SecretKey
{
    unsigned char bytes[kSecretKeyBytes] = {};
    ~SecretKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

bool readKeyFile(const std::string& path, SecretKey* key, bool* missing)
{
    *missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        if (!*missing)
            BG_LOGE("cannot open the secret key file, errno %d", errno);
        return false;
    }
    struct stat st = {};
    bool ok = ::fstat(fd, &st) == 0;
    // The key is only as private as its file: one that others may read or that belongs to
    // someone else protects nothing, so it is not used.
    if (ok && (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0 ||
               st.st_size != kSecretKeyBytes)) {
        BG_LOGE("the secret key file is not a private %d-byte file of this user", kSecretKeyBytes);
        ok = false;
    }
    std::size_t got = 0;
    while (ok && got < sizeof key->bytes) {
        const ssize_t n = ::read(fd, key->bytes + got, sizeof key->bytes - got);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            ok = false;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

// Creates the key file once: written in full under a private temporary name and linked into
// place, so a concurrent creator (another desktop or process of the same user) either wins
// or reads the winner's complete key.
bool createKeyFile(const std::string& folder, const std::string& path)
{
    ::mkdir(folder.c_str(), 0700);
    SecretKey fresh;
    if (RAND_bytes(fresh.bytes, sizeof fresh.bytes) != 1)
        return false;
    unsigned char suffix[8];
    if (RAND_bytes(suffix, sizeof suffix) != 1)
        return false;
    std::string temp = path + ".new-";
    static const char hex[] = "0123456789abcdef";
    for (unsigned char b : suffix) {
        temp.push_back(hex[b >> 4]);
        temp.push_back(hex[b & 15]);
    }
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        BG_LOGE("cannot create the secret key file, errno %d", errno);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t put = 0;
    while (ok && put < sizeof fresh.bytes) {
        const ssize_t n = ::write(fd, fresh.bytes + put, sizeof fresh.bytes - put);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            ok = false;
            break;
        }
        put += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
        ok = false;
    ::unlink(temp.c_str());
    return ok;
}

bool loadSecretKey(const std::string& folder, SecretKey* key)
{
    if (folder.empty())
        return false;
    const std::string path = folder + "/" + kSecretKeyFile;
    bool missing = false;
    if (readKeyFile(path, key, &missing))
        return true;
    if (!missing || !createKeyFile(folder, path))
        return false;
    return readKeyFile(path, key, &missing);
}

struct CipherContext
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

bool UserSecret::protect(const std::string& folder, const std::string& plain, std::string* blob)
{
    if (!blob)
        return false;
    blob->clear();
    SecretKey key;
    if (!loadSecretKey(folder, &key))
        return false;

    unsigned char nonce[kSecretNonceBytes];
    if (RAND_bytes(nonce, sizeof nonce) != 1)
        return false;
    CipherContext c;
    std::string out(1 + kSecretNonceBytes + plain.size() + kSecretTagBytes, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(&out[0]);
    bytes[0] = kSecretVersion;
    std::copy(nonce, nonce + kSecretNonceBytes, bytes + 1);
    int len = 0;
    int total = 0;
    // The version byte is authenticated with the text, so a blob cannot be relabelled.
    bool ok = c.ctx &&
              EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kSecretNonceBytes, nullptr) == 1 &&
              EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, nonce) == 1 &&
              EVP_EncryptUpdate(c.ctx, nullptr, &len, bytes, 1) == 1;
    unsigned char* cipher = bytes + 1 + kSecretNonceBytes;
    if (ok && !plain.empty()) {
        ok = EVP_EncryptUpdate(c.ctx, cipher, &len,
                               reinterpret_cast<const unsigned char*>(plain.data()),
                               static_cast<int>(plain.size())) == 1;
        total = len;
    }
    ok = ok && EVP_EncryptFinal_ex(c.ctx, cipher + total, &len) == 1;
    total += len;
    ok = ok && static_cast<std::size_t>(total) == plain.size() &&
         EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kSecretTagBytes, cipher + total) == 1;
    if (!ok)
        return false;
    *blob = std::move(out);
    return true;
}

bool UserSecret::unprotect(const std::string& folder, const std::string& blob, std::string* plain)
{
    if (!plain)
        return false;
    plain->clear();
    constexpr std::size_t overhead = 1 + kSecretNonceBytes + kSecretTagBytes;
    if (blob.size() < overhead || static_cast<unsigned char>(blob[0]) != kSecretVersion)
        return false;
    SecretKey key;
    if (!loadSecretKey(folder, &key))
        return false;

    const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
    const unsigned char* nonce = bytes + 1;
    const unsigned char* cipher = nonce + kSecretNonceBytes;
    const std::size_t cipherSize = blob.size() - overhead;
    unsigned char tag[kSecretTagBytes];
    std::copy(cipher + cipherSize, cipher + cipherSize + kSecretTagBytes, tag);

    CipherContext c;
    std::string out(cipherSize, '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(&out[0]);
    int len = 0;
    int total = 0;
    bool ok = c.ctx &&
              EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kSecretNonceBytes, nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, nonce) == 1 &&
              EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes, 1) == 1;
    if (ok && cipherSize > 0) {
        ok = EVP_DecryptUpdate(c.ctx, outBytes, &len, cipher, static_cast<int>(cipherSize)) == 1;
        total = len;
    }
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kSecretTagBytes, tag) == 1 &&
         EVP_DecryptFinal_ex(c.ctx, outBytes + total, &len) == 1;
    if (!ok) {
        OPENSSL_cleanse(&out[0], out.size());
        return false;
    }
    *plain = std::move(out);
    return true;
}

} // namespace platform
