// A camera's stored defect record naming one stuck pixel in every list,
// for the tests that hand it to a camera.
#pragma once
#include <bzlib.h>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace zedra::test {

constexpr int kRow = 9;
constexpr uint8_t kX = 40, kY = 30, kFlat = 100, kStuck = 250;

// The stored defect record: every list of the model names (kX, kY).
inline std::vector<uint8_t> defectArea(uint32_t lists)
{
    std::vector<uint8_t> t = {'2', uint8_t(lists), uint8_t(lists >> 8)};
    for (uint32_t i = 0; i < lists; ++i) {
        const uint8_t list[] = {1, 0, 0, 0, /*group*/ 0, 0, 1, 0, /*y low*/ kY, /*x low*/ kX};
        t.insert(t.end(), std::begin(list), std::end(list));
    }
    std::vector<uint8_t> packed(1024);
    unsigned n = unsigned(packed.size());
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &n, reinterpret_cast<char*>(t.data()),
                                 unsigned(t.size()), 9, 0, 30) != BZ_OK)
        return {};
    std::vector<uint8_t> area(9 + n + 32, 0);
    const uint32_t L = 9 + n, orig = uint32_t(t.size());
    std::memcpy(area.data(), &L, 4);
    area[4] = '2';
    std::memcpy(area.data() + 5, &orig, 4);
    std::memcpy(area.data() + 9, packed.data(), n);
    std::memcpy(area.data() + L, "ZS0001234", 9);
    return area;
}

} // namespace zedra::test
