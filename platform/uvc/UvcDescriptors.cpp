// Walks the configuration descriptors for the video-control interface's
// class-specific descriptors (UVC 1.5, section 3.7).
#include "platform/uvc/UvcDescriptors.h"

namespace zedra::plat::uvc {

namespace {

Guid guidAt(const uint8_t* p)
{
    // GUIDs travel in the little-endian layout of their first three fields.
    Guid g;
    g.data1 = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    g.data2 = uint16_t(p[4] | p[5] << 8);
    g.data3 = uint16_t(p[6] | p[7] << 8);
    for (size_t i = 0; i < 8; ++i)
        g.data4[i] = p[8 + i];
    return g;
}

} // namespace

std::vector<UvcUnit> parseUvcUnits(const uint8_t* bytes, size_t length, int vcInterface)
{
    using namespace uvcdesc;
    std::vector<UvcUnit> units;
    bool inControl = false;
    // A descriptor opens with its length and its type, so two bytes must remain to read them.
    for (size_t at = 0; at + 2 <= length;) {
        const uint8_t* d = bytes + at;
        const size_t n = d[0];
        // A length of 0 would keep the walk in place for good, and one past the end would read
        // outside the buffer.
        if (n < 2 || at + n > length)
            break;
        // Each interface descriptor decides anew whether its followers count, because streaming
        // interfaces reuse the same subtype numbers for other things.
        if (d[1] == kInterface && n >= 9)
            inControl = d[2] == vcInterface && d[5] == kClassVideo && d[6] == kSubclassControl;
        else if (inControl && d[1] == kCsInterface && n >= 4) {
            const uint8_t subtype = d[2];
            // Bytes 4 and 5 are little-endian: 01 02 gives 0x0201, the camera terminal. A shorter
            // descriptor gives 0, which matches neither terminal type.
            const uint16_t terminal = n >= 6 ? uint16_t(d[4] | d[5] << 8) : 0;
            if (subtype == kVcInputTerminal && terminal == kCameraTerminal)
                units.push_back({kNodeCameraTerminal, d[3], {}});
            else if (subtype == kVcProcessingUnit)
                units.push_back({kNodeVideoProcessing, d[3], {}});
            else if (subtype == kVcExtensionUnit && n >= 20)
                units.push_back({kNodeDevSpecific, d[3], guidAt(d + 4)});
            else if (subtype == kVcOutputTerminal && terminal == kStreamingTerminal)
                units.push_back({kNodeVideoStreaming, d[3], {}});
        }
        at += n;
    }
    return units;
}

} // namespace zedra::plat::uvc
