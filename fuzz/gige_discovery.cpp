// An Ethernet camera's discovery reply (the payload after the datagram's
// four-byte head), taken as the manager takes it: the identity fields, the
// whole description, the identity completion, the checks that accept or
// refuse the camera, and the model-table row built for an accepted one.
#include "sdk/net/GDesc.h"
#include "sdk/net/GigeProtocol.h"
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zedra;
    const uint32_t sender = 0x0A01A8C0; // 192.168.1.10 in network order
    GInfo head;
    const int used = unpack_header(data, size, head);
    if (used > int(size)) __builtin_trap();
    if (used < 0) return 0;
    fix_identity(head, sender, 2);
    GInfo info;
    const int all = unpack_info(data, size, info);
    if (all > int(size)) __builtin_trap();
    if (all < 0 || !fix_camera(info, sender, 2)) return 0;
    const ModelInfoV2* model = gige_model(info.desc);
    if (model && !model->name) __builtin_trap();
    return 0;
}
