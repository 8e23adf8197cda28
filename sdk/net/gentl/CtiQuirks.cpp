// What particular producers need beyond the standard: the Camera Link
// protocol map file, the link configuration of Camera Link interfaces and the
// connection configuration of a camera.
#include "platform/file/ReplaceFile.h"
#include "sdk/net/genicam/FeatureAccess.h"
#include "sdk/net/genicam/TLCamXml.h"
#include "sdk/net/genicam/TLXml.h"
#include "sdk/net/gentl/CtiModule.h"
#include "sdk/runtime/Trace.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace zedra {

void CtiModule::updateClProtocolMap() {
    const char* dir = std::getenv("GENICAM_CLPROTOCOL");
    struct stat st {};
    if (!dir || !*dir || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return;
    const std::string file = std::string(dir) + "/CLProtocolMap.txt";
    if (stat(file.c_str(), &st) == 0) {
        if (st.st_size != 0) return; // a map with content is the user's
    } else if (errno != ENOENT) {
        return;
    }
    static const char kLine[] = "Active Silicon#PHX001.1.1:GenICam#GenCP_01_00";
    // Replaced whole: other programs read this map too.
    if (!plat::replaceFile(file, kLine)) ZTRACE_ERROR("%s: %s", "CLProtocolMap", std::strerror(errno));
}

void CtiModule::configureLinks() {
    for (const auto& iface : interfaces_) {
        const std::string text = getxml(iface->handle);
        if (text.empty()) continue;
        const TLXml xml(text, &LinkFeatureTable());
        if (iface->tlType == "CL") TLWriteEnum(FeaturePort{&xml, {}, writer(iface->handle)}, "CLLinkConfiguration", "GenCP");
    }
}

void CtiCam::fixConnectionConfig(plat::gentl::Handle port) const {
    const TLNode* node = description ? description->findNode("ConnectionConfig") : nullptr;
    if (!node || node->type != FeatureType::Enumeration || node->enumeration.count() <= 1) return;
    const RegisterPort read = module->reader(port);
    uint32_t value = 0, def = 0;
    if (TLReadIntegral(read, description.get(), "ConnectionConfig", value) < 0 ||
        TLReadIntegral(read, description.get(), "ConnectionConfigDefault", def) < 0)
        return;
    ZTRACE_DEBUG("%s: val = 0x%08x, default = 0x%08x", "ConnectionConfig", value, def);
    if (value == def) return;
    const int32_t hr = WriteIntegral(module->writer(port), node, def);
    ZTRACE_DEBUG("%s: hr = 0x%08x", "ConnectionConfig", uint32_t(hr));
}

} // namespace zedra
