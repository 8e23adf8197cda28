// The lens adapter's thermistor: a 10 kOhm NTC whose resistance per degree
// from -30 to 80 degrees Celsius is tabulated, read between the rows.
#include "sdk/usb/accessories/CLFC.h"

namespace zedra {

namespace {
// kOhm at -30, -29, ... 80 degrees Celsius.
constexpr float kTable[111] = {
    175.2876f, 164.9577f, 155.2884f, 146.2350f, 137.7555f, 129.8114f, 122.3665f, 115.3874f, 108.8429f,
    102.7040f, 96.9439f, 91.5374f, 86.4613f, 81.6940f, 77.2151f, 73.0061f, 69.0492f, 65.3284f, 61.8283f,
    58.5349f, 55.4350f, 52.5162f, 49.7672f, 47.1773f, 44.7364f, 42.4353f, 40.2653f, 38.2184f, 36.2868f,
    34.4636f, 32.7421f, 31.1162f, 29.5801f, 28.1283f, 26.7559f, 25.4581f, 24.2305f, 23.0689f, 21.9694f,
    20.9285f, 19.9427f, 19.0088f, 18.1238f, 17.2849f, 16.4895f, 15.7351f, 15.0195f, 14.3403f, 13.6956f,
    13.0834f, 12.5020f, 11.9496f, 11.4247f, 10.9257f, 10.4513f, 10.0000f, 9.5707f, 9.1622f, 8.7733f,
    8.4031f, 8.0505f, 7.7146f, 7.3945f, 7.0895f, 6.7987f, 6.5214f, 6.2568f, 6.0045f, 5.7636f, 5.5337f,
    5.3142f, 5.1046f, 4.9044f, 4.7131f, 4.5302f, 4.3554f, 4.1883f, 4.0285f, 3.8756f, 3.7293f, 3.5893f,
    3.4553f, 3.3270f, 3.2041f, 3.0864f, 2.9736f, 2.8655f, 2.7619f, 2.6626f, 2.5673f, 2.4760f, 2.3883f,
    2.3042f, 2.2235f, 2.1461f, 2.0717f, 2.0003f, 1.9317f, 1.8657f, 1.8024f, 1.7415f, 1.6830f, 1.6268f,
    1.5727f, 1.5206f, 1.4706f, 1.4224f, 1.3760f, 1.3314f, 1.2885f, 1.2471f
};
} // namespace

// Resistance falls as temperature rises, so a value above the first row is colder than -30 and one
// below the last row is hotter than 80. Both ends are settled first, and the search then only has
// to find the two rows around r.
float thermistorCelsius(float r)
{
    if (r > kTable[0]) return -30;
    if (r < kTable[110]) return 80;
    for (int i = 0; i < 110; ++i) {
        // For 9.785 kOhm, i is 55: (10.0000 - 9.785) / (10.0000 - 9.5707) is about 0.5, and 0.5 +
        // 55 - 30 gives 25.5 degrees.
        if (kTable[i] >= r && r >= kTable[i + 1]) return (kTable[i] - r) / (kTable[i] - kTable[i + 1]) + float(i) - 30;
    }
    // An ordinary number has matched a pair of rows by now; NaN fails each comparison and ends
    // here.
    return 80;
}

} // namespace zedra
