// Building an Ethernet camera's object from its id, and reading or changing a
// camera's network identity (IP configuration, MAC) without opening it.
#include "platform/net/UdpSocket.h"
#include "platform/text/TextCodec.h"
#include "sdk/core/DefectTable.h"
#include "sdk/core/Implcfg.h"
#include "sdk/net/GCam.h"
#include "sdk/net/GImpl.h"
#include "sdk/net/GMngr.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/Trace.h"
#include <arpa/inet.h>
#include <cstring>

namespace zedra {

std::shared_ptr<GMngr> gigeManager(); // NetBackends.cpp

namespace {

// Gives null for a missing manager, a null id or an unknown camera alike. The returned shared
// pointer keeps the camera alive for the caller.
std::shared_ptr<GCam> lookupId(const zwchar* id)
{
    const std::shared_ptr<GMngr> m = gigeManager();
    if (!m || !id) return nullptr;
    return m->lookup(plat::utf16ToUtf8(id));
}

bool kindIs(const char* kind, const char* want) { return kind && std::strcmp(kind, want) == 0; }

// The IP configuration record: mode, then address, mask and gateway in host order.
void ipRecord(const GInfo& info, uint8_t* out)
{
    // The record is 49 bytes: the mode, then three 16-byte slots at offsets 1, 17 and 33, of which
    // the first four bytes are used. Clearing it first means that an empty or unparsable address
    // reads as 0.
    std::memset(out, 0, 49);
    out[0] = info.ipMode;
    auto put = [&](size_t off, const std::string& text) {
        uint32_t a = 0;
        if (!text.empty() && plat::parseIpv4(text, a)) {
            const uint32_t host = ntohl(a);
            std::memcpy(out + off, &host, 4);
        }
    };
    put(1, info.ip);
    put(17, info.mask);
    put(33, info.gateway);
}

} // namespace

// Looks the camera up, builds its object on the shared model row and opens it at once. The caller
// gets either an opened camera or null, never an object that still has to be opened.
ICam* new_gcam(const zwchar* id, const zwchar* options)
{
    const std::shared_ptr<GCam> cam = lookupId(id);
    if (!cam) return nullptr;
    const GDesc& d = cam->desc();
    ZTRACE_DEBUG("%s: sid = %s, oem = %s, model = %s", "new_gcam", cam->info().sid.c_str(), d.oem.c_str(), d.model.c_str());
    const ModelInfoV2* model = cam->model();
    auto* store = new Implcfg(model->name, options ? options : u"");
    auto* obj = new ImplG(cam, model, store);
    const std::string& sn = cam->info().sn;
    // A serial number that is empty or longer than 31 characters is not passed on, and opening
    // goes ahead without it.
    if (!sn.empty() && sn.size() <= 31) obj->defects().setSerial(sn);
    obj->FirstOpen();
    ZTRACE_DEBUG("%s: h = %p", "new_gcam", static_cast<void*>(static_cast<ICam*>(obj)));
    if (obj->devicePart()->openStatus < 0) {
        // A camera that did not open (held elsewhere, silent) gives no handle.
        static_cast<ICam*>(obj)->close();
        return nullptr;
    }
    return static_cast<ICam*>(obj);
}

// Success is the number of bytes written, 6 or 49, and failure is an error code. A larger buffer
// is accepted, and length and pointer are checked before the camera is looked up.
int gige_read_id(const zwchar* id, const char* kind, unsigned length, void* out)
{
    if (kindIs(kind, "mac")) {
        if (length < 6) return ZC_E_INVALIDARG;
        if (!out) return ZC_E_POINTER;
        const std::shared_ptr<GCam> cam = lookupId(id);
        if (!cam) return ZC_E_INVALIDARG;
        std::memcpy(out, cam->info().mac, 6);
        return 6;
    }
    if (kindIs(kind, "ip")) {
        if (length < 49) return ZC_E_INVALIDARG;
        if (!out) return ZC_E_POINTER;
        const std::shared_ptr<GCam> cam = lookupId(id);
        if (!cam) return ZC_E_INVALIDARG;
        ipRecord(cam->info(), static_cast<uint8_t*>(out));
        return 49;
    }
    return ZC_E_INVALIDARG;
}

HRESULT gige_write_id(const zwchar* id, const char* kind, unsigned length, const void* data)
{
    const bool mac = kindIs(kind, "mac");
    if (!mac && !kindIs(kind, "ip")) return ZC_E_INVALIDARG;
    // The length must match exactly, unlike in gige_read_id, where a longer buffer will do.
    if (length != (mac ? 6u : 49u)) return ZC_E_INVALIDARG;
    if (!data) return ZC_E_POINTER;
    const std::shared_ptr<GCam> cam = lookupId(id);
    if (!cam) return ZC_E_INVALIDARG;
    return cam->putBlock(mac ? gige::kParaSetMac : gige::kParaSetIp, static_cast<const uint8_t*>(data), length, 40);
}

HRESULT gige_getip(const zwchar* id, char* out)
{
    // Tested apart from the lookup so that a transport that was never started is told from an
    // unknown id; lookupId returns null for both.
    if (!gigeManager()) return ZC_E_UNEXPECTED;
    const std::shared_ptr<GCam> cam = lookupId(id);
    if (!cam || !out) return ZC_E_INVALIDARG;
    const std::string& ip = cam->info().ip;
    const size_t n = std::min<size_t>(ip.size(), 15);
    std::memcpy(out, ip.data(), n);
    out[n] = 0;
    return ZC_S_OK;
}

} // namespace zedra
