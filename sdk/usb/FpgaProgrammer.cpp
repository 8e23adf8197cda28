// The FPGA programming engine over the camera's JTAG bridge. The image is read
// only within the length the caller gave and the length its header states, so
// a damaged or short image is refused instead of read past its end.
#include "sdk/usb/FpgaProgrammer.h"
#include "platform/time/Clock.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/JtagProtocol.h"
#include <algorithm>
#include <cstring>
#include <optional>

namespace zedra {

namespace {

namespace im = jtag::image;

enum Status : uint32_t {
    kGood = 0,
    kIdMismatch = 6,
    kBridgeError = 7,
    kAction3Frame = 8,
    kAction45Frame = 10,
    kAction6Frame = 18,
    kKeyStep = 19,
    kNotExpected = 20,
    kRefused = 25,
    kBadImage = 100,
    kNoAction = 151,
};

// The programming image, bounded by its stated length n (at most the buffer's).
class FpgaImage {
public:
    FpgaImage(const uint8_t* data, uint32_t length) : data_(data), size_(length) {}

    // The tag, length and check value; on success reads are bounded by n.
    bool check()
    {
        if (size_ < im::kFixedBytes) return false;
        if (std::none_of(std::begin(im::kTags), std::end(im::kTags),
                         [&](const char* t) { return std::memcmp(data_ + im::kTag, t, 4) == 0; }))
            return false;
        const uint32_t n = u32(im::kLength);
        if (n < im::kFixedBytes || n > size_) return false;
        size_ = n;
        return jtag::crc16Kermit(data_, n - 2) == u16(n - 2);
    }

    uint32_t u32(size_t at) const
    {
        return at + 4 > size_ ? 0 : uint32_t(data_[at] | data_[at + 1] << 8 | data_[at + 2] << 16 | uint32_t(data_[at + 3]) << 24);
    }
    uint16_t u16(size_t at) const { return at + 2 > size_ ? 0 : uint16_t(data_[at] | data_[at + 1] << 8); }

    // The absolute place of a block's byte, when the block exists and the byte
    // lies inside the image; block 0 addresses absolutely.
    std::optional<size_t> locate(uint8_t block, uint32_t offset) const
    {
        size_t base = 0;
        if (block != 0) {
            const size_t table = data_[im::kTableOffset];
            if (table == 0 || table > size_) return std::nullopt;
            const uint32_t entries = data_[table - 1];
            std::optional<size_t> found;
            for (uint32_t i = 0; i < entries && !found; ++i) {
                const size_t e = table + size_t(i) * im::kTableEntryBytes;
                if (e + im::kTableEntryBytes > size_) return std::nullopt;
                if (data_[e] == block) found = u32(e + 1);
            }
            if (!found) return std::nullopt;
            base = *found;
        }
        const size_t at = base + (offset & im::kInBlockMask);
        if (at >= size_) return std::nullopt;
        return at;
    }

    // Up to max bytes of a block from an offset; the count copied.
    size_t read(uint8_t block, uint32_t offset, uint8_t* out, size_t max) const
    {
        const auto at = locate(block, offset);
        if (!at) return 0;
        const size_t n = std::min(max, size_ - *at);
        std::memcpy(out, data_ + *at, n);
        return n;
    }

    // Entry k (from 1) of the packed 22-bit frame counts in block 5.
    std::optional<uint32_t> frameCount(uint32_t k) const
    {
        if (k == 0) return std::nullopt;
        const uint64_t bit = uint64_t(k - 1) * im::kComponentBits;
        uint8_t b[4] = {};
        const size_t got = read(im::kBlockComponents, uint32_t(bit / 8), b, 4);
        if (got * 8 < (bit % 8) + im::kComponentBits) return std::nullopt;
        const uint32_t word = uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
        return (word >> (bit % 8)) & ((1u << im::kComponentBits) - 1);
    }

private:
    const uint8_t* data_;
    size_t size_;
};

class FpgaProgrammer {
public:
    FpgaProgrammer(CUsb& dev, FpgaImage& image, progressCallback fn, void* ctx) : dev_(dev), image_(image), fn_(fn), ctx_(ctx) {}

    bool touched() const { return touched_; }
    uint32_t status() const { return status_; }

    uint32_t readIdCode()
    {
        opcode_ = jtag::kIdCode;
        shiftRead(0, 32);
        return uint32_t(in_[0] | in_[1] << 8 | in_[2] << 16 | uint32_t(in_[3]) << 24);
    }
    void fail(uint32_t s) { status_ = s; }

    uint32_t run(uint32_t action, uint32_t idcode)
    {
        if (action < 1 || action > 7) return status_ = kNoAction;
        if (!image_.check()) return status_ = kBadImage;
        const uint32_t mask = image_.u32(im::kIdMask);
        if ((idcode & mask) != (image_.u32(im::kIdCode) & mask)) return status_ = kIdMismatch;
        if (action >= 3) {
            enter();
            switch (action) {
            case 3: {
                modeSelect(1);
                const int32_t last = image_.u16(im::kLastComponent3), count = image_.u16(im::kComponentCount3);
                program(last - count + 1, last, im::kBlockData3, kAction3Frame);
                break;
            }
            case 4:
            case 5:
            case 6:
                modeSelect(action == 4 ? 1 : action == 5 ? 2 : 0);
                program(1, image_.u16(im::kLastComponent), im::kBlockData, action == 6 ? kAction6Frame : kAction45Frame);
                break;
            case 7:
                readStatusPage();
                if (status_ == kGood) {
                    if (page_[1] & 0x04) {
                        status_ = kNotExpected;
                    } else {
                        clearOut();
                        out_[0] = 1;
                        opcode_ = jtag::kVerifyState;
                        shiftRead(16, 16);
                        if (status_ == kGood && in_[1] == 0x40) status_ = kNotExpected;
                    }
                }
                break;
            }
        }
        leave();
        return status_;
    }

private:
    bool good() const { return status_ == kGood; }

    // The bridge's status before a transfer; an error stops the engine.
    bool bridgeReady(uint16_t when)
    {
        uint8_t s = 0;
        if (dev_.VenReq({true, jtag::kReqStatus, 0, when}, &s, 1, nullptr, true) < 0 || jtag::bridgeError(s)) {
            status_ = kBridgeError;
            return false;
        }
        return true;
    }

    void shift(uint32_t bits, bool always = false)
    {
        if (!good() && !always) return;
        plat::sleepMs(0); // let the bridge's other work run between shifts
        if (!bridgeReady(jtag::kStatusBeforeShift)) return;
        uint8_t buf[1 + sizeof out_];
        buf[0] = opcode_;
        const uint32_t n = bits / 8;
        std::memcpy(buf + 1, out_, n);
        if (dev_.VenReq({false, jtag::kReqShift, 0, 0}, buf, 1 + n, nullptr, true) < 0) status_ = kBridgeError;
    }

    void shiftRead(uint32_t outBits, uint32_t inBits)
    {
        if (!good()) return;
        shift(outBits);
        if (!good() || !bridgeReady(jtag::kStatusBeforeRead)) return;
        clearOut();
        std::memset(in_, 0, sizeof in_);
        uint8_t buf[1 + sizeof in_] = {};
        const uint32_t n = std::min<uint32_t>((inBits + 8) / 8, sizeof buf);
        if (dev_.VenReq({true, jtag::kReqRead, 0, 1}, buf, n, nullptr, true) < 0) {
            status_ = kBridgeError;
            return;
        }
        opcode_ = buf[0];
        std::memcpy(in_, buf + 1, n - 1);
    }

    // Shifts the 128-bit frame at a bit offset of a block with the current opcode.
    bool shiftBlock(uint8_t block, uint64_t bitOffset)
    {
        clearOut();
        if (bitOffset / 8 > im::kInBlockMask || image_.read(block, uint32_t(bitOffset / 8), out_, sizeof out_) == 0) return false;
        shift(128);
        return good();
    }

    void clearOut() { std::memset(out_, 0, sizeof out_); }

    void readStatusPage()
    {
        opcode_ = jtag::kStatusPrepare;
        shift(0);
        clearOut();
        opcode_ = jtag::kStatusPage; // page index 0 in the first data byte
        shiftRead(128, 128);
        std::memcpy(page_, in_, sizeof page_);
    }

    // Shifts a key block in two frames and checks the FPGA took it.
    void keyStep(uint8_t block, uint8_t check)
    {
        opcode_ = jtag::kKeyFirst;
        bool ok = shiftBlock(block, 0);
        if (ok) {
            opcode_ = jtag::kKeySecond;
            ok = shiftBlock(block, 128);
        }
        if (ok) {
            opcode_ = check;
            shiftRead(0, 8);
            ok = good() && (in_[0] & 0x03) == 0x01;
        }
        if (!ok && status_ != kBridgeError) status_ = kKeyStep;
    }

    void enter()
    {
        touched_ = true;
        readStatusPage();
        if (good() && (page_[7] & 0x02) && image_.locate(im::kBlockKey6, 0)) keyStep(im::kBlockKey6, jtag::kKeyCheck6);
        if (good() && (page_[7] & 0x04)) keyStep(im::kBlockKey7, jtag::kKeyCheck7);
        if (!good()) return;
        programming_ = true;
        clearOut();
        out_[0] = 1;
        out_[3] = 0x29;
        opcode_ = jtag::kEnterProgramming;
        shiftRead(32, 32);
        if (good() && (in_[0] & 0x01)) status_ = kRefused;
    }

    void modeSelect(uint8_t m)
    {
        clearOut();
        out_[0] = m;
        opcode_ = jtag::kModeSelect;
        shift(8);
    }

    void program(int32_t first, int32_t last, uint8_t block, uint32_t failure)
    {
        for (int32_t k = first; good() && k <= last; ++k) {
            const auto frames = k >= 1 ? image_.frameCount(uint32_t(k)) : std::nullopt;
            if (!frames) {
                status_ = failure;
                return;
            }
            uint32_t lastPercent = 0;
            for (uint32_t j = 1; j <= *frames; ++j) {
                const uint32_t percent = uint32_t(uint64_t(j) * 99 / *frames);
                if (percent != lastPercent && fn_) fn_(int32_t(percent), ctx_);
                lastPercent = percent;
                opcode_ = jtag::kFrame;
                if (!shiftBlock(block, bitOffset_)) {
                    // Ask the FPGA what went wrong (its answer is not used),
                    // then report the action's own failure.
                    status_ = kGood;
                    opcode_ = jtag::kFrameError;
                    shiftRead(0, 64);
                    status_ = failure;
                    return;
                }
                bitOffset_ += 128;
            }
        }
    }

    // Runs whatever happened before; a failure here is reported only when
    // nothing failed earlier.
    void leave()
    {
        const uint32_t earlier = status_;
        if (programming_) {
            opcode_ = jtag::kLeaveProgramming;
            shift(0, true);
            plat::sleepMs(10);
        }
        for (int i = 0; i < 2; ++i) {
            opcode_ = jtag::kRelease;
            shift(0, true);
        }
        if (earlier != kGood) status_ = earlier;
    }

    CUsb& dev_;
    FpgaImage& image_;
    progressCallback fn_;
    void* ctx_;
    uint8_t opcode_ = 0;
    uint8_t out_[jtag::kFrameBytes] = {};
    uint8_t in_[jtag::kFrameBytes] = {};
    uint8_t page_[16] = {};
    uint32_t status_ = kGood;
    bool programming_ = false;
    bool touched_ = false;
    uint64_t bitOffset_ = 0;
};

} // namespace

HRESULT programFpga(CUsb& device, uint8_t action, const uint8_t* image, uint32_t length, progressCallback fn, void* ctx)
{
    if (const int32_t hr = device.VenReq({false, jtag::kReqMode, 0, 1}, nullptr, 0, nullptr, true); hr < 0) return hr;
    FpgaImage img(image, image ? length : 0);
    FpgaProgrammer engine(device, img, fn, ctx);
    const uint32_t id = engine.readIdCode();
    if (engine.status() == 0) {
        if ((id & 0xFFF) != jtag::kIdFamily) engine.fail(kIdMismatch);
        else if ((id & jtag::kIdMask) == jtag::kIdDevice) engine.run(action, id);
    }
    device.VenReq({false, jtag::kReqMode, 0, 0}, nullptr, 0, nullptr, true);
    return engine.status() == 0 && engine.touched() ? ZC_S_OK : ZC_E_FAIL;
}

} // namespace zedra
