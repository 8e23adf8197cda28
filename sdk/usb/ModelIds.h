// USB product ids of the registered model rows, numbered as the model table
// registers them (1-4 accessories, 5-43 cameras). The one place these numbers
// are chosen; the model table and the simulated devices both read it.
#pragma once
#include <array>
#include <cstdint>

namespace zedra::usbproto {

inline constexpr int kRegisteredRows = 43;
inline constexpr int kAccessoryRows = 4;

using RowPids = std::array<uint16_t, 3>;

// Index 0 is unused so that rows keep their numbers.
inline constexpr std::array<RowPids, kRegisteredRows + 1> kRowPids = {{
    {0, 0, 0},
    {0x14D4, 0, 0}, // LED light source
    {0x158E, 0, 0}, // firmware updater
    {0x14AD, 0, 0}, // auto-focus lens adapter
    {0xBF10, 0, 0}, // filter wheel
    {0x3005, 0, 0}, {0x3006, 0, 0}, {0x3007, 0, 0}, {0x3008, 0, 0}, {0x3009, 0, 0},
    {0x300A, 0, 0}, {0x300B, 0, 0}, {0x300C, 0, 0}, {0x300D, 0, 0}, {0x300E, 0, 0},
    {0x300F, 0, 0}, {0x3010, 0, 0}, {0x3011, 0, 0}, {0x3012, 0, 0},
    {0x3013, 0x3113, 0}, {0x3014, 0x3114, 0},
    {0x3015, 0, 0}, {0x3016, 0, 0}, {0x3017, 0, 0}, {0x3018, 0, 0}, {0x3019, 0, 0},
    {0x301A, 0, 0}, {0x301B, 0, 0}, {0x301C, 0, 0}, {0x301D, 0, 0}, {0x301E, 0, 0},
    {0x301F, 0, 0}, {0x3020, 0, 0}, {0x3021, 0, 0}, {0x3022, 0, 0}, {0x3023, 0, 0},
    {0x3024, 0, 0}, {0x3025, 0, 0}, {0x3026, 0, 0}, {0x3027, 0, 0}, {0x3028, 0, 0},
    {0x3029, 0, 0}, {0x302A, 0, 0}, {0x302B, 0, 0},
}};

// Rows whose device links at USB 3.0 speed (the "USB 3.0" connection rows).
constexpr bool rowLinksAtUsb3(int row) {
    return (row >= 5 && row <= 19 && row % 2 == 1) || row == 36 || row == 38 || row == 40 || row == 42;
}

// The 4096 x 3286 camera (rows 19 and 20) comes with a second sensor
// variant under the second product id of its rows.
constexpr bool isSecondSensorVariant(uint16_t pid) { return pid == 0x3113 || pid == 0x3114; }

constexpr bool isAccessoryRow(int row) { return row >= 1 && row <= kAccessoryRows; }

} // namespace zedra::usbproto
