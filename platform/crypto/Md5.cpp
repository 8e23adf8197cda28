// MD5 through libcrypto's one-shot digest.
#include "platform/crypto/Md5.h"
#include <openssl/evp.h>

namespace zedra::plat {

std::array<uint8_t, 16> md5(const uint8_t* data, size_t length)
{
    std::array<uint8_t, 16> out{};
    unsigned int n = 0;
    static const uint8_t empty = 0;
    // A null pointer is swapped for a valid address, so an empty range needs no buffer; length
    // must then be 0.
    EVP_Digest(data ? data : &empty, length, out.data(), &n, EVP_md5(), nullptr);
    return out;
}

} // namespace zedra::plat
