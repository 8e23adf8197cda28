// How the bridge chip of a simulated bridge-family camera cuts one frame into
// bulk transfers, from the device's side.
#pragma once
#include <cstdint>
#include <vector>

namespace zedra::sim {

// Transfer lengths of a frame of frameBytes sent in transfers of up to
// transfer bytes: full transfers, then the tail; an odd tail (not a whole
// number of tail units) and a frame without a tail are closed by an empty
// transfer. With shift > 0 the last data transfer comes shift bytes short and
// the missing bytes follow on their own, then an empty transfer.
std::vector<uint32_t> bridgeFramePlan(uint32_t frameBytes, uint32_t transfer, uint32_t shift);

} // namespace zedra::sim
