// The FPGA programming image builder.
#include "sim/usb/SimFpgaImage.h"
#include "sdk/usb/JtagProtocol.h"
#include <algorithm>
#include <cstring>

namespace zedra::sim {

namespace {
// Writes the low bytes of x, least significant first; v must already reach at + bytes.
void put(std::vector<uint8_t>& v, size_t at, uint32_t x, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
} // namespace

std::vector<uint8_t> buildFpgaImage(const FpgaImageSpec& spec)
{
    namespace im = jtag::image;
    constexpr size_t kTable = 64;
    // Rounds the packed bits up to whole bytes and adds four zero bytes.
    std::vector<uint8_t> counts((spec.frameCounts.size() * im::kComponentBits + 7) / 8 + 4, 0);
    for (size_t k = 0; k < spec.frameCounts.size(); ++k)
        for (uint32_t b = 0; b < im::kComponentBits; ++b)
            if (spec.frameCounts[k] >> b & 1) {
                // Counts are packed back to back, lowest bit first, so one may straddle two bytes.
                const size_t bit = k * im::kComponentBits + b;
                counts[bit / 8] |= uint8_t(1u << (bit % 8));
            }
    // The same data is stored twice, under two block types. The entries only point at the vectors,
    // which must outlive the loop below.
    std::vector<std::pair<uint8_t, const std::vector<uint8_t>*>> blocks = {
        {im::kBlockComponents, &counts}, {im::kBlockData, &spec.data}, {im::kBlockData3, &spec.data}};
    if (!spec.key6.empty()) blocks.push_back({im::kBlockKey6, &spec.key6});
    if (!spec.key7.empty()) blocks.push_back({im::kBlockKey7, &spec.key7});

    // The whole table is reserved up front, so block contents start right behind it.
    std::vector<uint8_t> v(kTable + blocks.size() * im::kTableEntryBytes, 0);
    std::memcpy(v.data(), spec.tag.data(), std::min<size_t>(spec.tag.size(), 4));
    v[im::kTableOffset] = uint8_t(kTable);
    v[kTable - 1] = uint8_t(blocks.size());
    put(v, im::kIdCode, spec.idcode, 4);
    put(v, im::kIdMask, spec.idMask, 4);
    put(v, im::kLastComponent3, spec.lastComponent3, 2);
    put(v, im::kLastComponent, uint32_t(spec.frameCounts.size()), 2);
    put(v, im::kComponentCount3, spec.componentCount3, 2);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const size_t e = kTable + i * im::kTableEntryBytes;
        v[e] = blocks[i].first;
        // Taken before the block is appended, the current size is the block's offset.
        put(v, e + 1, uint32_t(v.size()), 4);
        v.insert(v.end(), blocks[i].second->begin(), blocks[i].second->end());
    }
    // The length counts the two check bytes still to come and must be set before the CRC, which
    // covers it.
    put(v, im::kLength, uint32_t(v.size() + 2), 4);
    const uint16_t crc = jtag::crc16Kermit(v.data(), v.size());
    v.push_back(uint8_t(crc));
    v.push_back(uint8_t(crc >> 8));
    return v;
}

} // namespace zedra::sim
