// What a GenTL producer answers the library's scan of its interfaces: device
// counts and ids, open results, the description's URL (register range, file
// or anything else), the description and register bytes read through the
// port, and the grabber's description. The producer's functions take their
// answers from the input in the order they are called: each answer is a
// status byte, then the data (length-prefixed texts, counts, bytes).
#include "fuzz/FuzzInput.h"
#include "sdk/net/gentl/CtiModule.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace tl = zedra::plat::gentl;
zedra::fuzz::Input* g_in = nullptr;

tl::Status status() { return (g_in->byte() & 0x0F) == 0x0F ? tl::kError : tl::kSuccess; }

// A text of up to 255 bytes from the input, written as a producer would:
// within the size the caller gave, which is then set to the text's length.
tl::Status text(char* buffer, size_t* size, const std::string& prefix = {}) {
    const tl::Status st = status();
    std::string t = prefix;
    for (uint8_t n = g_in->byte(); n; --n) t.push_back(char(g_in->byte()));
    if (!buffer || !size) return tl::kInvalidParameter;
    const size_t n = std::min(t.size(), *size);
    std::memcpy(buffer, t.data(), n);
    *size = t.size() + 1;
    return st;
}

tl::Status ok() { return tl::kSuccess; }
tl::Status notHere() { return tl::kNotImplemented; }

tl::Status ifUpdate(tl::Handle, uint8_t* changed, uint64_t) {
    if (changed) *changed = 1;
    return status();
}
tl::Status ifCount(tl::Handle, uint32_t* n) {
    *n = g_in->byte() % 4;
    return status();
}
tl::Status ifDeviceId(tl::Handle, uint32_t, char* id, size_t* size) { return text(id, size); }
tl::Status ifOpen(tl::Handle, const char*, int32_t, tl::Handle* device) {
    static int devices;
    *device = g_in->byte() & 0x80 ? nullptr : &devices;
    return status();
}
tl::Status devPort(tl::Handle device, tl::Handle* port) {
    *port = g_in->byte() & 0x80 ? nullptr : device;
    return status();
}
tl::Status devClose(tl::Handle) { return tl::kSuccess; }
// The URL: the first byte picks a register-range form with numbers from the
// input, a file, or a text of its own.
tl::Status urlInfo(tl::Handle, uint32_t, int32_t, int32_t* type, void* buffer, size_t* size) {
    if (type) *type = tl::kInfoTypeString;
    const uint8_t form = g_in->byte();
    if (form % 3 == 0) {
        char url[64];
        const uint32_t address = g_in->u16(), length = g_in->u16();
        std::snprintf(url, sizeof url, "local:%s;%x;%x?SchemaVersion=1.0.0", form & 4 ? "d.zip" : "d.xml", address, length);
        return text(static_cast<char*>(buffer), size, url);
    }
    return text(static_cast<char*>(buffer), size, form % 3 == 1 ? "file:" : "");
}
// Register reads: up to the size asked, maybe fewer, from the input.
tl::Status readPort(tl::Handle, uint64_t, void* buffer, size_t* size) {
    const tl::Status st = status();
    const uint8_t shape = g_in->byte();
    size_t n = *size;
    if (shape & 0x80) n = std::min<size_t>(n, g_in->u16());
    const size_t have = std::min(n, g_in->restSize());
    if (have) std::memcpy(buffer, g_in->rest(), have);
    for (size_t i = 0; i < have; ++i) g_in->byte();
    std::memset(static_cast<uint8_t*>(buffer) + have, 0, n - have);
    if (shape & 0x40) n += g_in->byte(); // a producer that claims more than it wrote
    *size = n;
    return st;
}
tl::Status writePort(tl::Handle, uint64_t, const void*, size_t*) { return status(); }

tl::Functions producer() {
    tl::Functions fn;
    fn.GCInitLib = ok;
    fn.GCCloseLib = ok;
    fn.GCReadPort = readPort;
    fn.GCWritePort = writePort;
    fn.GCRegisterEvent = [](tl::Handle, int32_t, tl::Handle*) { return notHere(); };
    fn.GCUnregisterEvent = [](tl::Handle, int32_t) { return notHere(); };
    fn.EventGetData = [](tl::Handle, void*, size_t*, uint64_t) { return notHere(); };
    fn.TLOpen = [](tl::Handle*) { return notHere(); };
    fn.TLClose = [](tl::Handle) { return ok(); };
    fn.TLGetNumInterfaces = [](tl::Handle, uint32_t*) { return notHere(); };
    fn.TLGetInterfaceID = [](tl::Handle, uint32_t, char*, size_t*) { return notHere(); };
    fn.TLGetInterfaceInfo = [](tl::Handle, const char*, int32_t, int32_t*, void*, size_t*) { return notHere(); };
    fn.TLOpenInterface = [](tl::Handle, const char*, tl::Handle*) { return notHere(); };
    fn.TLUpdateInterfaceList = [](tl::Handle, uint8_t*, uint64_t) { return notHere(); };
    fn.IFClose = [](tl::Handle) { return ok(); };
    fn.IFGetNumDevices = ifCount;
    fn.IFGetDeviceID = ifDeviceId;
    fn.IFUpdateDeviceList = ifUpdate;
    fn.IFOpenDevice = ifOpen;
    fn.DevGetPort = devPort;
    fn.DevGetDataStreamID = [](tl::Handle, uint32_t, char*, size_t*) { return notHere(); };
    fn.DevOpenDataStream = [](tl::Handle, const char*, tl::Handle*) { return notHere(); };
    fn.DevClose = devClose;
    fn.DSAnnounceBuffer = [](tl::Handle, void*, size_t, void*, tl::Handle*) { return notHere(); };
    fn.DSStartAcquisition = [](tl::Handle, int32_t, uint64_t) { return notHere(); };
    fn.DSStopAcquisition = [](tl::Handle, int32_t) { return notHere(); };
    fn.DSClose = [](tl::Handle) { return ok(); };
    fn.DSQueueBuffer = [](tl::Handle, tl::Handle) { return notHere(); };
    fn.GCGetPortURLInfo = urlInfo;
    return fn;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zedra::fuzz::Input in(data, size);
    g_in = &in;
    const uint8_t kind = in.byte();
    static int system, interfaces[2];
    std::vector<std::shared_ptr<zedra::CtiInterface>> ifaces;
    for (int i = 0; i < 1 + (kind & 1); ++i) {
        auto iface = std::make_shared<zedra::CtiInterface>();
        iface->handle = &interfaces[i];
        iface->id = "IF" + std::to_string(i);
        iface->tlType = kind & 2 ? "CL" : "CXP";
        ifaces.push_back(iface);
    }
    {
        // A folder that does not exist: no "file:" description can be read.
        zedra::CtiModule module(0, "/nonexistent/zedra-fuzz/producer.cti", producer(), &system, ifaces);
        module.activeSilicon = kind & 4;
        module.cameraLink = kind & 8;
        for (int scan = 0; scan < 2; ++scan) {
            module.loopiface();
            std::vector<DeviceRecordV2> list;
            module.enumerate(list);
            for (const DeviceRecordV2& r : list) {
                if (!r.model) __builtin_trap();
                if (std::find(r.id, r.id + 64, zwchar(0)) == r.id + 64) __builtin_trap(); // an id always ends
            }
        }
    }
    g_in = nullptr;
    return 0;
}
