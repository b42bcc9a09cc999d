#include "qznet.h"

#include <openssl/evp.h>

#include "bg/log.h"

namespace qz_crypt {

std::string MD5::md5Data(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        BG_LOGE("MD5 is not available");
        return {};
    }
    static const char hex[] = "0123456789abcdef";
    std::string result;
    result.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        result += hex[digest[i] >> 4];
        result += hex[digest[i] & 0x0f];
    }
    return result;
}

} // namespace qz_crypt
