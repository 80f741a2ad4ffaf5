/*
 * Runs the bytes through OpenSSL's one-shot digest and spells each digest byte as two hex digits,
 * high half first.
 */
#include "Runtime/Core/Containers/SHA1Hex.h"

#include <openssl/evp.h>

EngineString SHA1Hex(const void* data, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    static const unsigned char kNothing = 0;
    // Null data is hashed as zero bytes whatever length says, with kNothing giving the call a real
    // address.
    if (EVP_Digest(data != nullptr ? data : &kNothing, data != nullptr ? length : 0, digest, &digestLength, EVP_sha1(),
                   nullptr) != 1)
        return EngineString();
    static const char kHex[] = "0123456789abcdef";
    EngineString result;
    result.reserve(digestLength * 2);
    for (unsigned int i = 0; i < digestLength; ++i)
    {
        result += kHex[digest[i] >> 4];
        result += kHex[digest[i] & 15];
    }
    return result;
}
