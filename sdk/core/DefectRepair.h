// Repairs the listed defect pixels of one raw frame: each listed pixel takes
// the mean of the neighbours its entry names that lie inside the frame.
#pragma once
#include <cstdint>

namespace zedra {

struct DefectList;

void repairDefects(uint8_t* data, uint32_t width, uint32_t height, bool wide, const DefectList& list);

} // namespace zedra
