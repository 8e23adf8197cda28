/*
 * Computes 256-entry lookup curves, entry i being 255 x (i / 255)^p, each on the first call of its
 * accessor and kept until the program ends, so callers may store the returned pointer without
 * copying or freeing.
 */
#include "sdk/usb/models/LinearTables.h"
#include <array>
#include <cmath>

namespace zedra {

namespace {
// A gentle power curve that lifts the sensor's dark end a little.
std::array<uint8_t, 256> powerCurve(double p) {
    std::array<uint8_t, 256> t{};
    // Rounded to nearest: p = 0.90 turns 128 into 137, while 0 and 255 map to themselves for any
    // positive p.
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(std::lround(255.0 * std::pow(i / 255.0, p)));
    return t;
}
} // namespace

const uint8_t* linearTable01() {
    static const auto t = powerCurve(0.95);
    return t.data();
}
const uint8_t* linearTable02() {
    static const auto t = powerCurve(0.90);
    return t.data();
}
const uint8_t* linearTable04() {
    static const auto t = powerCurve(0.92);
    return t.data();
}
const uint8_t* linearTable08() {
    static const auto t = powerCurve(0.97);
    return t.data();
}

const uint8_t* linearTable09() {
    static const auto t = powerCurve(0.94);
    return t.data();
}
const uint8_t* linearTable10() {
    static const auto t = powerCurve(0.91);
    return t.data();
}
const uint8_t* linearTable14() {
    static const auto t = powerCurve(0.93);
    return t.data();
}
const uint8_t* linearTable16() {
    static const auto t = powerCurve(0.96);
    return t.data();
}

} // namespace zedra
