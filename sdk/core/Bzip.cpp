/*
 * Packs and unpacks byte buffers as bzip2 streams with libbz2, wholly in memory and without shared
 * state. Compression is a single call into a buffer allocated at the full limit and then cut to
 * size, while decompression feeds all input at once and enlarges its output in rounds. Both give
 * nullopt instead of partial data.
 */
#include "sdk/core/Bzip.h"

#include <algorithm>
#include <bzlib.h>
#include <climits>

namespace zedra {

std::optional<std::vector<uint8_t>> bzCompress(const uint8_t* data, size_t len, size_t maxOut)
{
    if (len > UINT_MAX || maxOut == 0)
        return std::nullopt;
    std::vector<uint8_t> out(maxOut > UINT_MAX ? UINT_MAX : maxOut);
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    unsigned outLen = static_cast<unsigned>(out.size());
    int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &outLen,
                                      const_cast<char*>(reinterpret_cast<const char*>(data)),
                                      static_cast<unsigned>(len), 9, 0, 30);
    if (rc != BZ_OK)
        return std::nullopt;
    out.resize(outLen);
    return out;
}

std::optional<std::vector<uint8_t>> bzDecompress(const uint8_t* data, size_t len, size_t maxOut)
{
    if (len > UINT_MAX)
        return std::nullopt;
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
        return std::nullopt;
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
    s.avail_in = static_cast<unsigned>(len);

    std::vector<uint8_t> out;
    // One spare byte beyond the limit tells "exactly maxOut" from "more".
    const size_t cap = maxOut + 1;
    int rc = BZ_OK;
    while (rc == BZ_OK) {
        size_t have = out.size();
        if (have >= cap)
            break;
        // Starts at 4096 bytes and then doubles up to the cap: for maxOut = 10000 the buffer grows
        // to 4096, 8192 and 10001.
        size_t grow = std::min<size_t>(cap - have, std::max<size_t>(4096, have));
        out.resize(have + grow);
        // Set anew in each round, because the resize may have moved the buffer.
        s.next_out = reinterpret_cast<char*>(out.data() + have);
        s.avail_out = static_cast<unsigned>(grow);
        rc = BZ2_bzDecompress(&s);
        out.resize(have + (grow - s.avail_out));
        if (rc == BZ_OK && s.avail_in == 0 && s.avail_out != 0)
            break; // input used up before the stream ended
    }
    BZ2_bzDecompressEnd(&s);
    if (rc != BZ_STREAM_END || out.size() > maxOut)
        return std::nullopt;
    return out;
}

} // namespace zedra
