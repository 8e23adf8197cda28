// The simulated GenTL camera: registers, description and frames.
#include "sim/gentl/SimGentlCamera.h"
#include "sim/gentl/SimGentlControl.h"
#include "sim/scene/Scene.h"
#include "sim/scene/SensorRender.h"
#include <cstdio>
#include <cstring>
#include <fstream>

namespace zedra::sim::gentl {

namespace {

// Returns the colour code, which is also the offset added to the Bayer format bases, or -1 for
// anything else. parseCameraWords() uses the -1 to reject unknown colours, and "mono" has to be
// told apart before the result is used as an offset.
int cfaOf(const std::string& colour) {
    if (colour == "GB") return 3; // the scene's codes name the top-left cell: 3 is G B / R G
    if (colour == "RG") return 1;
    if (colour == "BG") return 2;
    if (colour == "GR") return 0;
    return -1;
}

// Upper-case digits with no prefix, so 1000 gives "3E8". The XML helpers add their own 0x, while
// the local URLs take the bare digits.
std::string hex(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%llX", static_cast<unsigned long long>(v));
    return b;
}

// Escapes only the space and the percent sign, the latter so that a literal percent is not taken
// for an escape: "a b%c" becomes "a%20b%25c".
std::string percentEscaped(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '%') {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", unsigned(static_cast<unsigned char>(c)));
            out += b;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// One register node and the feature that points at it.
std::string reg(const std::string& name, uint64_t address, uint32_t length, bool sign = false) {
    // The node is called name plus "Reg", and the feature's pValue must use the same name to find
    // it. It is declared little endian, whereas setReg() and reg() copy the value in host order,
    // so the two agree on a little-endian host.
    return "  <IntReg Name=\"" + name + "Reg\"><Address>0x" + hex(address) + "</Address><Length>" +
           std::to_string(length) + "</Length><AccessMode>RW</AccessMode><pPort>Device</pPort><Sign>" +
           (sign ? "Signed" : "Unsigned") + "</Sign><Endianess>LittleEndian</Endianess></IntReg>\n";
}

// The limits are only declared here for the host's node map to apply. SimGentlCamera::write()
// stores what it is given without looking at them.
std::string integer(const std::string& name, uint64_t address, int64_t min, int64_t max, int64_t inc = 1,
                    bool sign = false) {
    return "  <Integer Name=\"" + name + "\"><pValue>" + name + "Reg</pValue><Min>" + std::to_string(min) +
           "</Min><Max>" + std::to_string(max) + "</Max><Inc>" + std::to_string(inc) + "</Inc></Integer>\n" +
           reg(name, address, 4, sign);
}

std::string text(const std::string& name, uint64_t address) {
    // The declared length is the same kStringLength that setText() clears and fills, so the two
    // must stay in step.
    return "  <StringReg Name=\"" + name + "\"><Address>0x" + hex(address) + "</Address><Length>" +
           std::to_string(kStringLength) + "</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>\n";
}

std::string command(const std::string& name, uint64_t address) {
    // Executing the node writes 1 to its register. applyCommand() acts on any nonzero value at the
    // addresses it knows.
    return "  <Command Name=\"" + name + "\"><pValue>" + name + "Reg</pValue><CommandValue>1</CommandValue></Command>\n" +
           reg(name, address, 4);
}

std::string boolean(const std::string& name, uint64_t address) {
    return "  <Boolean Name=\"" + name + "\"><pValue>" + name +
           "Reg</pValue><OnValue>1</OnValue><OffValue>0</OffValue></Boolean>\n" + reg(name, address, 4);
}

std::string enumeration(const std::string& name, uint64_t address,
                        const std::vector<std::pair<std::string, uint32_t>>& entries) {
    std::string s = "  <Enumeration Name=\"" + name + "\">\n";
    for (const auto& [n, v] : entries)
        s += "    <EnumEntry Name=\"" + n + "\"><Value>" + std::to_string(v) + "</Value></EnumEntry>\n";
    s += "    <pValue>" + name + "Reg</pValue>\n  </Enumeration>\n";
    return s + reg(name, address, 4);
}

} // namespace

// Reads key=value words into the options and stops at the first bad one, which is handed back
// whole in error. Words before it have already been applied, so on false the options may be partly
// changed.
bool parseCameraWords(const std::vector<std::string>& words, CameraOptions& o, std::string& error) {
    for (const std::string& w : words) {
        const size_t eq = w.find('=');
        if (eq == std::string::npos) {
            error = w;
            return false;
        }
        // Split at the first '=', so a value may itself contain more of them.
        const std::string k = w.substr(0, eq), v = w.substr(eq + 1);
        auto number = [&](uint32_t& out) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(v.c_str(), &end, 10);
            // The whole value must be a number: "12x" stops at the x and is refused. An empty
            // value needs its own test, because strtoul would stop at the terminator and look like
            // a good zero.
            if (v.empty() || *end) return false;
            out = uint32_t(n);
            return true;
        };
        bool ok = true;
        // The value is stored before its range is checked. The minimum of 16 is also the smallest
        // Width in the XML, and it keeps the offset limit in buildXml() from wrapping.
        if (k == "width") ok = number(o.width) && o.width >= 16;
        else if (k == "height") ok = number(o.height) && o.height >= 16;
        else if (k == "colour") ok = (o.colour = v) == "mono" || cfaOf(v) >= 0;
        else if (k == "url") o.url = v;
        else if (k == "model") o.model = v;
        else if (k == "cls") o.cls = v;
        else if (k == "serial") o.serial = v;
        else if (k == "packed") o.packed = v == "1";
        else if (k == "failannounce") ok = number(o.failAnnounce);
        else if (k == "failevent") ok = number(o.failEvent);
        else if (k == "pace") ok = number(o.paceMs);
        else if (k == "grabber") o.grabber = v == "1";
        else ok = false;
        if (!ok) {
            error = w;
            return false;
        }
    }
    return true;
}

// Fills in defaults, then registers, then the XML, then the blob. Each step reads what the one
// before it produced, so the order matters.
SimGentlCamera::SimGentlCamera(CameraOptions options, std::string producerFolder)
    : o_(std::move(options)), folder_(std::move(producerFolder)), regs_(kRegisterSpace) {
    // The defaults build on each other: the class name uses the model, so the model comes first.
    // With 1920x1080 and colour RG, the model becomes "Sim GenTL 1920x1080 RG" and the class name
    // puts "SimGentl " in front of it.
    if (o_.serial.empty()) o_.serial = "SN-" + o_.deviceId;
    if (o_.model.empty())
        o_.model = "Sim GenTL " + std::to_string(o_.width) + "x" + std::to_string(o_.height) + " " +
                   (o_.colour == "mono" ? std::string("Mono") : o_.colour);
    if (o_.cls.empty()) o_.cls = "SimGentl " + o_.model;
    setText(kRegModelName, o_.model);
    setText(kRegClsName, o_.cls);
    setText(kRegDeviceId, o_.serial);
    setText(kRegUserId, "");
    setText(kRegFpgaVersion, "010203040506");
    setText(kRegHardwareVersion, "1.0");
    setText(kRegProductionDate, "20250101");
    setReg(kRegSensorWidth, o_.width);
    setReg(kRegSensorHeight, o_.height);
    setReg(kRegWidth, o_.width);
    setReg(kRegHeight, o_.height);
    setReg(kRegExposureTime, 20000);
    // Gain is in hundredths: render() divides by 100, so this is a gain of 1.0.
    setReg(kRegGain, 100);
    const bool mono = o_.colour == "mono";
    // Mono must be split off first, since cfaOf() would give -1. For RG the code is 1 and the
    // register holds kPfBayer8 + 1, the same value buildXml() lists for BayerRG8.
    setReg(kRegPixelFormat, mono ? kPfMono8 : kPfBayer8 + uint32_t(cfaOf(o_.colour)));
    setReg(kRegBinning, 1);
    setReg(kRegSensorTemperature, 250);
    setReg(kRegMaxFrameRate, 60);
    setReg(kRegMinFrameRate, 1);
    setReg(kRegFrameRate, 30);
    setReg(kRegFan, 1);
    // Needs the final class name, since "-" leaves the ClsName node out, so it runs after the
    // defaults are settled.
    xml_ = buildXml();
    if (o_.grabber) {
        // A grabber that must agree with the camera on size and format.
        grabberRegs_.assign(kGrabberSpace, 0);
        grabberXml_ = "<?xml version=\"1.0\"?>\n<RegisterDescription ModelName=\"SimGrabber\" VendorName=\"Zedra\">\n" +
                      integer("Width", kGrabberWidth, 16, o_.width, 2) + integer("Height", kGrabberHeight, 16, o_.height, 2) +
                      enumeration("PixelFormat", kGrabberPixelFormat,
                                  {{"Mono8", kPfMono8}, {"Mono12", kPfMono12}, {"BayerRG8", kPfBayer8 + 1},
                                   {"BayerRG12", kPfBayer12 + 1}, {"BayerGB8", kPfBayer8}, {"BayerGB12", kPfBayer12}}) +
                      "</RegisterDescription>\n";
    }
    const bool zipped = o_.url == "localzip" || o_.url == "filezip";
    const std::string name = zipped ? "camera.zip" : "camera.xml";
    // The blob is what read() serves at kXmlAddress and what the file forms write to disk; url()
    // also reports its size, so it must be final before url() is used.
    blob_ = zipped ? storedZip("camera.xml", xml_) : xml_;
    if (o_.url == "file" || o_.url == "filezip") {
        // The file name has to match the one url() builds: folder, device id, a space, then
        // camera.xml or camera.zip. The space appears as %20 in the URL but not on disk.
        std::ofstream f(folder_ + "/" + o_.deviceId + " " + name, std::ios::binary | std::ios::trunc);
        f.write(blob_.data(), std::streamsize(blob_.size()));
    }
}

// The local forms give name, address and length in hex, pointing at the blob in the camera's own
// address space: a blob of 4096 bytes ends in ";1000". A setting that is not one of the known
// words is returned unchanged as the URL.
std::string SimGentlCamera::url() const {
    if (o_.url == "local") return "local:camera.xml;" + hex(kXmlAddress) + ";" + hex(blob_.size());
    if (o_.url == "localzip")
        return "local:camera.zip;" + hex(kXmlAddress) + ";" + hex(blob_.size()) + "?SchemaVersion=1.1.0";
    if (o_.url == "file") return "file://" + percentEscaped(folder_ + "/" + o_.deviceId + " camera.xml");
    if (o_.url == "filezip") return "file://" + percentEscaped(folder_ + "/" + o_.deviceId + " camera.zip");
    if (o_.url == "none") return "";
    return o_.url;
}

std::string SimGentlCamera::grabberUrl() const {
    return o_.grabber ? "local:grabber.xml;" + hex(kGrabberXmlAddress) + ";" + hex(grabberXml_.size()) : "";
}

bool SimGentlCamera::grabberRead(uint64_t address, void* out, size_t length) {
    if (address >= kGrabberXmlAddress) {
        const uint64_t at = address - kGrabberXmlAddress;
        // The start is checked first, so the subtraction cannot wrap, and no sum is formed that
        // could overflow. With 100 bytes of XML, 20 bytes at offset 90 are refused because only 10
        // remain.
        if (at > grabberXml_.size() || length > grabberXml_.size() - at) return false;
        std::memcpy(out, grabberXml_.data() + at, length);
        return true;
    }
    std::lock_guard lock(mutex_);
    if (address > grabberRegs_.size() || length > grabberRegs_.size() - address) return false;
    std::memcpy(out, grabberRegs_.data() + address, length);
    return true;
}

// Covers the grabber's registers only; its XML cannot be written. Writes here are just stored and
// set off no command.
bool SimGentlCamera::grabberWrite(uint64_t address, const void* data, size_t length) {
    std::lock_guard lock(mutex_);
    if (address > grabberRegs_.size() || length > grabberRegs_.size() - address) return false;
    std::memcpy(grabberRegs_.data() + address, data, length);
    return true;
}

std::string SimGentlCamera::buildXml() const {
    const uint32_t w = o_.width, h = o_.height;
    // The entry values must be the codes that isPacked() and depthOf() recognise, because a host
    // selecting an entry writes that value into kRegPixelFormat and render() reads it back.
    std::vector<std::pair<std::string, uint32_t>> formats;
    if (o_.colour == "mono") {
        formats = {{"Mono8", kPfMono8}, {"Mono12", kPfMono12}};
        if (o_.packed) formats.push_back({"Mono12Packed", kPfMono12Packed});
    } else {
        const uint32_t c = uint32_t(cfaOf(o_.colour));
        formats = {{"Bayer" + o_.colour + "8", kPfBayer8 + c}, {"Bayer" + o_.colour + "12", kPfBayer12 + c}};
        if (o_.packed) formats.push_back({"Bayer" + o_.colour + "12Packed", kPfBayer12Packed + c});
    }
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<RegisterDescription ModelName=\"SimGentl\" VendorName=\"Zedra\" StandardNameSpace=\"None\" "
                    "SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\" "
                    "MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\" ToolTip=\"simulated camera\" "
                    "ProductGuid=\"00000000-0000-0000-0000-000000000001\" "
                    "VersionGuid=\"00000000-0000-0000-0000-000000000002\" "
                    "xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n"
                    "  <Category Name=\"Root\"><pFeature>DeviceControl</pFeature></Category>\n";
    x += text("DeviceModelName", kRegModelName);
    // A class name of "-" makes a camera without the ClsName feature. Its register is still
    // filled, but nothing in the XML points to it.
    if (o_.cls != "-") x += text("ClsName", kRegClsName);
    x += text("DeviceID", kRegDeviceId);
    x += text("DeviceUserID", kRegUserId);
    x += text("FPGAVersion", kRegFpgaVersion);
    x += text("HardwareVersion", kRegHardwareVersion);
    x += text("ProductionDate", kRegProductionDate);
    x += "  <Float Name=\"PhysicalPixelWidth\"><Value>2.9</Value></Float>\n";
    // Equal minimum and maximum pin the sensor size, while Width and Height below may shrink to
    // 16.
    x += integer("SensorWidth", kRegSensorWidth, w, w);
    x += integer("SensorHeight", kRegSensorHeight, h, h);
    x += integer("Width", kRegWidth, 16, w, 2);
    x += integer("Height", kRegHeight, 16, h, 2);
    // The arithmetic is unsigned, so w and h must be at least 16. The step of 2 keeps offsets
    // even, which leaves the same colour of the 2x2 Bayer tile in the top-left corner.
    x += integer("OffsetX", kRegOffsetX, 0, w - 16, 2);
    x += integer("OffsetY", kRegOffsetY, 0, h - 16, 2);
    x += integer("ExposureTime", kRegExposureTime, 10, 2000000);
    x += "  <Integer Name=\"ExposureTimeDef\"><Value>20000</Value></Integer>\n";
    x += integer("Gain", kRegGain, 100, 1600);
    x += "  <Integer Name=\"GainDef\"><Value>100</Value></Integer>\n";
    x += integer("BlackLevel", kRegBlackLevel, 0, 255);
    x += integer("SensorTemperature", kRegSensorTemperature, -400, 1000, 1, true);
    x += integer("AcquisitionFrameRate", kRegFrameRate, 1, 60);
    x += integer("MaxFrameRate", kRegMaxFrameRate, 0, 1000);
    x += integer("MinFrameRate", kRegMinFrameRate, 0, 1000);
    x += integer("BurstCounter", kRegBurstCounter, 1, 255);
    x += integer("ActualExposureTime", kRegActualExposureTime, 0, 2000000);
    x += integer("Uptime", kRegUptime, 0, 0x7FFFFFFF);
    x += integer("TECTarget", kRegTecTarget, -500, 400, 1, true);
    x += integer("Fan", kRegFan, 0, 3);
    // Has a constant value and no register, so it never reads from the device. IOLine further down
    // is made the same way.
    x += "  <Enumeration Name=\"SensorType\">\n"
         "    <EnumEntry Name=\"GlobalShutterCMOS\"><Value>0</Value></EnumEntry>\n"
         "    <EnumEntry Name=\"RollingShutterCMOS\"><Value>1</Value></EnumEntry>\n"
         "    <Value>0</Value>\n  </Enumeration>\n";
    x += enumeration("PixelFormat", kRegPixelFormat, formats);
    x += enumeration("Binning", kRegBinning, {{"1x1", 1}, {"2x2", 2}});
    x += enumeration("TriggerSource", kRegTriggerSource, {{"Software", 0}, {"Line0", 1}});
    x += "  <Enumeration Name=\"IOLine\">\n";
    for (int i = 0; i < 4; ++i)
        x += "    <EnumEntry Name=\"Line" + std::to_string(i) + "\"><Value>" + std::to_string(i) + "</Value></EnumEntry>\n";
    x += "    <Value>0</Value>\n  </Enumeration>\n";
    x += boolean("TriggerMode", kRegTriggerMode);
    x += boolean("SoftwareTriggerAlwaysEnable", kRegSoftwareTriggerAlwaysEnable);
    x += boolean("TECEnable", kRegTecEnable);
    x += command("AcquisitionStart", kRegAcquisitionStart);
    x += command("AcquisitionStop", kRegAcquisitionStop);
    x += command("SoftwareTrigger", kRegSoftwareTrigger);
    x += command("ROIEnable", kRegRoiEnable);
    x += command("DeviceReset", kRegDeviceReset);
    x += "  <Port Name=\"Device\"/>\n</RegisterDescription>\n";
    return x;
}

// Takes no lock and checks no range; the constructor uses it before the object can be shared. The
// address must leave room for four bytes.
void SimGentlCamera::setReg(uint64_t address, uint32_t value) {
    std::memcpy(&regs_[address], &value, 4);
}

void SimGentlCamera::setText(uint64_t address, const std::string& t) {
    // Clearing the whole field first removes the tail of a longer earlier text. Text of
    // kStringLength or more is cut and fills the field with no terminating null.
    std::memset(&regs_[address], 0, kStringLength);
    std::memcpy(&regs_[address], t.data(), std::min<size_t>(t.size(), kStringLength));
}

uint32_t SimGentlCamera::reg(uint64_t address) {
    std::lock_guard lock(mutex_);
    uint32_t v = 0;
    std::memcpy(&v, &regs_[address], 4);
    return v;
}

bool SimGentlCamera::read(uint64_t address, void* out, size_t length) {
    // Addresses from kXmlAddress up are served from the blob, counted from its start, and the rest
    // from the registers. The blob is built in the constructor, so reading it takes no lock.
    if (address >= kXmlAddress) {
        const uint64_t at = address - kXmlAddress;
        if (at > blob_.size() || length > blob_.size() - at) return false;
        std::memcpy(out, blob_.data() + at, length);
        return true;
    }
    if (address > kRegisterSpace || length > kRegisterSpace - address) return false;
    std::lock_guard lock(mutex_);
    std::memcpy(out, &regs_[address], length);
    return true;
}

bool SimGentlCamera::write(uint64_t address, const void* data, size_t length) {
    if (address > kRegisterSpace || length > kRegisterSpace - address) return false;
    // Takes the first four bytes at most; a shorter write leaves the upper bytes zero, so a single
    // byte of 1 still counts as a command on a little-endian host.
    uint32_t value = 0;
    {
        std::lock_guard lock(mutex_);
        std::memcpy(&regs_[address], data, length);
        std::memcpy(&value, data, std::min<size_t>(length, 4));
    }
    // Called after the block has released mutex_, because applyCommand() locks it again and would
    // otherwise deadlock.
    applyCommand(address, value);
    return true;
}

// Gives the side effects of a write. The address must match exactly, so a longer write that merely
// runs across a command register only stores bytes there. Writing zero to a command does nothing.
void SimGentlCamera::applyCommand(uint64_t address, uint32_t value) {
    std::lock_guard lock(mutex_);
    if (address == kRegAcquisitionStart && value) stopped_ = false;
    else if (address == kRegAcquisitionStop && value) stopped_ = true;
    else if (address == kRegSoftwareTrigger && value) {
        // One software trigger queues as many frames as the burst register says: 3 lets
        // takeTrigger() succeed three times. Zero counts as one, and further triggers add to those
        // still waiting.
        uint32_t burst = 0;
        std::memcpy(&burst, &regs_[kRegBurstCounter], 4);
        triggers_ += burst ? burst : 1;
    }
}

bool SimGentlCamera::acquisitionStopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool SimGentlCamera::triggerMode() { return reg(kRegTriggerMode) != 0; }

// Tests and counts down under one lock, so a queued trigger is used once even with several
// callers.
bool SimGentlCamera::takeTrigger() {
    std::lock_guard lock(mutex_);
    if (!triggers_) return false;
    --triggers_;
    return true;
}

namespace {
// The four Bayer variants have consecutive codes from the base, one for each cfaOf() result, so a
// range test covers them all.
bool isPacked(uint32_t f) { return f == kPfMono12Packed || (f >= kPfBayer12Packed && f < kPfBayer12Packed + 4); }
// Anything that is not one of the 8-bit codes counts as 12 bits, packed formats included.
uint32_t depthOf(uint32_t f) { return f == kPfMono8 || (f >= kPfBayer8 && f < kPfBayer8 + 4) ? 8 : 12; }
} // namespace

size_t SimGentlCamera::frameBytes() {
    // Widened to 64 bits before multiplying, so large sizes do not overflow 32 bits.
    const uint64_t px = uint64_t(reg(kRegWidth)) * reg(kRegHeight);
    const uint32_t format = reg(kRegPixelFormat);
    // Two 12-bit pixels share three bytes. At 1920x1080 a frame takes 3110400 bytes packed,
    // 4147200 unpacked and 2073600 in 8 bits. Multiplying before dividing matters, as 3 / 2 alone
    // would be 1 in integers.
    if (isPacked(format)) return size_t(px * 3 / 2);
    return size_t(px * (depthOf(format) > 8 ? 2 : 1));
}

// Turns the current registers into a frame description and lets the scene draw it, so changes to
// exposure, gain, offset or format show up in the next frame rendered.
void SimGentlCamera::render(uint32_t frame, uint8_t* out, size_t capacity) {
    const uint32_t format = reg(kRegPixelFormat);
    scene::SensorFrame f;
    // A host may write 0 to the register; it is treated as no binning.
    const uint32_t bin = std::max<uint32_t>(1, reg(kRegBinning));
    // Taken from the options, not from the sensor size registers, so writing those registers does
    // not alter the simulated sensor.
    f.sensorWidth = o_.width;
    f.sensorHeight = o_.height;
    f.bin = bin;
    f.x = reg(kRegOffsetX);
    f.y = reg(kRegOffsetY);
    f.width = reg(kRegWidth);
    f.height = reg(kRegHeight);
    f.cfa = cfaOf(o_.colour);
    const uint32_t bits = depthOf(format);
    f.bitDepth = uint8_t(bits);
    // Packed is tested first because packed formats are also 12 bits deep and would otherwise be
    // taken for Raw16, which carries unpacked 12-bit pixels in two bytes each.
    f.format = isPacked(format) ? scene::PixelFormat::Raw12Packed
               : bits > 8       ? scene::PixelFormat::Raw16
                                : scene::PixelFormat::Raw8;
    f.exposureUs = reg(kRegExposureTime);
    // The register's declared range of 100 to 1600 gives a gain of 1.0 to 16.0; the floating
    // divisor keeps the fraction, so 150 gives 1.5.
    f.gain = reg(kRegGain) / 100.0;
    f.frame = frame;
    if (scene::frameBytes(f) > capacity) return; // the buffer cannot hold it: sent as it is
    scene::renderFrame(*scene::Scene::shared(1), scene::View{}, f, scene::SensorModel{}, out);
}

} // namespace zedra::sim::gentl
