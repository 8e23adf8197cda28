// The I/O settings a camera keeps in its configuration store, with their
// ranges, and the I/O types that address the camera as a whole.
#pragma once
#include <array>
#include <cstdint>

namespace zedra {

struct IoSettingRow {
    bool saved;
    uint32_t type;
    int32_t minimum, maximum;
};

inline constexpr std::array<IoSettingRow, 24> kIoSettingTable{{
    {true, 4, 0, 1},       {true, 6, 0, 5},        {true, 8, 0, 1},        {true, 10, 0, 3},
    {true, 12, 0, 20000},  {true, 16, 0, 5000000}, {true, 18, 1, 65535},   {true, 20, 0, 2},
    {true, 22, 1, 65535},  {true, 56, 0, 65535},   {false, 58, 0, 1},      {true, 30, 0, 2},
    {true, 32, 0, 5},      {true, 34, 0, 1},       {true, 36, 0, 5000000}, {true, 38, 0, 5000000},
    {true, 40, 0, 7},      {true, 48, 0, 1},       {true, 54, 0, 1},       {true, 50, 0, 16384},
    {true, 52, 0, 16384},  {false, 42, 0, 1},      {false, 46, 0, 1},      {false, 44, 0, 4},
}};

inline constexpr std::array<uint32_t, 18> kGlobalIoTypes{9, 10, 17, 18, 19, 20, 21, 22, 55, 56, 29, 30, 47, 48, 53, 54, 51, 52};

inline bool isGlobalIoType(uint32_t type)
{
    for (uint32_t t : kGlobalIoTypes)
        if (t == type) return true;
    return false;
}

inline const IoSettingRow* ioSettingRow(uint32_t type)
{
    for (const auto& r : kIoSettingTable)
        if (r.type == type) return &r;
    return nullptr;
}

} // namespace zedra
