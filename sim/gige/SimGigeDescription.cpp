/*
 * Supplies the built-in camera models and turns a model into the byte string that a discovery
 * reply carries. simGigePreset fills in settings common to the presets and then adjusts them per
 * model; encodeDescription runs the result through Writer, which appends each value to a growing
 * buffer. Fields have no tags, so their order and sizes are the format, and the revision number
 * decides which later parts are present.
 */
#include "sim/gige/SimGigeDescription.h"
#include <cstring>

namespace zedra::sim {

namespace {

// Shifts a 64-bit one, since the presets use bits above 31, such as 45.
constexpr uint64_t bit(int n) { return uint64_t(1) << n; }

// Writes numbers low byte first whatever the machine's own order: u16(0x1234) appends 34 12. The
// wider types are built from the narrower ones, so they share that order.
class Writer {
public:
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void u64(uint64_t v)
    {
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    void f32(float f)
    {
        uint32_t v;
        // Copies the bit pattern, so the value is not converted to an integer.
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void f64(double d)
    {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        u64(v);
    }
    void bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    // Capacity, length, then capacity bytes; an empty text is written unset.
    void text(const std::string& s, uint8_t capacity = 32)
    {
        // The field takes capacity + 2 bytes whatever the text, so what follows stays in place.
        // "ABC" with capacity 8 gives 8, 3, the letters and five zeros; a longer text is cut to
        // the capacity.
        u8(capacity);
        if (s.empty()) {
            u8(0xFF);
            out.insert(out.end(), capacity, 0xFF);
            return;
        }
        const size_t n = s.size() < capacity ? s.size() : capacity;
        u8(uint8_t(n));
        bytes(s.data(), n);
        out.insert(out.end(), capacity - n, 0);
    }
    // Byte size, item count, items.
    template <class F> void list(size_t count, F items)
    {
        // The items go into a writer of their own because their byte size must come first. Three
        // u32 items give size 12, count 3 and then 12 bytes; the size leaves out the three bytes
        // in front. The size must fit 16 bits and the count 8.
        Writer w;
        items(w);
        u16(uint16_t(w.out.size()));
        u8(uint8_t(count));
        bytes(w.out.data(), w.out.size());
    }
};

} // namespace

// Returns the first match, or null if the model lacks the id. The pointer goes into paras and is
// good only until that vector changes.
const SimGigePara* SimGigeModel::para(uint32_t id) const
{
    for (const SimGigePara& p : paras)
        if (p.id == id) return &p;
    return nullptr;
}

int simGigePresetCount() { return 3; }

// Preset 2 with index 5 gets serial "ZG2SN1005" and a MAC ending in 2, 5. The MAC keeps just the
// low byte of index, so index 256 would repeat the MAC of index 0.
SimGigeModel simGigePreset(int preset, int index)
{
    SimGigeModel m;
    m.mac[4] = uint8_t(preset);
    m.mac[5] = uint8_t(index);
    m.sn = "ZG" + std::to_string(preset) + "SN" + std::to_string(1000 + index);
    m.paras = {{11, 10, 5000000, 10000}, {12, 100, 5000, 100}, {15, 0, 3, 1}, {60, 0, 1, 0}, {73, 0, 0, 0},
               {8276, 0, 1, 0},          {92, 0, 1, 0}};
    m.trailer = {{0, 8}, {1, 16}};
    m.extrabytes = 64;
    m.tsclock = 1.0;
    m.u16list = {185, 2, 2, 2, 2};
    switch (preset) {
    case 2:
        m.model = "ZGE-780M";
        m.oem = "Zedra-GE780-Mono";
        m.flags = bit(0) | bit(3) | bit(4) | bit(45) | bit(31) | bit(15) | bit(10) | bit(19) | bit(20) | bit(22);
        m.bayer = 4;
        m.ioctrol = 2;
        m.headerKind = 1;
        m.resolutions = {{1024, 768, 40, 1, 1, 12, 24, 0, 0, {}, {}}};
        m.pixelFormats = {0, 4};
        m.flashZones = {65536, 131072, 65536};
        m.eepromSize = 8192;
        m.extrabytes = 128;
        // Assigning replaces the common trailer list, while the push_back calls below add to the
        // common parameters.
        m.trailer = {{0, 8}, {1, 16}, {13, 128}};
        m.paras.push_back({18, 0, 255, 12});
        m.paras.push_back({8300, 0, 1, 0});
        m.paras.push_back({4131, -400, 1000, 0});
        m.paras.push_back({8286, 0, 5, 0});
        break;
    case 3:
        m.model = "ZGE-30C";
        m.flags = bit(0) | bit(3) | bit(45) | bit(31) | bit(13);
        m.resolutions = {{640, 480, 60, 1, 1, 5, 10, 0, 0, {}, {}}};
        m.pixelFormats = {0, 2};
        break;
    // Preset 1 and any number without a case of its own get this model, though the serial and MAC
    // still carry the number asked for.
    default:
        m.model = "ZGE-200C";
        m.oem = "Zedra-GE200-Colour";
        m.flags = bit(0) | bit(3) | bit(45) | bit(31) | bit(13) | bit(10);
        m.resolutions = {{1920, 1080, 30, 1, 1, 10, 20, 0, 0, {}, {}}, {960, 540, 60, 2, 1, 10, 20, 0, 0, {}, {}}};
        m.pixelFormats = {0, 2};
        m.paras.push_back({4131, -400, 1000, 0});
        break;
    }
    return m;
}

std::vector<uint8_t> encodeDescription(const SimGigeModel& m)
{
    Writer w;
    w.u8(m.revision);
    w.text(m.sid);
    w.text(m.sn);
    w.text(m.name);
    w.text(m.pdate, 8);
    w.bytes(m.mac, 6);
    w.u8(m.ipMode);
    w.out.insert(w.out.end(), 16, 0);
    // Four address bytes followed by twelve zeros. The buffer is reused for the gateway, which
    // overwrites the same four bytes, so nothing of the mask remains. The bytes go out in memory
    // order, not through u32.
    uint8_t field[16] = {};
    std::memcpy(field, &m.mask, 4);
    w.bytes(field, 16);
    std::memcpy(field, &m.gateway, 4);
    w.bytes(field, 16);
    w.u64(m.flags);
    w.u32(m.flags2);
    w.f32(m.xpixsz);
    w.f32(m.ypixsz);
    w.u8(m.ioctrol);
    w.u8(m.bayer);
    w.u8(m.headerKind);
    w.u8(m.defres);
    w.u8(m.deffmt);
    for (uint16_t v : m.limits) w.u16(v);
    for (double v : m.matrix) w.f64(v);
    w.u16(m.commandPort);
    w.u16(m.streamPort);
    w.list(m.flashZones.size(), [&](Writer& x) {
        for (uint32_t z : m.flashZones) x.u32(z);
    });
    w.u32(m.eraseBlock);
    w.u32(m.eepromSize);
    w.text(m.model);
    w.text(m.oem);
    w.text(m.fwver, 16);
    w.text(m.hwver, 16);
    w.text(m.fpgaver, 16);
    for (uint16_t v : m.roifactor) w.u16(v);
    for (uint16_t v : m.roimin) w.u16(v);
    w.list(m.ispoffset.size(), [&](Writer& x) {
        for (uint16_t v : m.ispoffset) x.u16(v);
    });
    w.u32(m.vminmargin);
    w.u32(m.sensorclock);
    w.u32(m.vminmax);
    w.bytes(m.timing, 12);
    w.u32(m.extrabytes);
    w.u32(m.aux);
    w.f64(m.tsclock);
    w.list(m.trailer.size(), [&](Writer& x) {
        for (const auto& t : m.trailer) {
            x.u16(t.kind);
            x.u16(uint16_t(t.offset));
        }
    });
    w.list(m.resolutions.size(), [&](Writer& x) {
        for (const SimGigeResolution& r : m.resolutions) {
            x.u32(r.width);
            x.u32(r.height);
            x.u32(r.value1);
            x.u32(r.value2);
            x.u32(r.value3);
            x.u32(r.lineTime8);
            x.u32(r.lineTimeHigh);
            x.u32(r.lines);
            x.u32(r.pixels);
            // This nested list makes entries vary in length. With no divisors or excluded formats,
            // an entry takes 36 bytes of numbers plus 3 for each empty list: 42 from revision 2
            // on, 39 before.
            x.list(r.divisors.size(), [&](Writer& y) {
                for (uint32_t d : r.divisors) y.u32(d);
            });
            if (m.revision >= 2)
                x.list(r.excludedFormats.size(), [&](Writer& y) {
                    for (uint8_t f : r.excludedFormats) y.u8(f);
                });
        }
    });
    w.list(m.paras.size(), [&](Writer& x) {
        for (const SimGigePara& p : m.paras) {
            x.u32(p.id);
            // Negative limits go out in two's complement: -400 becomes 0xFFFFFE70.
            x.u32(uint32_t(p.min));
            x.u32(uint32_t(p.max));
            x.u32(uint32_t(p.def));
        }
    });
    // Earlier revisions leave these parts out altogether, with no empty list in their place. A
    // reader must therefore use the revision from the first byte to know what follows.
    if (m.revision >= 2) {
        w.list(m.u16list.size(), [&](Writer& x) {
            for (uint16_t v : m.u16list) x.u16(v);
        });
        w.text(m.sixth, 16);
    }
    if (m.revision >= 3)
        w.list(m.pixelFormats.size(), [&](Writer& x) {
            for (uint8_t f : m.pixelFormats) x.u8(f);
        });
    if (m.revision >= 4)
        w.list(m.bytelist.size(), [&](Writer& x) {
            for (uint8_t b : m.bytelist) x.u8(b);
        });
    // These two bytes close the description at every revision, right after the last part that was
    // written.
    w.u8('X');
    w.u8('W');
    return w.out;
}

} // namespace zedra::sim
