// The extension-unit accessor: node lookup, the control-set items and the
// register window.
#include "app/camera/directshow/ZVSCMOSXUWIN.h"

#include "app/camera/directshow/UvcVendorProtocol.h"
#include "platform/uvc/UvcBus.h"

#include <cstring>
#include <vector>

using namespace zedra::plat::uvc;

namespace {

// Lets a caller of getRange pass null for any limit it does not want.
void put(int* out, int v)
{
    if (out)
        *out = v;
}

} // namespace

// These three are the answer for a family that overrides nothing: items without their own case in
// set and get then come back as kInvalidArg.
int32_t ZVSCMOSXUWIN::modelRange(int, int*, int*, int*) { return kInvalidArg; }
int32_t ZVSCMOSXUWIN::modelSet(int, int) { return kInvalidArg; }
int32_t ZVSCMOSXUWIN::modelGet(int, int*) { return kInvalidArg; }

// Scans in topology order: the first matching node becomes nodeA, for the control set, and the
// second nodeB, for the register set. With matches at indexes 2 and 5, nodeA is 2 and nodeB is 5.
// With a single match, control items work while register requests return kFail. The scan relies on
// both indexes being negative beforehand, and once nodeB is set a further call changes nothing.
void ZVSCMOSXUWIN::bindNodes(const std::shared_ptr<UvcCapture>& filter)
{
    if (!filter)
        return;
    std::vector<Guid> nodes;
    if (!filter->topology(nodes))
        return; // no topology: the requests go nowhere
    for (size_t i = 0; i < nodes.size() && nodeB < 0; ++i) {
        if (nodes[i] != kNodeDevSpecific)
            continue;
        if (nodeA < 0) {
            nodeA = int32_t(i);
            // Taken only when a node matches; it shares ownership, so the filter stays alive as
            // long as this object refers to it.
            ksControl = filter;
        } else {
            nodeB = int32_t(i);
        }
    }
}

// Every control and register transfer passes through here. One flag picks both the node and the
// property set, so the two cannot be mismatched.
ZVSCMOSXUWIN::HResult ZVSCMOSXUWIN::request(bool registerSet, uint32_t id, bool get, void* data, uint32_t length,
                                            uint32_t* returned)
{
    uint32_t got = 0;
    const int32_t node = registerSet ? nodeB : nodeA;
    if (!ksControl || node < 0)
        return kFail; // nodes not found (yet)
    KsNodeProperty p;
    p.set = registerSet ? uvcvendor::kXuRegisterSet : uvcvendor::kXuControlSet;
    p.id = id;
    // The topology flag addresses the request to the node in p.node instead of the filter as a
    // whole.
    p.flags = kKsTopology | (get ? kKsGet : kKsSet);
    p.node = uint32_t(node);
    const HResult hr = ksControl->ksProperty(p, data, length, got);
    // Written even when the request failed, but not on the early return above, which is why
    // callers start their count at 0.
    if (returned)
        *returned = got;
    return hr;
}

ZVSCMOSXUWIN::HResult ZVSCMOSXUWIN::getControl(uint32_t id, void* data, uint32_t length, uint32_t* returned)
{
    return request(false, id, true, data, length, returned);
}

ZVSCMOSXUWIN::HResult ZVSCMOSXUWIN::setControl(uint32_t id, const void* data, uint32_t length)
{
    return request(false, id, false, const_cast<void*>(data), length, nullptr);
}

// A register read takes two requests: the address is written first, then the value is fetched. The
// value request carries no address, so the order matters.
ZVSCMOSXUWIN::HResult ZVSCMOSXUWIN::readRegister(int16_t address, uint16_t* value)
{
    HResult hr = request(true, uvcvendor::kXuReg16Address, false, &address, 2, nullptr);
    if (!succeeded(hr))
        return hr;
    uint8_t b[2] = {};
    uint32_t got = 0;
    hr = request(true, uvcvendor::kXuReg16Value, true, b, 2, &got);
    // A short answer counts as a failure, and *value is then left untouched. The low byte comes
    // first: bytes 0x34, 0x12 give 0x1234.
    if (!succeeded(hr) || got != 2)
        return kInvalidArg;
    *value = uint16_t(b[0] | b[1] << 8);
    return kOk;
}

ZVSCMOSXUWIN::HResult ZVSCMOSXUWIN::writeRegister(int16_t address, uint16_t value)
{
    const HResult hr = request(true, uvcvendor::kXuReg16Address, false, &address, 2, nullptr);
    if (!succeeded(hr))
        return hr;
    return request(true, uvcvendor::kXuReg16Value, false, &value, 2, nullptr);
}

// Same two steps as readRegister through the 8-bit pair of properties; the address still takes two
// bytes, only the value shrinks to one.
ZVSCMOSXUWIN::HResult ZVSCMOSXUWIN::readRegister8(int16_t address, uint8_t* value)
{
    HResult hr = request(true, uvcvendor::kXuReg8Address, false, &address, 2, nullptr);
    if (!succeeded(hr))
        return hr;
    uint32_t got = 0;
    hr = request(true, uvcvendor::kXuReg8Value, true, value, 1, &got);
    return succeeded(hr) && got == 1 ? kOk : kInvalidArg;
}

ZVSCMOSXUWIN::HResult ZVSCMOSXUWIN::writeRegister8(int16_t address, uint8_t value)
{
    const HResult hr = request(true, uvcvendor::kXuReg8Address, false, &address, 2, nullptr);
    if (!succeeded(hr))
        return hr;
    return request(true, uvcvendor::kXuReg8Value, false, &value, 1, nullptr);
}

// A retry repeats the address step as well, and the second status is returned whatever it is.
ZVSCMOSXUWIN::HResult ZVSCMOSXUWIN::readRegisterTwice(int16_t address, uint16_t* value)
{
    const HResult hr = readRegister(address, value);
    return succeeded(hr) ? hr : readRegister(address, value);
}

ZVSCMOSXUWIN::HResult ZVSCMOSXUWIN::writeRegisterTwice(int16_t address, uint16_t value)
{
    const HResult hr = writeRegister(address, value);
    return succeeded(hr) ? hr : writeRegister(address, value);
}

int32_t ZVSCMOSXUWIN::getRange(int item, int* minimum, int* maximum, int* def)
{
    // Runs before the switch so that the fixed limits below replace whatever the family wrote for
    // those items.
    const int32_t hr = modelRange(item, minimum, maximum, def);
    switch (item) {
    case XU_AE_TARGET:
        put(minimum, 16), put(maximum, 208), put(def, 48);
        break;
    case XU_WB_RED:
    case XU_WB_BLUE:
        put(minimum, 0), put(maximum, 255), put(def, 128);
        break;
    case XU_WB_GREEN:
        put(minimum, 0), put(maximum, 255), put(def, 64);
        break;
    default:
        break;
    }
    return hr;
}

// The window in full-resolution pixels. Nothing is sent before the sizes are
// known: a zero size would divide by zero.
ZVSCMOSXUWIN::HResult ZVSCMOSXUWIN::sendWindow()
{
    if (frameWidth <= 0 || frameHeight <= 0)
        return kFail;
    // Stored edges are in frame pixels, but the device gets left, top, width and height. With a
    // 640x480 frame and a 1280x960 full size, edges 100, 50, 300, 250 are sent as 200, 100, 400,
    // 400.
    const int16_t w[4] = {int16_t(window[0] * fullWidth / frameWidth), int16_t(window[1] * fullHeight / frameHeight),
                          int16_t((window[2] - window[0]) * fullWidth / frameWidth),
                          int16_t((window[3] - window[1]) * fullHeight / frameHeight)};
    return setControl(uvcvendor::kXuAeWindow, w, sizeof w);
}

int32_t ZVSCMOSXUWIN::set(int item, int value)
{
    // The family's part first; its status is the answer for the family's own
    // items, so a failed write is never reported as done.
    const int32_t model = modelSet(item, value);
    switch (item) {
    case XU_AUTO_EXPOSURE: {
        const uint8_t on = value != 0;
        return setControl(uvcvendor::kXuAutoExposure, &on, 1);
    }
    case XU_AE_TARGET: {
        const int16_t v = int16_t(value);
        return setControl(uvcvendor::kXuAeTarget, &v, 2);
    }
    case XU_WINDOW_LEFT:
    case XU_WINDOW_TOP:
    case XU_WINDOW_RIGHT:
    case XU_WINDOW_BOTTOM: {
        const bool horizontal = item == XU_WINDOW_LEFT || item == XU_WINDOW_RIGHT;
        // The limit itself is accepted, because a right or bottom edge may equal the frame size. A
        // rejected value keeps the old edge, and a rejected bottom also sends nothing.
        if (value < 0 || value > (horizontal ? frameWidth : frameHeight))
            return kOk; // outside the frame: ignored
        // Indexing depends on the four window items being consecutive, in left, top, right, bottom
        // order.
        window[item - XU_WINDOW_LEFT] = int16_t(value);
        // Only the bottom edge triggers the transfer, so callers set it last; a change to another
        // edge stays local until then.
        return item == XU_WINDOW_BOTTOM ? sendWindow() : kOk;
    }
    case XU_AUTO_WB: {
        if (value == 3) { // the gains' defaults instead of a mode
            const int16_t gains[3] = {128, 64, 128};
            return setControl(uvcvendor::kXuWbGains, gains, sizeof gains);
        }
        const uint8_t v = uint8_t(value);
        return setControl(uvcvendor::kXuAutoWhiteBalance, &v, 1);
    }
    case XU_WB_RED:
    case XU_WB_GREEN:
    case XU_WB_BLUE: {
        int16_t gains[3] = {};
        uint32_t got = 0;
        // The three gains travel as one block, so changing one means reading all, replacing one
        // and writing all back. Blue is 20 - 18, index 2.
        const HResult hr = getControl(uvcvendor::kXuWbGains, gains, sizeof gains, &got);
        if (!succeeded(hr) || got != sizeof gains)
            return succeeded(hr) ? kInvalidArg : hr; // never write the other two gains unread
        gains[item - XU_WB_RED] = int16_t(value);
        return setControl(uvcvendor::kXuWbGains, gains, sizeof gains);
    }
    default:
        return model;
    }
}

int32_t ZVSCMOSXUWIN::get(int item, int* value)
{
    if (!value)
        return kPointer;
    // Called for every item, so *value may already hold the family's result before a case below
    // replaces it.
    const int32_t hr = modelGet(item, value);
    uint32_t got = 0;
    switch (item) {
    case XU_AUTO_EXPOSURE:
    case XU_AE_TARGET: {
        uint8_t b[2] = {};
        // The switch is a single byte, the target a signed 16-bit number sent low byte first.
        const uint32_t n = item == XU_AUTO_EXPOSURE ? 1 : 2;
        const HResult r = getControl(item == XU_AUTO_EXPOSURE ? uvcvendor::kXuAutoExposure : uvcvendor::kXuAeTarget,
                                     b, n, &got);
        if (!succeeded(r) || got < n)
            return succeeded(r) ? kInvalidArg : r;
        *value = n == 1 ? b[0] : int16_t(uint16_t(b[0] | b[1] << 8));
        return kOk;
    }
    case XU_WINDOW_LEFT:
    case XU_WINDOW_TOP:
    case XU_WINDOW_RIGHT:
    case XU_WINDOW_BOTTOM: {
        int16_t w[4] = {};
        const HResult r = getControl(uvcvendor::kXuAeWindow, w, sizeof w, &got);
        if (!succeeded(r) || got != sizeof w)
            return succeeded(r) ? kInvalidArg : r;
        // Here the full size is the divisor, whereas sendWindow divides by the frame size.
        if (fullWidth <= 0 || fullHeight <= 0)
            return kFail; // sizes not known yet
        // Reverses sendWindow: 200, 100, 400, 400 from its example gives back 100, 50, 300, 250.
        // Division truncates both ways, so an edge can return slightly smaller when the frame is
        // larger than the full size.
        const int16_t left = int16_t(w[0] * frameWidth / fullWidth), top = int16_t(w[1] * frameHeight / fullHeight);
        const int16_t edges[4] = {left, top, int16_t(left + w[2] * frameWidth / fullWidth),
                                  int16_t(top + w[3] * frameHeight / fullHeight)};
        *value = edges[item - XU_WINDOW_LEFT];
        return kOk;
    }
    case XU_AUTO_WB: {
        uint8_t b = 0;
        const HResult r = getControl(uvcvendor::kXuAutoWhiteBalance, &b, 1, &got);
        if (!succeeded(r) || got < 1)
            return succeeded(r) ? kInvalidArg : r;
        // Any other byte leaves *value as modelGet left it.
        if (b == 0 || b == 1)
            *value = b;
        return kOk;
    }
    case XU_WB_RED:
    case XU_WB_GREEN:
    case XU_WB_BLUE: {
        int16_t gains[3] = {};
        const HResult r = getControl(uvcvendor::kXuWbGains, gains, sizeof gains, &got);
        if (!succeeded(r) || got != sizeof gains)
            return succeeded(r) ? kInvalidArg : r;
        *value = gains[item - XU_WB_RED];
        return kOk;
    }
    default:
        return hr;
    }
}
