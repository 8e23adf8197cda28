/*
 * Turns a frame size into a list of bulk transfer lengths that add up to it.
 */
#include "sim/usb/SimBridgeFraming.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>

namespace zedra::sim {

std::vector<uint32_t> bridgeFramePlan(uint32_t frameBytes, uint32_t transfer, uint32_t shift)
{
    if (!transfer) return {};
    std::vector<uint32_t> plan(frameBytes / transfer, transfer);
    const uint32_t tail = frameBytes % transfer;
    if (tail) plan.push_back(tail);
    if (shift && !plan.empty()) {
        // 1000 bytes in transfers of 400 with shift 50 become 400, 400, 150, 50, 0; a shift beyond
        // the last transfer moves all of it.
        const uint32_t moved = std::min(shift, plan.back());
        plan.back() -= moved;
        plan.push_back(moved);
        plan.push_back(0);
        return plan;
    }
    if (tail == 0 || tail % usbproto::kBridgeTailUnit) plan.push_back(0);
    return plan;
}

} // namespace zedra::sim
