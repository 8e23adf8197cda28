/*
 * Finds the Windows device nodes behind a camera id, then power-cycles them, enables or disables
 * them, or describes the chain of nodes above one. GetDevInst does the lookup for each operation
 * that takes an id. The operations that change a node turn configuration manager codes into
 * HRESULTs, so a negative result is a failure and a positive one counts the nodes that worked. The
 * waits are sleeps on the calling thread, so a replug blocks its caller for seconds.
 */
#include "sdk/usb/DeviceNodes.h"
#include "platform/usb/UsbText.h"
#include "sdk/runtime/Trace.h"
#include "platform/time/Clock.h"
#include "sdk/usb/UsbDeviceList.h"
#include "sdk/usb/UsbBusAccess.h"
#include "sdk/usb/UsbProtocol.h"
#include <cstdio>
#include <ctime>

namespace zedra {

namespace {
constexpr int32_t kHrInvalidArg = int32_t(0x80070057);
constexpr int32_t kHrNotImpl = int32_t(0x80004001);

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// never scanned.
bool startsWith(const std::u16string& s, const char16_t* p) { return s.rfind(p, 0) == 0; }

// "USB\VID_xxxx&PID_xxxx" in either case.
bool parseHardwareIds(const std::u16string& text, uint16_t& vid, uint16_t& pid) {
    const std::string a = plat::toAscii(text);
    unsigned short v = 0, p = 0;
    if (std::sscanf(a.c_str(), "USB\\VID_%04hx&PID_%04hx", &v, &p) != 2 && std::sscanf(a.c_str(), "usb\\vid_%04hx&pid_%04hx", &v, &p) != 2)
        return false;
    vid = v;
    pid = p;
    return true;
}

std::string hrText(int32_t hr) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08x", uint32_t(hr));
    return b;
}
} // namespace

// Codes without a case of their own become E_FAIL, so an unknown one still tests as negative.
int32_t hrFromCfgRet(uint32_t cr) {
    switch (cr) {
    case 0: return 0;
    case 2: return int32_t(0x8007000E);
    case 3: return int32_t(0x80004003);
    case 13: case 30: case 36: return kHrInvalidArg;
    case 39: case 51: return int32_t(0x80070005);
    case 54: return int32_t(0x800700AA);
    default: return int32_t(0x80004005);
    }
}

bool isWinUsbPath(const std::u16string& id) {
    return id.find(u"\\\\?\\usb#vid") != std::u16string::npos || id.find(u"\\\\?\\USB#VID") != std::u16string::npos;
}

bool isGigeId(const std::u16string& id) { return startsWith(id, u"~") || startsWith(id, u"ip:") || startsWith(id, u"mac:"); }

// The form of the id picks the match. A WinUSB path carries vendor and product and is compared
// with instance ids; a driver id gives only the product, so the vendor must be kVendorId and the
// hardware ids are compared. An id of neither form, or one that matches no node, gives
// E_INVALIDARG.
int32_t GetDevInst(const std::u16string& bareId, std::vector<plat::DevInst>& list) {
    list.clear();
    plat::DevNodeTree& tree = devNodeTree();
    uint16_t vid = 0, pid = 0;
    uint32_t index = 0;
    const bool winusb = parseUsbPathIds(bareId, vid, pid);
    if (!winusb && !parseDriverId(bareId, index, pid)) return kHrInvalidArg;
    std::vector<std::u16string> ids;
    if (uint32_t cr = tree.presentInstanceIds(ids); cr != plat::kCrSuccess) return hrFromCfgRet(cr);
    for (const auto& instance : ids) {
        plat::DevInst node = 0;
        // A node that cannot be located or read is passed over, so one bad entry does not end the
        // search.
        if (tree.locate(instance, &node) != plat::kCrSuccess) continue;
        plat::DevPropValue v;
        uint16_t nv = 0, np = 0;
        if (winusb) {
            if (tree.property(node, plat::DevProp::InstanceId, v) != plat::kCrSuccess || v.strings.empty()) continue;
            const std::u16string& text = v.strings[0];
            if (!startsWith(text, u"USB\\VID_") && !startsWith(text, u"usb\\vid_")) continue;
            if (parseHardwareIds(text, nv, np) && nv == vid && np == pid) {
                list.push_back(node);
                // The WinUSB search ends at its first match, so it yields at most one node, while
                // the driver search collects every match.
                break;
            }
        } else {
            if (tree.property(node, plat::DevProp::HardwareIds, v) != plat::kCrSuccess || v.strings.empty()) continue;
            if (parseHardwareIds(v.strings[0], nv, np) && np != 0 && np == pid && nv == usbproto::kVendorId) list.push_back(node);
        }
    }
    ZTRACE_DEBUG("%s: num = %u", "GetDevInst", unsigned(list.size()));
    return list.empty() ? kHrInvalidArg : 0;
}

// The steps must run in this order, each wait giving the system time to finish the one before. The
// sleeps add up to 1200 + 1800 = 3000 ms for a WinUSB path and 200 + 1200 + 2000 = 3400 ms
// otherwise. A failed disable or enable returns at once, without the reopen. With an empty reopen
// function the node is still cycled, and the result is E_POINTER.
int32_t UsbReplug(plat::DevInst node, const std::u16string& bareId, const ReopenAndReset& reopen) {
    plat::DevNodeTree& tree = devNodeTree();
    const bool winusb = isWinUsbPath(bareId);
    if (!winusb) plat::sleepMs(200);
    uint32_t cr = tree.disable(node);
    ZTRACE_DEBUG("%s: disable = %u", "UsbReplug", cr);
    if (cr != plat::kCrSuccess) return hrFromCfgRet(cr);
    plat::sleepMs(1200);
    cr = tree.enable(node);
    ZTRACE_DEBUG("%s: enable = %u", "UsbReplug", cr);
    if (cr != plat::kCrSuccess) return hrFromCfgRet(cr);
    plat::sleepMs(winusb ? 1800 : 2000);
    return reopen ? reopen(bareId + u";updatefw") : int32_t(0x80004003);
}

int32_t replugById(const std::u16string& bareId, const ReopenAndReset& reopen) {
    // Network ids have no USB node to cycle, so they are turned away before the lookup.
    if (bareId.empty() || isGigeId(bareId)) return kHrNotImpl;
    std::vector<plat::DevInst> nodes;
    if (int32_t hr = GetDevInst(bareId, nodes); hr < 0) return hr;
    int32_t count = 0;
    for (plat::DevInst n : nodes) {
        const int32_t hr = UsbReplug(n, bareId, reopen);
        ZTRACE_DEBUG("%s: hr = %s", "UsbReplug", hrText(hr).c_str());
        // One node's failure does not stop the others: with two nodes and one failure the result
        // is 1, and 0 means that none succeeded.
        if (hr >= 0) ++count;
    }
    return count;
}

int32_t enableById(const std::u16string& bareId, bool enable) {
    if (bareId.empty() || isGigeId(bareId)) return kHrNotImpl;
    std::vector<plat::DevInst> nodes;
    if (int32_t hr = GetDevInst(bareId, nodes); hr < 0) return hr;
    plat::DevNodeTree& tree = devNodeTree();
    int32_t count = 0;
    for (plat::DevInst n : nodes) {
        uint32_t cr;
        if (enable) {
            cr = tree.enable(n);
            ZTRACE_DEBUG("%s: enable = %u", "UsbEnable", cr);
        } else {
            // The same 200 ms pause that UsbReplug makes before disabling a device that is not on
            // a WinUSB path.
            if (!isWinUsbPath(bareId)) plat::sleepMs(200);
            cr = tree.disable(n);
            ZTRACE_DEBUG("%s: disable = %u", "UsbEnable", cr);
        }
        const int32_t hr = hrFromCfgRet(cr);
        ZTRACE_DEBUG("%s: hr = %s", "UsbEnable", hrText(hr).c_str());
        if (hr >= 0) ++count;
    }
    return count;
}

// Walks from the first node found towards the root, one line per node in the form
// name[provider;version;date;maker;hardware id]. A failed lookup gives an empty list, and an error
// on the way up ends the walk but keeps the lines already made.
std::vector<std::u16string> dumpNodeStack(const std::u16string& bareId) {
    std::vector<std::u16string> out;
    std::vector<plat::DevInst> nodes;
    if (bareId.empty() || GetDevInst(bareId, nodes) < 0 || nodes.empty()) return out;
    plat::DevNodeTree& tree = devNodeTree();
    // Clears the string on failure, so the optional properties below can ignore the returned code
    // and test for empty text.
    auto text = [&](plat::DevInst n, plat::DevProp p, std::u16string& s) {
        plat::DevPropValue v;
        const uint32_t cr = tree.property(n, p, v);
        s = cr == plat::kCrSuccess && !v.strings.empty() ? v.strings[0] : std::u16string();
        return cr;
    };
    // Bound the walk: a tree that loops must not keep us here.
    plat::DevInst node = nodes[0];
    for (int depth = 0; depth < 64; ++depth) {
        plat::DevInst parent = 0;
        // The parent is asked for before the line is built, so a node without one, the root, gets
        // no line.
        if (tree.parent(node, &parent) != plat::kCrSuccess) break;
        std::u16string hw, name, maker, provider, version;
        if (text(node, plat::DevProp::HardwareIds, hw) != plat::kCrSuccess) break;
        const uint32_t cr = text(node, plat::DevProp::FriendlyName, name);
        // Only a missing friendly name falls back to the description; another error ends the walk.
        if (cr == plat::kCrNoSuchValue) {
            if (text(node, plat::DevProp::DeviceDesc, name) != plat::kCrSuccess) break;
        } else if (cr != plat::kCrSuccess) {
            break;
        }
        text(node, plat::DevProp::Manufacturer, maker);
        text(node, plat::DevProp::DriverProvider, provider);
        text(node, plat::DevProp::DriverVersion, version);
        std::u16string line = name + u"[";
        if (!maker.empty() || !provider.empty() || !version.empty()) {
            line += provider + u";" + version;
            plat::DevPropValue date;
            if (tree.property(node, plat::DevProp::DriverDate, date) == plat::kCrSuccess && date.fileTime) {
                // The driver date counts 100 ns units from 1601; dividing gives seconds, and the
                // subtraction moves the start to 1970. For example, 116444736000000000 becomes 0
                // and prints as 19700101.
                const time_t t = time_t(date.fileTime / 10000000ull - 11644473600ull);
                struct tm tmv;
                if (gmtime_r(&t, &tmv)) {
                    char d[16];
                    std::snprintf(d, sizeof d, "%04hd%02hd%02hd", short(tmv.tm_year + 1900), short(tmv.tm_mon + 1), short(tmv.tm_mday));
                    line += u";" + plat::toU16(d);
                }
            }
            // Strips one enclosing pair of brackets; the size test keeps a lone bracket from
            // matching as both ends.
            if (maker.size() >= 2 && maker.front() == u'(' && maker.back() == u')') maker = maker.substr(1, maker.size() - 2);
            line += u";" + maker;
        }
        line += u";" + hw + u"]";
        out.push_back(line);
        // Tested after the line is added, so the ACPI node is the last one listed.
        if (startsWith(hw, u"ACPI")) break;
        node = parent;
    }
    return out;
}

} // namespace zedra
