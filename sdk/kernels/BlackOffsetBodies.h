// Vector bodies of the black-offset subtraction: a run of samples minus a
// pattern of `period` offsets repeated along it, saturating at zero. Each
// answers how many leading samples it did (whole blocks of period vectors);
// the caller does the rest. Sse41 = 16-byte vectors, Avx2 = 32-byte ones.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra::kbody {

size_t subPatternByteSse41(uint8_t* run, size_t n, const uint8_t* offsets, uint32_t period);
size_t subPatternByteAvx2(uint8_t* run, size_t n, const uint8_t* offsets, uint32_t period);
size_t subPatternUshortSse41(uint16_t* run, size_t n, const uint16_t* offsets, uint32_t period);
size_t subPatternUshortAvx2(uint16_t* run, size_t n, const uint16_t* offsets, uint32_t period);

} // namespace zedra::kbody
