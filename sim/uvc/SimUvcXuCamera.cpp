// The extension unit of the simulated vendor cameras, and the nine sensor
// families behind it: their exposure layouts, gain codes and flip bits, as
// each sensor reads them (line times and gain laws are the sensors').
#include "sim/uvc/SimUvcXuCamera.h"
#include "app/camera/directshow/UvcVendorProtocol.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zedra::sim {

using namespace plat::uvc;
using namespace uvcvendor;

namespace {

// Models vendor cameras whose sensor is reached through byte-array controls and an
// address-then-value register window. ksProperty takes the lock and routes a request to
// controlRequest or registerRequest, which copy raw little-endian bytes in or out. pictureLocked
// decodes those bytes by family into exposure, gain, balance and flips, and adjustLocked encodes
// automatic results into the same bytes. Encoder and decoder must agree for each family, and the
// sizes set in the constructor fix the layout the host sees.
struct FamilyId {
    uint16_t vendorId, productId;
};

// Row 0 is filler, so a family number from 1 to 9 indexes the table directly.
constexpr FamilyId kIds[10] = {{0, 0},          {0x0a47, 0x510a}, {0xaa47, 0x510b}, {0x0a47, 0x310a}, {0xaa47, 0x210a},
                               {0xaa47, 0x210c}, {0xaa47, 0x830a}, {0xaa47, 0x921b}, {0xaa47, 0x12aa}, {0xaa47, 0x1301}};

VideoFormat format(uint32_t fourcc, int w, int h, int fps)
{
    VideoFormat f;
    f.fourcc = fourcc;
    f.width = w;
    f.height = h;
    f.bitCount = fourcc == kFourccYuy2 ? 16 : 24;
    // YUY2 takes two bytes a pixel, so 640 by 360 is 460800 bytes; Motion JPEG is given the size
    // of an uncompressed 24-bit picture.
    f.imageSize = fourcc == kFourccYuy2 ? uint32_t(w * h * 2) : rgb24Stride(w) * uint32_t(h);
    // Counted in units of 100 nanoseconds: 30 frames a second gives 333333, truncated.
    f.frameInterval = 10000000 / fps;
    return f;
}

SimUvcCamera::Options optionsFor(int family, uint16_t pid)
{
    SimUvcCamera::Options o;
    // The family indexes the table unchecked, so the constructor clamps it before calling.
    o.vendorId = kIds[family].vendorId;
    o.productId = pid ? pid : kIds[family].productId;
    o.name = "Zedra XU Camera " + std::to_string(family);
    o.formats = {format(kFourccMjpg, 1280, 720, 30), format(kFourccMjpg, 2560, 1440, 10),
                 format(kFourccYuy2, 640, 360, 30)};
    return o;
}

int normFamily(int family) { return family == 9 ? 5 : family; } // row 9 is row 5's sensor under another id

// Microseconds a line lasts, per family.
double lineUs(int family)
{
    // Families 1 and 3 fall to the zero default because their exposure comes from two registers;
    // both exposure functions return before using a line time for them.
    switch (normFamily(family)) {
    case 2: return 550.0 / 66;
    case 4: return 2200 / 96.098;
    case 5: return 0.5 * 2200 / 74.25;
    case 6: return 264.0 / 36;
    case 7: return 1478.0 / 36;
    case 8: return 13500.0 / 840;
    default: return 0;
    }
}

} // namespace

SimUvcXuCamera::SimUvcXuCamera(int family, uint16_t productId)
    : SimUvcCamera(optionsFor(std::clamp(family, 1, 9), productId)), family_(std::clamp(family, 1, 9))
{
    // Packs 16-bit words low byte first, the order i16 and setI16 expect.
    auto bytes16 = [](std::initializer_list<int> v) {
        std::vector<uint8_t> b;
        for (int x : v) {
            b.push_back(uint8_t(x & 0xFF));
            b.push_back(uint8_t((x >> 8) & 0xFF));
        }
        return b;
    };
    // The vector lengths given here are the sizes the host must supply, since controlRequest does
    // not resize a control.
    controls_[kXuAutoExposure] = {1};
    controls_[kXuAeTarget] = bytes16({48});
    // Left, top, width and height in full-resolution pixels, so the whole sensor is metered at
    // first.
    controls_[kXuAeWindow] = bytes16({0, 0, fullWidth(), fullHeight()});
    controls_[kXuAutoWhiteBalance] = {0};
    controls_[kXuWbGains] = bytes16({128, 64, 128}); // balanced at the default lamp
    switch (normFamily(family_)) {
    // No kXuExposure entry for these two, which is how exposureBytes comes to return 0 for them.
    // Their start values give 638 * 3000 / 191.325, about 10 ms, and the other families start
    // close to that too.
    case 1:
    case 3:
        regs16_ = {{0x3012, 638}, {0x300C, 6000}, {0x305E, 0x2000}, {0x301D, 0x0000}};
        regs8_ = {{0x2106, 0}};
        break;
    case 2:
        controls_[kXuExposure] = {0xE4, 0x0C, 0x00, 0x94, 0x11, 0x00}; // (3300, 4500): 10 ms
        regs16_ = {{0x30E8, 0}, {0x30E9, 0}, {0x304F, 0}, {0x304E, 0}, {0x3081, 2}, {0x3083, 2}};
        break;
    case 4:
        controls_[kXuExposure] = {0xB0, 0x02, 0x00, 0x65, 0x04, 0x00}; // (688, 1125)
        regs16_ = {{0x3014, 0}, {0x3007, 0}};
        break;
    case 5:
        // 0x2A << 4 is 672, plus the high half of 0x30, which is 3. At 14.8 microseconds a line
        // that is 10 ms.
        controls_[kXuExposure] = {0x00, 0x2A, 0x30}; // 675 lines
        // 3 and 32 are the codes for a gain of 1 in gainLocked.
        regs16_ = {{0x3E08, 3}, {0x3E09, 32}, {0x3221, 0}};
        break;
    case 6:
        controls_[kXuExposure] = {0x73, 0x0C, 0xC6, 0x11, 0x00}; // (3187, 4550)
        regs16_ = {{0x300A, 0}, {0x300B, 0}, {0x301A, 0}};
        break;
    case 7:
        controls_[kXuExposure] = bytes16({802, 243});
        regs16_ = {{0x350B, 0x10}, {0x3820, 0}};
        break;
    case 8:
        controls_[kXuExposure] = bytes16({3100, 622});
        regs16_ = {{0x0204, 0}, {0x0205, 0}, {0x0101, 0}};
        regs8_ = {{0x2106, 0}};
        break;
    }
}

std::vector<Guid> SimUvcXuCamera::topology() const
{
    // Two device-specific nodes stand beside the usual ones; ksProperty likewise answers for two
    // nodes, one for controls and one for sensor registers.
    return {kNodeCameraTerminal, kNodeVideoProcessing, kNodeDevSpecific, kNodeDevSpecific, kNodeVideoStreaming};
}

size_t SimUvcXuCamera::exposureBytes() const
{
    auto it = controls_.find(kXuExposure);
    return it == controls_.end() ? 0 : it->second.size();
}

int16_t SimUvcXuCamera::i16(uint32_t id, size_t index) const
{
    // The index counts 16-bit words, so word 1 is bytes 2 and 3. The result is signed, and an
    // unknown control id throws.
    const std::vector<uint8_t>& b = controls_.at(id);
    return int16_t(uint16_t(b[2 * index] | b[2 * index + 1] << 8));
}

void SimUvcXuCamera::setI16(uint32_t id, size_t index, int16_t v)
{
    // The control must already exist and be long enough; nothing is added here.
    std::vector<uint8_t>& b = controls_.at(id);
    b[2 * index] = uint8_t(uint16_t(v) & 0xFF);
    b[2 * index + 1] = uint8_t(uint16_t(v) >> 8);
}

HResult SimUvcXuCamera::ksProperty(const KsNodeProperty& request, uint8_t* data, uint32_t length, uint32_t& returned)
{
    // Held for the whole request, so the helpers below use the maps without locking.
    std::lock_guard lock(mutex_);
    returned = 0;
    // A request needs the topology flag plus get or set; if both are given, the helpers treat it
    // as a get.
    if (!(request.flags & kKsTopology) || !(request.flags & (kKsGet | kKsSet)))
        return kInvalidArg;
    if (request.set == kXuControlSet && request.node == kControlNode)
        return controlRequest(request, data, length, returned);
    if (request.set == kXuRegisterSet && request.node == kRegisterNode)
        return registerRequest(request, data, length, returned);
    return kPropNotFound;
}

HResult SimUvcXuCamera::controlRequest(const KsNodeProperty& request, uint8_t* data, uint32_t length, uint32_t& returned)
{
    auto it = controls_.find(request.id);
    if (it == controls_.end())
        return kPropNotFound;
    std::vector<uint8_t>& value = it->second;
    if (request.flags & kKsGet) {
        // Set before the length check, so a caller with too small a buffer still learns the size
        // it needs.
        returned = uint32_t(value.size());
        if (length < value.size())
            return kInvalidArg; // the buffer is too small for the control
        std::memcpy(data, value.data(), value.size());
        return kOk;
    }
    if (length < value.size())
        return kInvalidArg;
    // Copies exactly the control's own size. Extra bytes from the host are ignored, which keeps
    // the layout the decoders index into.
    std::memcpy(value.data(), data, value.size());
    return kOk;
}

HResult SimUvcXuCamera::registerRequest(const KsNodeProperty& request, uint8_t* data, uint32_t length,
                                        uint32_t& returned)
{
    const bool get = request.flags & kKsGet;
    switch (request.id) {
    case kXuReg16Address:
    case kXuReg8Address:
        // Addresses can be written but not read back. An address with no register is accepted here
        // and fails when its value is requested.
        if (get || length < 2)
            return kInvalidArg;
        (request.id == kXuReg16Address ? address16_ : address8_) = uint16_t(data[0] | data[1] << 8);
        return kOk;
    case kXuReg16Value: {
        // Uses the address left by an earlier request, so the host has to send the address first.
        // It stays in force for repeated reads and writes.
        auto it = regs16_.find(address16_);
        if (it == regs16_.end())
            return kPropNotFound; // no such sensor register
        if (get) {
            if (length < 2)
                return kInvalidArg;
            data[0] = uint8_t(it->second & 0xFF);
            data[1] = uint8_t(it->second >> 8);
            returned = 2;
            return kOk;
        }
        if (length < 2)
            return kInvalidArg;
        it->second = uint16_t(data[0] | data[1] << 8);
        return kOk;
    }
    case kXuReg8Value: {
        // Same two-step scheme with a separate address and one-byte values.
        auto it = regs8_.find(address8_);
        if (it == regs8_.end())
            return kPropNotFound;
        if (length < 1)
            return kInvalidArg;
        if (get) {
            data[0] = it->second;
            returned = 1;
        } else {
            it->second = data[0];
        }
        return kOk;
    }
    default:
        return kPropNotFound;
    }
}

double SimUvcXuCamera::exposureUsLocked() const
{
    const int f = normFamily(family_);
    if (f == 1 || f == 3)
        return regs16_.at(0x3012) * (regs16_.at(0x300C) / 2.0) / 191.325;
    const std::vector<uint8_t>& b = controls_.at(kXuExposure);
    switch (f) {
    case 2:
    case 4: {
        // The top bits of start and end sit in a third byte: four bits for family 2, two for
        // family 4.
        const int mask = f == 2 ? 0xF : 0x3;
        const int start = b[0] | b[1] << 8 | (b[2] & mask) << 16;
        const int end = b[3] | b[4] << 8 | (b[5] & mask) << 16;
        // Family 2 starts with 4500 - 3300 = 1200 lines of 8.33 microseconds, 10 ms. Family 4
        // loses one line: 1125 - 688 - 1 = 436. An end before the start counts as zero.
        return std::max(0, end - start - (f == 4 ? 1 : 0)) * lineUs(f);
    }
    // The low four bits of the last byte are dropped, leaving a 16-bit line count.
    case 5: return ((b[0] & 0xF) << 12 | b[1] << 4 | b[2] >> 4) * lineUs(f);
    case 6: {
        // Five bytes here: start has 16 bits and no high byte, while end has 20.
        const int start = b[0] | b[1] << 8;
        const int end = b[2] | b[3] << 8 | (b[4] & 0xF) << 16;
        return std::max(0, end - start) * lineUs(f);
    }
    // Families 7 and 8 keep the line count in the second word; a negative one counts as zero.
    default: return std::max<int>(0, i16(kXuExposure, 1)) * lineUs(f);
    }
}

// Automatic exposure writes the sensor's own timing, as the host would.
void SimUvcXuCamera::setExposureUsLocked(double us)
{
    const int f = normFamily(family_);
    if (f == 1 || f == 3) {
        // Solves the formula in exposureUsLocked for 0x3012 and leaves 0x300C alone: 10000
        // microseconds with 6000 gives 637.75, stored as 638.
        regs16_[0x3012] = uint16_t(std::clamp(std::lround(us * 191.325 / (regs16_[0x300C] / 2.0)), 1L, 65535L));
        return;
    }
    // At least one line, so a very short request does not become zero exposure.
    const long lines = std::max(1L, std::lround(us / lineUs(f)));
    std::vector<uint8_t>& b = controls_[kXuExposure];
    auto pair20 = [&b](long start, long end) {
        b = {uint8_t(start), uint8_t(start >> 8), uint8_t((start >> 16) & 0xF),
             uint8_t(end), uint8_t(end >> 8), uint8_t((end >> 16) & 0xF)};
    };
    switch (f) {
    // Short exposures keep the end at 4500 and move the start; longer ones pin the start at 9 and
    // push the end out. The forms meet without a jump: 4490 lines give 10 to 4500, 4491 give 9 to
    // 4500.
    case 2: lines > 4490 ? pair20(9, std::min(lines + 9, 0xFFFFFL)) : pair20(4500 - lines, 4500); break;
    case 4: lines > 1117 ? pair20(8, std::min(lines + 8, 0x3FFFFL)) : pair20(1124 - lines, 1125); break;
    case 5: {
        const long l = std::min(lines, 0xFFFFL);
        // The inverse of the decoder's shifts: 675 lines become 0x00, 0x2A, 0x30.
        b = {uint8_t((l >> 12) & 0xF), uint8_t((l >> 4) & 0xFF), uint8_t((l << 4) & 0xFF)};
        break;
    }
    case 6: {
        // Same scheme as family 2, with the end at 4550 and the start no lower than 12, so start
        // fits its two bytes.
        const long end = lines > 4537 ? std::min(lines + 12, 0xFFFFFL) : 4550, start = lines > 4537 ? 12 : 4550 - lines;
        b = {uint8_t(start), uint8_t(start >> 8), uint8_t(end), uint8_t(end >> 8), uint8_t((end >> 16) & 0xF)};
        break;
    }
    default: {
        // The cap keeps both words, including the one 4 higher, positive as signed 16-bit values.
        const long l = std::min(lines, 32000L);
        setI16(kXuExposure, 0, int16_t(l + 4));
        setI16(kXuExposure, 1, int16_t(l));
        break;
    }
    }
}

double SimUvcXuCamera::gainLocked() const
{
    auto r = [this](uint16_t a) { return int(regs16_.at(a)); };
    switch (normFamily(family_)) {
    case 1:
    // Bits 4 to 6 plus one give the whole part and the low four bits are sixteenths, so 0x18 is 2
    // + 8 / 16 = 2.5.
    case 3: return ((r(0x305E) >> 4) & 7) + 1 + (r(0x305E) & 0xF) / 16.0;
    // An 11-bit code in steps of a power of ten: code 20 gives 10 to the 0.3, about 2.
    case 2: return std::pow(10.0, ((r(0x30E9) & 7) << 8 | (r(0x30E8) & 0xFF)) * 0.015);
    case 4: return std::pow(10.0, (r(0x3014) & 0xFF) * 0.015);
    case 5: {
        const int c = r(0x3E08);
        // Coarse codes 3, 7, 15 and 31 double from 1 to 8, and other codes count as 1. Coarse 7
        // with fine 48 gives 2 * 1.5 = 3.
        const double coarse = c == 3 ? 1 : c == 7 ? 2 : c == 15 ? 4 : c == 31 ? 8 : 1;
        return coarse * (1 + (r(0x3E09) - 32) / 32.0);
    }
    // Code 1024 gives 2. The mask limits the code to 2047, so the divisor cannot reach zero.
    case 6: return 2048.0 / (2048 - ((r(0x300B) & 7) << 8 | (r(0x300A) & 0xFF)));
    case 7: return r(0x350B) / 16.0;
    // The same law with ten bits: code 512 gives 2 and the largest, 1023, leaves a divisor of 1.
    default: return 1024.0 / (1024 - ((r(0x0204) & 3) << 8 | (r(0x0205) & 0xFF)));
    }
}

bool SimUvcXuCamera::flipLocked(bool v) const
{
    // Tests one bit of a register that the constructor must have created for this family, as at
    // throws otherwise.
    auto bit = [this](uint16_t a, int b) { return (regs16_.at(a) >> b) & 1; };
    switch (normFamily(family_)) {
    case 1:
    case 3: return bit(0x301D, v ? 9 : 8);
    case 2: return bit(v ? 0x304F : 0x304E, 0);
    case 4: return bit(0x3007, v ? 0 : 1);
    case 5: return bit(0x3221, v ? 6 : 2);
    // Family 6 has a vertical flip bit alone, so the horizontal flip reads false.
    case 6: return v && bit(0x301A, 0);
    case 7: return bit(0x3820, v ? 2 : 3);
    default: return bit(0x0101, v ? 1 : 0);
    }
}

IspPicture SimUvcXuCamera::pictureLocked() const
{
    IspPicture p = SimUvcCamera::pictureLocked(); // tone, colour and the lamp's balance from the standard unit
    p.exposureUs = exposureUsLocked();
    p.gain = gainLocked();
    const auto neutral = balanceFor(5000);
    // Replaces the balance from the base class. Red and blue are neutral at 128 but green at 64,
    // so the divisors differ.
    p.wb = {neutral[0] * i16(kXuWbGains, 0) / 128.0, neutral[1] * i16(kXuWbGains, 1) / 64.0,
            neutral[2] * i16(kXuWbGains, 2) / 128.0};
    p.vflip = flipLocked(true);
    p.hflip = flipLocked(false);
    return p;
}

void SimUvcXuCamera::adjustLocked(const std::vector<uint8_t>& rgb, int w, int h)
{
    // At least 1, because both are divisors in the window scaling below.
    const int fw = std::max(fullWidth(), 1), fh = std::max(fullHeight(), 1);
    if (controls_[kXuAutoExposure][0]) {
        // The window is in full-resolution pixels; the frame may be smaller.
        const Rect window{i16(kXuAeWindow, 0) * w / fw, i16(kXuAeWindow, 1) * h / fh,
                          (i16(kXuAeWindow, 0) + i16(kXuAeWindow, 2)) * w / fw,
                          (i16(kXuAeWindow, 1) + i16(kXuAeWindow, 3)) * h / fh};
        // Measures the scaled window alone. With a full width of 2560 and a 1280-pixel frame, a
        // window at 640 that is 1280 wide covers columns 320 to 960.
        const auto m = channelMeans(rgb, w, h, window);
        const double level = 0.299 * m[0] + 0.587 * m[1] + 0.114 * m[2];
        // The target is on the control's own scale, where 48 stands for level 118. The result is
        // held between 100 microseconds and 2 seconds before it is encoded.
        setExposureUsLocked(std::clamp(nextAutoExposure(exposureUsLocked(), level, i16(kXuAeTarget, 0) * 118.0 / 48),
                                       100.0, 2000000.0));
    }
    if (controls_[kXuAutoWhiteBalance][0]) {
        const IspPicture now = pictureLocked();
        // Measures the whole frame, not the exposure window.
        const auto g = greyWorld(now.wb, channelMeans(rgb, w, h));
        const auto neutral = balanceFor(5000);
        // The inverse of the scaling in pictureLocked. Green keeps its code, and 255 caps red and
        // blue just below twice neutral.
        setI16(kXuWbGains, 0, int16_t(std::clamp(std::lround(g[0] / neutral[0] * 128), 0L, 255L)));
        setI16(kXuWbGains, 2, int16_t(std::clamp(std::lround(g[2] / neutral[2] * 128), 0L, 255L)));
    }
}

int32_t SimUvcXuCamera::reg16(uint16_t address) const
{
    std::lock_guard lock(mutex_);
    auto it = regs16_.find(address);
    // Stored values are unsigned, so -1 cannot be mistaken for a register's content.
    return it == regs16_.end() ? -1 : it->second;
}

int32_t SimUvcXuCamera::reg8(uint16_t address) const
{
    std::lock_guard lock(mutex_);
    auto it = regs8_.find(address);
    return it == regs8_.end() ? -1 : it->second;
}

std::vector<uint8_t> SimUvcXuCamera::xuControl(uint32_t id) const
{
    std::lock_guard lock(mutex_);
    auto it = controls_.find(id);
    // Returns a copy taken under the lock; an unknown id gives an empty vector.
    return it == controls_.end() ? std::vector<uint8_t>{} : it->second;
}

double SimUvcXuCamera::exposureUs() const
{
    std::lock_guard lock(mutex_);
    return exposureUsLocked();
}

double SimUvcXuCamera::sensorGain() const
{
    std::lock_guard lock(mutex_);
    return gainLocked();
}

} // namespace zedra::sim
