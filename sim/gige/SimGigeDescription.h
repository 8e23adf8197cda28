// What a simulated Ethernet camera says about itself: its model description
// as the device holds it, a few model presets, and the encoding of the
// discovery reply payload (the device's side of the wire format).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zedra::sim {

struct SimGigeResolution {
    uint32_t width = 0, height = 0;
    uint32_t value1 = 30, value2 = 1, value3 = 1;
    uint32_t lineTime8 = 10, lineTimeHigh = 20, lines = 0, pixels = 0;
    std::vector<uint32_t> divisors;
    std::vector<uint8_t> excludedFormats;
};

struct SimGigePara {
    uint32_t id;
    int32_t min, max, def;
};

struct SimGigeModel {
    uint8_t revision = 4;
    std::string sid, sn, name, pdate = "250529";
    uint8_t mac[6] = {0x02, 0x5a, 0x47, 0x00, 0x00, 0x01};
    uint8_t ipMode = 1;
    uint32_t mask = 0x00FFFFFF, gateway = 0; // network order
    uint64_t flags = 0;
    uint32_t flags2 = 0;
    float xpixsz = 2.9f, ypixsz = 2.9f;
    uint8_t ioctrol = 0, bayer = 1, headerKind = 0, defres = 0, deffmt = 0;
    uint16_t limits[3] = {1, 2, 3};
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    uint16_t commandPort = 59020, streamPort = 59021;
    std::vector<uint32_t> flashZones;
    uint32_t eraseBlock = 65536, eepromSize = 0;
    std::string model, oem, fwver = "1.2.3", hwver = "2.0", fpgaver = "7.1", sixth;
    uint16_t roifactor[4] = {2, 2, 2, 2};
    uint16_t roimin[2] = {16, 16};
    std::vector<uint16_t> ispoffset;
    uint32_t vminmargin = 0, sensorclock = 0, vminmax = 0;
    uint8_t timing[12] = {};
    uint32_t extrabytes = 0, aux = 0;
    double tsclock = 1.0;
    struct Item {
        uint16_t kind;
        int16_t offset;
    };
    std::vector<Item> trailer;
    std::vector<SimGigeResolution> resolutions;
    std::vector<SimGigePara> paras;
    std::vector<uint16_t> u16list;
    std::vector<uint8_t> pixelFormats;
    std::vector<uint8_t> bytelist;

    const SimGigePara* para(uint32_t id) const;
};

// Presets the ZEDRA_SIM word "gige:N" plugs: 1 a colour camera (1920 x 1080
// and 960 x 540, 8 and 12 bits, sequence number and time stamp in the
// trailer), 2 a monochrome one (1024 x 768, 8 and 16 bits, 18-byte packet
// headers, flash zones, EEPROM, GPS record and serial port), 3 a small
// colour camera (640 x 480) for quick tests. Each serial number is made
// unique by the index.
SimGigeModel simGigePreset(int preset, int index);
int simGigePresetCount();

// The discovery reply's payload (after the 4-byte datagram head).
std::vector<uint8_t> encodeDescription(const SimGigeModel& m);

} // namespace zedra::sim
