// Defect-pixel records shared by the camera's stored tables and the engine's
// per-frame lists, and the steps that build a list for one frame rectangle
// and repair a frame from it.
#pragma once
#include "sdk/pipeline/PlSetting.h"

#include <cstdint>
#include <vector>

namespace zedra {

// One defect. Table kinds: 0 a single pixel (neighbours chosen by the
// engine), 1..4 a single pixel repaired from its first `kind` neighbours,
// 6 a row segment (columns x..y), 7 a column segment (rows x..y); for 6 and
// 7 the row or column is the 16-bit number in the bytes of dx[0] and dx[1].
// List kinds add 5: interior pixel repaired from its four neighbours.
struct DefectEntry {
    int16_t x = 0;
    int16_t y = 0;
    int8_t dx[4] = {};
    int8_t dy[4] = {};
    uint8_t kind = 0;
    uint8_t spare = 0;
};
static_assert(sizeof(DefectEntry) == 14);

// The row or column of a segment entry.
inline int16_t segmentLine(const DefectEntry& e)
{
    return int16_t(uint16_t(uint8_t(e.dx[0]) | uint8_t(e.dx[1]) << 8));
}
inline void setSegmentLine(DefectEntry& e, int32_t line)
{
    e.dx[0] = int8_t(uint8_t(line & 0xFF));
    e.dx[1] = int8_t(uint8_t((line >> 8) & 0xFF));
}

// A camera table (idx, res, raw) or an engine list built for the frame
// rectangle rect. An engine list's entries are its storage: sized once and
// reused, with the first count in use.
struct DefectList {
    uint16_t idx = 0;
    uint16_t res = 0;
    int32_t count = 0;
    PlRect rect{};
    uint8_t raw = 0;
    std::vector<DefectEntry> entries;
};

inline constexpr uint32_t kEngineDefectLists = 32;

// Builds list for the frame rectangle (roi, or the whole width x height
// frame) from table, unless it is already built for it. d is the neighbour
// distance: 2 for a Bayer mosaic, 1 for single-colour samples.
const DefectList* CalDefect(DefectList& list, const DefectList& table, int width, int height, const PlRect* roi,
                            int d);

// Repairs in place; width and height are the full frame's unless roi is
// given, whose size then counts.
void DefectRepairBayerByte(const DefectList& list, int width, int height, uint8_t* samples, const PlRect* roi);
void DefectRepairBayerUshort(const DefectList& list, int width, int height, uint16_t* samples, const PlRect* roi);
void DefectRepairMonoByte(const DefectList& list, int width, int height, uint8_t* samples, const PlRect* roi);
void DefectRepairMonoUshort(const DefectList& list, int width, int height, uint16_t* samples, const PlRect* roi);
void DefectRepairYuvByte(const DefectList& list, int width, int height, uint8_t* frame, const PlRect* roi);
void DefectRepairRgbByte(const DefectList& list, int width, int height, uint8_t* frame, const PlRect* roi);

} // namespace zedra
