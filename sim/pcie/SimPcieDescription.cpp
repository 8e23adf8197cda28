// The simulated PCIe cameras: their feature registers and the GenICam
// description the board serves, written the way a camera maker lays one out
// (some features through a pValue to a register node), and the zip it ships in.
#include "sim/pcie/SimPcieModel.h"
#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace zedra::sim {

namespace {

// Base of the other builders. Range, step and value stay 0 and entries stay empty, so a caller has
// to fill whatever its kind of node needs.
SimPcieFeature reg(const std::string& name, const std::string& element, uint64_t addr, uint32_t len = 4)
{
    SimPcieFeature f;
    f.name = name;
    f.element = element;
    f.address = addr;
    f.length = len;
    return f;
}

// Equal limits stand for no range: simPcieDescription writes Min, Max and Inc only when max is
// above min, so the features given 0, 0 here show just a value.
SimPcieFeature integer(const std::string& name, uint64_t addr, int64_t min, int64_t max, int64_t value, int64_t inc = 1)
{
    SimPcieFeature f = reg(name, "IntReg", addr);
    f.min = min, f.max = max, f.value = value, f.inc = inc;
    return f;
}

// The length of 32 bytes matches the 0x20 spacing of the string addresses in buildModel: 0x20000 +
// 32 is 0x20020, where ClsName begins. The text itself does not go into the description, only
// address and length do.
SimPcieFeature text(const std::string& name, uint64_t addr, const std::string& value)
{
    SimPcieFeature f = reg(name, "StringReg", addr, 32);
    f.text = value;
    return f;
}

// value is the number the register holds, not an index into entries: DeviceTapGeometry starts at
// 0x12000000, its second entry.
SimPcieFeature enumeration(const std::string& name, uint64_t addr, std::vector<std::pair<std::string, uint32_t>> entries,
                           uint32_t value)
{
    SimPcieFeature f = reg(name, "Enumeration", addr);
    f.entries = std::move(entries);
    f.value = value;
    return f;
}

// Any preset but 1 gives the monochrome camera, so simPcieModel checks the range. The order of the
// push_back calls is the order of the nodes in the description.
SimPcieModel buildModel(int preset)
{
    const bool colour = preset == 1;
    SimPcieModel m;
    m.modelName = colour ? "ZPC-1280C" : "ZPC-640M";
    m.clsName = colour ? "ZPC-1280C" : "ZPC640M-CL";
    m.deviceId = colour ? "PC1280C00017" : "PC640M00023";
    m.sensorWidth = colour ? 1280 : 640;
    m.sensorHeight = colour ? 960 : 480;
    // Has to agree with the PixelFormat entries below: code 1 goes with the BayerRG formats, -1
    // with the Mono ones.
    m.cfa = colour ? 1 : -1;
    auto& f = m.features;
    f.push_back(text("DeviceModelName", 0x20000, m.modelName));
    f.push_back(text("ClsName", 0x20020, m.clsName));
    f.push_back(text("DeviceID", 0x20040, m.deviceId));
    f.push_back(text("DeviceUserID", 0x20060, ""));
    f.push_back(text("FPGAVersion", 0x20080, "010203040506"));
    f.push_back(text("HardwareVersion", 0x200A0, "HW2.1"));
    f.push_back(text("ProductionDate", 0x200C0, "20250529"));
    f.push_back(integer("SensorWidth", 0x20100, 0, 0, m.sensorWidth));
    f.push_back(integer("SensorHeight", 0x20104, 0, 0, m.sensorHeight));
    // Width reaches its register through a pValue, as described cameras often do.
    SimPcieFeature w = integer("Width", 0, 16, m.sensorWidth, m.sensorWidth, 4);
    // An Integer node gets a pValue made of its name and "Reg" in place of an address, so the
    // feature WidthReg must exist under exactly that name. The address 0 passed above is not
    // written out.
    w.element = "Integer";
    f.push_back(w);
    // Supplies only the register's place and length; the limits, the step and the full-width
    // starting value sit on Width.
    f.push_back(integer("WidthReg", 0x20108, 0, 0, 0));
    f.push_back(integer("Height", 0x2010C, 16, m.sensorHeight, m.sensorHeight, 2));
    // The upper limit leaves room for the smallest Width of 16: 1280 - 16 = 1264 on the colour
    // camera, 624 on the monochrome one.
    f.push_back(integer("OffsetX", 0x20110, 0, m.sensorWidth - 16, 0, 4));
    f.push_back(integer("OffsetY", 0x20114, 0, m.sensorHeight - 16, 0, 2));
    SimPcieFeature e = integer("ExposureTime", 0x20118, 100, 2000000, 20000);
    // Makes the description add a separate node, ExposureTimeDef, holding 20000.
    e.hasDefault = true, e.def = 20000;
    f.push_back(e);
    SimPcieFeature g = integer("Gain", 0x2011C, 100, 1600, 100);
    g.hasDefault = true, g.def = 100;
    f.push_back(g);
    f.push_back(integer("BlackLevel", 0x20120, 0, 255, 16));
    SimPcieFeature t = integer("SensorTemperature", 0x20124, -400, 1000, 235);
    // The one integer here whose range goes below zero; without the flag the description would
    // lack the Sign element that tells a reader to take the register as signed.
    t.isSigned = true;
    f.push_back(t);
    f.push_back(integer("AcquisitionFrameRate", 0x20128, 1, 120, 30));
    f.push_back(integer("MaxFrameRate", 0x2012C, 0, 0, 120));
    f.push_back(integer("MinFrameRate", 0x20130, 0, 0, 1));
    f.push_back(integer("BurstCounter", 0x20134, 1, 255, 1));
    f.push_back(integer("Uptime", 0x20138, 0, 0, 0));
    f.push_back(integer("TriggerDelay", 0x20140, 0, 1000000, 0));
    if (colour)
        f.push_back(enumeration("PixelFormat", 0x20200,
                                {{"BayerRG8", 0x01080009}, {"BayerRG12", 0x01100011}, {"BayerRG12Packed", 0x010C002B}},
                                0x01080009));
    else
        f.push_back(enumeration("PixelFormat", 0x20200, {{"Mono8", 0x01080001}, {"Mono10Packed", 0x010C0004}}, 0x01080001));
    f.push_back(enumeration("Binning", 0x20204, {{"1x1", 1}, {"2x2", 2}, {"4x4", 4}}, 1));
    f.push_back(enumeration("SensorType", 0x20208, {{"GlobalShutterCMOS", 0}, {"RollingShutterCMOS", 1}}, 0));
    f.push_back(enumeration("DeviceTapGeometry", 0x2020C, {{"Geometry_1X_1Y", 0x11000000}, {"Geometry_1X2_1Y", 0x12000000}},
                            0x12000000));
    f.push_back(enumeration("ClConfiguration", 0x20210, {{"Medium", 3}}, 3));
    f.push_back(enumeration("TriggerSource", 0x20214, {{"Software", 0}, {"Line0", 1}}, 0));
    // Booleans are one byte long although their addresses lie 4 apart, and the description gives
    // them no Value.
    f.push_back(reg("TriggerMode", "Boolean", 0x20300, 1));
    f.push_back(reg("SoftwareTriggerAlwaysEnable", "Boolean", 0x20304, 1));
    // The first pair is spelled out so that the list's type can be deduced; the braced ones after
    // it convert to that type. Each command keeps the default commandValue of 1.
    for (auto [name, addr] : {std::pair{"SoftwareTrigger", 0x20400}, {"ROIEnable", 0x20404}, {"DeviceReset", 0x20408},
                              {"AcquisitionStart", 0x2040C}})
        f.push_back(reg(name, "Command", uint64_t(addr)));
    // Address 0 is a filler: a Float node is written with a constant Value and neither Address nor
    // Length.
    SimPcieFeature px = reg("PhysicalPixelWidth", "Float", 0);
    px.value = 3750; // 3.75 µm
    f.push_back(px);
    return m;
}

// The value goes in unescaped, so it must not contain markup characters such as < or &.
void element(std::string& x, const char* tag, const std::string& value)
{
    x += "    <";
    x += tag;
    x += ">" + value + "</";
    x += tag;
    x += ">\n";
}

// Unpadded, as in 0x20108. The longest result is 2 + 16 digits and the terminator, 19 bytes, which
// fits the buffer.
std::string hex(uint64_t v)
{
    char b[24];
    std::snprintf(b, sizeof b, "0x%llx", (unsigned long long)v);
    return b;
}

} // namespace

// Exact, case-sensitive match; null when there is none. The pointer leads into features, so it
// lasts only while that vector is unchanged.
const SimPcieFeature* SimPcieModel::find(const std::string& name) const
{
    for (const SimPcieFeature& f : features)
        if (f.name == name) return &f;
    return nullptr;
}

const SimPcieModel* simPcieModel(int preset)
{
    // Never destroyed: a board's stream thread reads its model while the
    // process destroys its static objects.
    static const SimPcieModel* const models = new SimPcieModel[2]{buildModel(1), buildModel(2)};
    // Both models are built on the first call, and later calls return the same objects, so boards
    // of one preset share a model.
    return preset >= 1 && preset <= 2 ? &models[preset - 1] : nullptr;
}

std::string simPcieDescription(const SimPcieModel& m)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RegisterDescription ModelName=\"" + m.modelName +
                    "\" VendorName=\"ZEDRA\">\n  <Group Name=\"Root\">\n";
    for (const SimPcieFeature& f : m.features) {
        x += "  <" + f.element + " Name=\"" + f.name + "\">\n";
        if (f.element == "Integer") {
            // Width becomes a pValue of WidthReg. Float matches neither branch and so gets no
            // register at all.
            element(x, "pValue", f.name + "Reg");
        } else if (f.element != "Float") {
            element(x, "Address", hex(f.address));
            element(x, "Length", std::to_string(f.length));
            // The GenICam schema itself spells the tag this way; correcting it would hide the byte
            // order from a parser. Strings have no byte order to state.
            if (f.element != "StringReg") element(x, "Endianess", "BigEndian");
        }
        if (f.element == "IntReg" || f.element == "Integer") {
            if (f.isSigned) element(x, "Sign", "Signed");
            if (f.max > f.min) {
                element(x, "Min", std::to_string(f.min));
                element(x, "Max", std::to_string(f.max));
                element(x, "Inc", std::to_string(f.inc));
            }
            // A negative starting value is left out.
            if (f.value >= 0) element(x, "Value", std::to_string(f.value));
        } else if (f.element == "Enumeration") {
            for (const auto& [name, value] : f.entries) {
                // Written by hand because element() indents by a fixed four spaces and closes its
                // tag on the same line, while an entry nests a Value.
                x += "    <EnumEntry Name=\"" + name + "\">\n";
                x += "      <Value>" + hex(value) + "</Value>\n";
                x += "    </EnumEntry>\n";
            }
            element(x, "Value", hex(uint64_t(f.value)));
        } else if (f.element == "Command") {
            element(x, "CommandValue", std::to_string(f.commandValue));
        } else if (f.element == "Float") {
            char b[32];
            // Values are kept in thousandths: 3750 comes out as 3.750.
            std::snprintf(b, sizeof b, "%.3f", double(f.value) / 1000);
            element(x, "Value", b);
        }
        x += "  </" + f.element + ">\n";
        // Comes after the closing tag, so the default is a node of its own beside the feature,
        // with no address.
        if (f.hasDefault)
            x += "  <Integer Name=\"" + f.name + "Def\">\n    <Value>" + std::to_string(f.def) + "</Value>\n  </Integer>\n";
    }
    x += "  </Group>\n</RegisterDescription>\n";
    return x;
}

// Builds the archive in order: local header, name, packed data, central directory entry, name
// again, end record. Offsets are taken from the size of out as it grows, so the steps cannot be
// reordered.
std::vector<uint8_t> simZipOne(const std::string& name, const std::string& content)
{
    // Raw deflate of the content.
    uLongf cap = compressBound(uLong(content.size())) + 64;
    // Sized for content that does not shrink, since the single deflate call has to finish the
    // stream in this one buffer.
    std::vector<uint8_t> packed(cap);
    z_stream z{};
    // Negative window bits leave out the zlib header and trailer; zip method 8 expects bare
    // deflate data and keeps its checksum in the headers.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = uInt(content.size());
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    // From here packed.size() is the compressed size that the headers state.
    packed.resize(z.total_out);
    deflateEnd(&z);
    // Zip wants the checksum of the unpacked content, not of the deflated bytes.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));

    std::vector<uint8_t> out;
    // Zip fields are little-endian, whatever the host: 0x04034b50 goes out as 50 4b 03 04.
    auto u16 = [&](uint32_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // The 26 bytes that the local header and the central entry have in common.
    auto common = [&] {
        u16(20), u16(0), u16(8), u16(0), u16(0x5B21); // version, flags, deflate, time, date
        u32(crc), u32(uint32_t(packed.size())), u32(uint32_t(content.size()));
        u16(uint32_t(name.size())), u16(0);
    };
    u32(0x04034b50);
    common();
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), packed.begin(), packed.end());
    // Where the directory starts: with an 8-byte name and 1000 packed bytes, 30 + 8 + 1000 = 1038.
    const uint32_t central = uint32_t(out.size());
    u32(0x02014b50);
    // The central entry alone has this extra version field, ahead of the common part.
    u16(20);
    common();
    u16(0), u16(0), u16(0), u32(0), u32(0); // comment, disk, attributes, local header at 0
    out.insert(out.end(), name.begin(), name.end());
    // Must be taken before the end record is appended, or that record would count as directory.
    const uint32_t centralSize = uint32_t(out.size()) - central;
    u32(0x06054b50);
    // Two disk numbers of 0, then the entry count twice: on this disk and in total.
    u16(0), u16(0), u16(1), u16(1);
    u32(centralSize), u32(central), u16(0);
    return out;
}

} // namespace zedra::sim
