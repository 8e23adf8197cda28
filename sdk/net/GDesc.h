// An Ethernet camera's description as its discovery reply carries it: the
// identity (GInfo) and the model description (GDesc), the decoding of the
// reply, the identity completion, the validation that accepts or refuses
// the camera, and the model-table row built for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <zedracam.h>

namespace zedra {

struct GPara {
    uint32_t id = 0;
    int32_t min = 0, max = 0, def = 0;
};

// kind, and the distance in bytes from the end of the frame to the item.
struct GTrailerItem {
    uint16_t kind = 0;
    int16_t offset = 0;
};

struct GResolution {
    uint32_t width = 0, height = 0;
    uint32_t value1 = 0, value2 = 0, value3 = 0;
    uint32_t lineTime8 = 0, lineTimeHigh = 0; // the 8 bytes: least line times
    uint32_t lines = 0, pixels = 0;           // line and pixel count per frame
    std::vector<uint32_t> divisors;
    std::vector<uint8_t> formats;             // revision 2 and later
};

struct GDesc {
    uint64_t flags = 0;
    uint32_t flags2 = 0;
    std::vector<uint8_t> pixelFormats;
    float xpixsz = 0, ypixsz = 0;
    uint8_t ioctrol = 0, bayer = 0, headerKind = 0, defres = 0, deffmt = 0;
    uint16_t limits[3] = {};
    double matrix[9] = {};
    uint16_t commandPort = 0, streamPort = 0;
    std::vector<uint32_t> flashZones;
    uint32_t eraseBlock = 0, eepromSize = 0;
    std::string model, oem, fwver, hwver, fpgaver, sixth;
    uint16_t roifactor[4] = {};
    uint16_t roimin[2] = {};
    uint32_t vminmargin = 0, sensorclock = 0, vminmax = 0;
    uint8_t timing[12] = {};
    uint32_t extrabytes = 0, aux = 0;
    double tsclock = 0;
    std::vector<uint16_t> ispoffset;
    std::vector<GTrailerItem> trailer;
    std::vector<GResolution> resolutions;
    std::vector<GPara> paras;
    std::vector<uint16_t> u16list;
    std::vector<uint8_t> bytelist;

    const GPara* para(uint32_t id) const;
    bool has(uint32_t id) const { return para(id) != nullptr; }
};

struct GInfo {
    uint8_t revision = 0;
    uint8_t mac[6] = {};
    std::string sid, sn, name, pdate;
    std::string ip, mask, gateway;
    uint8_t ipMode = 0;
    uint16_t trailerWord = 0;
    GDesc desc;
};

// Fields 1-6 (revision, sid, sn, name, pdate, MAC): bytes used, or -1.
int unpack_header(const uint8_t* payload, size_t length, GInfo& info);
// The whole description: bytes used, or -1.
int unpack_info(const uint8_t* payload, size_t length, GInfo& info);
// IP text from the sender; sn from the MAC and sid from sn when empty.
void fix_identity(GInfo& info, uint32_t senderAddrNet, uint32_t ifindex);
// Completes the identity again, then validates and fixes the description;
// false refuses the camera.
bool fix_camera(GInfo& info, uint32_t senderAddrNet, uint32_t ifindex);
// The frame information the trailer of a frame of `length` bytes carries, by
// the description's trailer items; an item (or GPS record) that would reach
// outside the frame is left out.
void readGigeTrailer(const GDesc& desc, const uint8_t* frame, uint32_t length, FrameInfo& info);
// The model record of the camera's model: a row of the model table with the
// same model code, else a new row; null when the table has no free row.
const ModelInfoV2* gige_model(const GDesc& desc);

} // namespace zedra
