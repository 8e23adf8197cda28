// The bridge family's frame reads and stream start and stop. The bridge sends
// a frame as full blocks and a tail: a tail that is a whole number of tail
// units ends the frame, any other tail (and a frame without one) is closed by
// an empty block. The bridge may move up to a few bytes of the tail into a
// block of their own, followed by an empty block.
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorFamilies.h"
#include "sdk/usb/UsbProtocol.h"
#include "platform/time/Clock.h"
#include <cstring>

namespace zedra {

namespace up = zedra::usbproto;

namespace {
constexpr uint32_t kModeWhole = 1;   // whole blocks, then an empty block
constexpr uint32_t kModeUnits = 2;   // tail of whole units, no empty block
constexpr uint32_t kModeClosed = 4;  // odd tail, then an empty block
constexpr uint32_t kModeShifted = 8; // added once a shifted tail was accepted
} // namespace

void C2630::Calc2630(GrabState& g)
{
    g.offset = 0;
    g.lastBytes = g.frameSize % g.blockSize;
    const uint32_t n = g.frameSize / g.blockSize;
    if (g.lastBytes == 0) {
        g.blockCount = n + 1;
        g.mode = kModeWhole;
        ZTRACE_VERBOSE("%s: a, blocknum = %u", "Calc2630", g.blockCount);
    } else if (g.lastBytes % up::kBridgeTailUnit) {
        g.blockCount = n + 2;
        g.mode = kModeClosed;
        ZTRACE_VERBOSE("%s: c, blocknum = %u", "Calc2630", g.blockCount);
    } else {
        g.blockCount = n + 1;
        g.mode = kModeUnits;
        ZTRACE_VERBOSE("%s: b, blocknum = %u", "Calc2630", g.blockCount);
    }
}

bool C2630::OnGrabPacket(GrabState& g, uint32_t slot)
{
    const uint32_t k = g.received.load() + 1;
    if (k > g.blockCount) return false;
    const uint32_t got = g.slotBytes[slot];
    uint32_t expected;
    if (!(g.mode & (kModeClosed | kModeShifted))) expected = k == g.blockCount ? g.lastBytes : g.blockSize;
    else expected = k + 1 == g.blockCount ? g.lastBytes : k == g.blockCount ? 0 : g.blockSize;

    // Never past the end of the frame, whatever the blocks claim.
    const bool fits = uint64_t(g.offset) + got <= g.frameSize;
    auto take = [&] {
        if (got) std::memcpy(g.destination + g.offset, buffers_[slot], got);
        g.offset += got;
        g.received.fetch_add(1);
    };
    if (got == expected && fits) {
        take();
        ZTRACE_VERBOSE("%s: ok, read = %u, length = %u, return = %u", "OnGrabPacket", got, expected, 1u);
        return true;
    }
    // A shifted tail: the tail block comes a few bytes short and the missing
    // bytes follow in a block of their own. Accepted once a frame.
    const bool tailBlock = g.mode == kModeUnits ? k == g.blockCount : k + 1 == g.blockCount;
    if (!(g.mode & kModeShifted) && tailBlock && fits && got < expected && expected - got <= up::kBridgeTailShiftMax) {
        const bool units = g.mode == kModeUnits;
        g.mode += kModeShifted;
        g.blockCount += units ? 2 : 1;
        if (units) ZTRACE_DEBUG("%s: blocknum + 2 = %u", "OnGrabPacket", g.blockCount);
        else ZTRACE_DEBUG("%s: blocknum + 1 = %u", "OnGrabPacket", g.blockCount);
        g.lastBytes = expected - got;
        take();
        ZTRACE_DEBUG("%s: ok, read = %u, length = %u, return = %u, lastbytes = %u", "OnGrabPacket", got, expected, 1u,
                     g.lastBytes);
        return true;
    }
    ZTRACE_DEBUG("%s: bad, read = %u, length = %u, return = %u", "OnGrabPacket", got, expected, 0u);
    return false;
}

uint8_t C2630::bIsBulkStop()
{
    ZTRACE_DEBUG("%s: <--", "bIsBulkStop");
    plat::sleepMs(10);
    uint8_t b = 0;
    if (VenReq({true, up::kReqBulkStop, 0, 0}, &b, 1, nullptr, true) < 0) return 0;
    ZTRACE_DEBUG("%s: -->, %hhu", "bIsBulkStop", b);
    return b;
}

namespace {
constexpr int32_t kSFalse = 1;
constexpr int kBulkStopPolls = 100;
} // namespace

int32_t C2630::bLegacyInit(uint16_t type)
{
    if (type == 0 || type == 1) return kSFalse; // the bridge needs no start for these
    ZTRACE_DEBUG("%s: %hhu", "bLegacyInit", uint8_t(type));
    const int32_t hr = VenReq({false, up::kReqLegacyInit, type, 15}, nullptr, 0, nullptr, true);
    if (hr < 0) return hr;
    if (revision_ < 2) {
        const uint32_t pause = type == 2 ? 20 : type == 3 ? 10 : type == 4 ? 150 : 0;
        if (pause) plat::sleepMs(pause);
    } else if (type == 4) {
        for (int i = 0; i < kBulkStopPolls && bIsBulkStop() != 1; ++i) {
        }
    }
    return 0;
}

int32_t C2630::bLegacyFini()
{
    const int32_t hr = VenReq({false, up::kReqLegacyFini, 0, 0}, nullptr, 0, nullptr, true);
    if (revision_ < 2) plat::sleepMs(150);
    else
        for (int i = 0; i < kBulkStopPolls && bIsBulkStop() != 1; ++i) {
        }
    return hr;
}

int32_t C2630::Set2630Format(uint16_t format, uint16_t second)
{
    ZTRACE_DEBUG("%s: %hu, %hu", "Set2630Format", format, second);
    const int32_t hr = VenReq({false, up::kReqSet2630Format, format, second}, nullptr, 0, nullptr, true);
    if (revision_ < 2) plat::sleepMs(20);
    return hr;
}

} // namespace zedra
