// The simulated board's register file, stream file and controller.
#include "sim/pcie/SimPcieBoard.h"
#include "platform/time/Clock.h"
#include "sdk/net/pcie/PcieProtocol.h"
#include "sim/pcie/SimPcieModel.h"
#include "sim/scene/Scene.h"
#include "sim/scene/SensorRender.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zedra::sim {

using namespace pcieproto;

namespace {

// A host finds the description in steps: the manifest register gives this address, the entry 8
// bytes further on gives the file's address and size, and reads there return the zipped file.
constexpr uint64_t kManifestTable = 0x00F00000;
constexpr uint64_t kDescriptionFile = 0x01000000;
constexpr uint32_t kInvalidParameter = 87;

// An Integer feature has no address of its own but borrows that of the feature named with "Reg"
// added, as Width does from WidthReg. The result is 0 if there is none, which callers must take as
// no register.
uint64_t featureAddress(const SimPcieModel& m, const SimPcieFeature& f)
{
    if (f.element != "Integer") return f.address;
    const SimPcieFeature* r = m.find(f.name + "Reg");
    return r ? r->address : 0;
}

// One open handle on either the register file or the stream file. It shares ownership of the
// board, so the board outlives its handles even after it is unplugged.
class BoardFile : public plat::PcieFile {
public:
    BoardFile(std::shared_ptr<SimPcieBoard> board, bool stream) : board_(std::move(board)), stream_(stream) {}
    // Clears the board's open flag; until then a second open of the same file is refused.
    ~BoardFile() override { board_->closed(stream_); }
    uint32_t readAt(uint64_t offset, void* data, uint32_t length, uint32_t& done) override
    {
        done = 0;
        return stream_ ? board_->streamRead(data, length, done, cancel_) : board_->registerRead(offset, data, length, done);
    }
    uint32_t writeAt(uint64_t offset, const void* data, uint32_t length, uint32_t& done) override
    {
        done = 0;
        return stream_ ? kInvalidParameter : board_->registerWrite(offset, data, length, done);
    }
    uint32_t ioControl(uint32_t code, const void*, uint32_t, void* out, uint32_t outLength, uint32_t& returned) override
    {
        returned = 0;
        if (!stream_ && code == plat::kIoctlPcieVersion) {
            static const char version[] = "ZSIM-PCIE 1.0.3";
            if (!out || outLength < sizeof version) return kInvalidParameter;
            // The size counts the closing zero, so the caller gets a finished C string.
            std::memcpy(out, version, sizeof version);
            returned = sizeof version;
            return 0;
        }
        if (stream_ && code == plat::kIoctlPcieFlush) return board_->streamFlush();
        return plat::kPcieErrorInvalidFunction;
    }
    // Only streamRead looks at this event. If no read is waiting, it stays set and makes the next
    // one return as aborted.
    void cancel() override { cancel_.set(); }

private:
    std::shared_ptr<SimPcieBoard> board_;
    bool stream_;
    plat::Event cancel_{false, false};
};

} // namespace

// Loads the register bytes from the preset's features and packs the description once. An unknown
// preset throws, so callers that can't handle that have to check first.
SimPcieBoard::SimPcieBoard(int preset) : model_(simPcieModel(preset))
{
    if (!model_) throw std::invalid_argument("no such PCIe preset");
    for (const SimPcieFeature& f : model_->features) {
        const uint64_t a = featureAddress(*model_, f);
        if (!a || f.element == "Command") continue;
        if (f.element == "StringReg") {
            // Text shorter than the register is filled up with zeros, which is where userId stops
            // reading.
            for (uint32_t i = 0; i < f.length; ++i) regs_[a + i] = i < f.text.size() ? uint8_t(f.text[i]) : 0;
        } else {
            // Numbers are stored high byte first, the order regValue reads: 258 in four bytes is
            // 00 00 01 02.
            for (uint32_t i = 0; i < f.length; ++i) regs_[a + i] = uint8_t(uint64_t(f.value) >> (8 * (f.length - 1 - i)));
        }
    }
    zip_ = simZipOne(model_->modelName + ".xml", simPcieDescription(*model_));
}

SimPcieBoard::~SimPcieBoard() = default;

// Each of the two files can be open once at a time, independently of the other. The board must be
// owned by a shared_ptr, because the handle is made from shared_from_this.
std::unique_ptr<plat::PcieFile> SimPcieBoard::open(const std::string& file, uint32_t& error)
{
    if (gone_) {
        error = plat::kPcieErrorFileNotFound;
        return nullptr;
    }
    const bool stream = file == "c2h_0";
    if (!stream && file != "user") {
        error = plat::kPcieErrorFileNotFound;
        return nullptr;
    }
    std::lock_guard lock(m_);
    bool& open = stream ? streamOpen_ : userOpen_;
    if (open) {
        error = plat::kPcieErrorSharingViolation; // opened without sharing
        return nullptr;
    }
    open = true;
    return std::make_unique<BoardFile>(shared_from_this(), stream);
}

void SimPcieBoard::closed(bool stream)
{
    std::lock_guard lock(m_);
    (stream ? streamOpen_ : userOpen_) = false;
}

void SimPcieBoard::unplugged()
{
    // Set before the wake, so a waiting streamRead finds the board gone and fails, where it would
    // otherwise go back to waiting.
    gone_ = true;
    streaming_ = false;
    wake_.set();
}

// Register bytes come first, then the description file, and an address that belongs to neither
// reads as 0. It takes no lock, so callers hold m_.
uint8_t SimPcieBoard::byteAt(uint64_t addr) const
{
    auto it = regs_.find(addr);
    if (it != regs_.end()) return it->second;
    if (addr >= kDescriptionFile && addr < kDescriptionFile + zip_.size()) return zip_[addr - kDescriptionFile];
    return 0;
}

uint32_t SimPcieBoard::regValue(uint64_t addr, uint32_t length) const
{
    uint32_t v = 0;
    // Builds the number high byte first: bytes 01 02 give 258. Of more than four bytes only the
    // last four remain.
    for (uint32_t i = 0; i < length; ++i) v = v << 8 | byteAt(addr + i);
    return v;
}

// Serves the host's second half of an exchange: after writing a request it polls a 4-byte
// acknowledge here and then reads the response. A response shorter than asked for still succeeds,
// with the real count in done.
uint32_t SimPcieBoard::registerRead(uint64_t offset, void* data, uint32_t length, uint32_t& done)
{
    if (gone_) return plat::kPcieErrorGenFailure;
    std::lock_guard lock(m_);
    const uint8_t* src = nullptr;
    uint32_t avail = 0;
    if ((offset == kReadAckOffset || offset == kWriteAckOffset) && length == 4) {
        src = offset == kWriteAckOffset ? writeAck_ : readAck_;
        // With staleAcks at 2, the first two polls after a read request return the acknowledge
        // before it, and the third returns the new one.
        if (offset == kReadAckOffset && staleLeft_) {
            --staleLeft_;
            src = prevReadAck_;
        }
        avail = 4;
    } else if (offset == kResponseOffset) {
        src = response_.data();
        avail = uint32_t(response_.size());
        // A negative responseBytes means no limit; 0 or more cuts the response to that many bytes.
        if (faults_.responseBytes >= 0) avail = std::min(avail, uint32_t(faults_.responseBytes));
    } else {
        return kInvalidParameter;
    }
    done = std::min(avail, length);
    if (done) std::memcpy(data, src, done);
    return 0;
}

uint32_t SimPcieBoard::registerWrite(uint64_t offset, const void* data, uint32_t length, uint32_t& done)
{
    if (gone_) return plat::kPcieErrorGenFailure;
    if (offset != kRequestWindow || length < kHeaderBytes) return kInvalidParameter;
    const auto* p = static_cast<const uint8_t*>(data);
    std::lock_guard lock(m_);
    // Set before the packet is examined, so even a request that is dropped below looks like a
    // complete write to the host.
    done = length;
    if (rd16(p) == kCtrlPreamble && length >= kCtrlBytes && p[10] == kCtrlMark) {
        handleCommand(p);
    } else if (rd16(p) == kPreamble) {
        // The payload length in the header has to match the bytes written exactly, and the
        // checksum has to hold, before any field is acted on.
        if (uint32_t(kHeaderBytes) + rd16(p + 12) != length || !packetSealed(p, length)) {
            ++badChecksums_; // the driver drops a damaged request: no acknowledge ever comes
            return 0;
        }
        handleRequest(p, length);
    }
    return 0;
}

void SimPcieBoard::handleRequest(const uint8_t* p, uint32_t length)
{
    if (faults_.neverAck) return;
    const uint16_t cmd = rd16(p + 10), id = rd16(p + 14);
    const uint64_t addr = rd64(p + 16);
    if (cmd == kCmdRead && length == kReadRequestBytes) {
        const uint16_t n = rd16(p + 26);
        // The payload is padded with zeros to a multiple of 4, so a read of 5 bytes reserves 8,
        // while the header still carries 5.
        response_.assign(kHeaderBytes + ((n + 3u) & ~3u), 0);
        uint8_t* r = response_.data();
        wr16(r, kPreamble);
        wr16(r + 10, kCmdReadAck);
        wr16(r + 12, n);
        wr16(r + 14, uint16_t(faults_.badResponseId ? id + 1 : id));
        if (addr == kManifestRegister) {
            uint8_t v[8];
            wr64(v, kManifestTable);
            // The min keeps the copy inside the response when the host asks for fewer than 8
            // bytes.
            std::memcpy(r + 16, v, std::min<size_t>(8, n));
        } else if (addr == kManifestTable + 8) {
            // The first manifest entry: version, file address, file size.
            uint8_t e[kManifestEntryBytes] = {};
            wr64(e, 0x0001000000000001ull);
            wr64(e + 8, kDescriptionFile);
            wr64(e + 16, faults_.noDescription ? 0 : zip_.size());
            std::memcpy(r + 16, e, std::min<size_t>(sizeof e, n));
        } else if (addr == kManifestTable) {
            // The table opens with a big-endian 64-bit 1, matching the single entry after it.
            if (n >= 8) r[16 + 7] = 1;
        } else {
            for (uint16_t i = 0; i < n; ++i) r[16 + i] = byteAt(addr + i);
        }
        sealPacket(r, kHeaderBytes + n);
        // The old acknowledge is saved before it is overwritten, since registerRead may still have
        // to serve it as stale.
        std::memcpy(prevReadAck_, readAck_, 4);
        staleLeft_ = faults_.staleAcks;
        readAck_[0] = readAck_[1] = kAckMark;
        // The acknowledge repeats the request's own ID, which lets the host tell it from that of
        // an earlier request.
        wr16(readAck_ + 2, id);
        ++acked_;
    } else if (cmd == kCmdWrite) {
        writeRegister(addr, p + kWriteRequestHeader, length - kWriteRequestHeader);
        writeAck_[0] = writeAck_[1] = kAckMark;
        wr16(writeAck_ + 2, id);
        ++acked_;
    }
}

// A write to a command's address triggers an action whatever the data is; other writes store the
// bytes as sent, so values must come high byte first.
void SimPcieBoard::writeRegister(uint64_t addr, const uint8_t* data, size_t n)
{
    for (const SimPcieFeature& f : model_->features) {
        if (f.element != "Command" || f.address != addr) continue;
        if (f.name == "SoftwareTrigger") {
            // One trigger asks for a whole burst: a BurstCounter of 3 adds three frames, and 0
            // counts as 1. Triggers not yet served add up.
            pendingTriggers_ += std::max<uint32_t>(1, regValue(featureAddress(*model_, *model_->find("BurstCounter")), 4));
            wake_.set();
        }
        return; // commands keep no value
    }
    for (size_t i = 0; i < n; ++i) regs_[addr + i] = data[i];
}

void SimPcieBoard::handleCommand(const uint8_t* p)
{
    Command c{p[11], {}};
    std::memcpy(c.payload, p + 16, 12);
    // The record stops growing at 10000 entries, but later commands still take effect.
    if (commands_.size() < 10000) commands_.push_back(c);
    if (c.code == kCtrlStart) {
        streaming_ = true;
        // Makes the first frame due at once instead of one period after the start.
        nextDueMs_ = plat::nowMs();
    } else if (c.code == kCtrlStop) {
        streaming_ = false;
        wake_.set();
    }
}

uint32_t SimPcieBoard::feature(const std::string& name) const
{
    const SimPcieFeature* f = model_->find(name);
    if (!f) return 0;
    std::lock_guard lock(m_);
    return regValue(featureAddress(*model_, *f), f->length);
}

// Changes the register bytes from the device's side, with no request or acknowledge. An unknown
// name is ignored.
void SimPcieBoard::setFeature(const std::string& name, uint32_t value)
{
    const SimPcieFeature* f = model_->find(name);
    if (!f) return;
    std::lock_guard lock(m_);
    const uint64_t a = featureAddress(*model_, *f);
    for (uint32_t i = 0; i < f->length; ++i) regs_[a + i] = uint8_t(uint64_t(value) >> (8 * (f->length - 1 - i)));
}

std::string SimPcieBoard::userId() const
{
    const SimPcieFeature* f = model_->find("DeviceUserID");
    std::lock_guard lock(m_);
    std::string s;
    for (uint32_t i = 0; i < f->length; ++i) {
        const uint8_t c = byteAt(f->address + i);
        if (!c) break;
        s.push_back(char(c));
    }
    return s;
}

std::vector<SimPcieBoard::Command> SimPcieBoard::commands() const
{
    std::lock_guard lock(m_);
    return commands_;
}

// Takes no lock because zip_ is filled in the constructor and no method here changes it.
std::vector<uint8_t> SimPcieBoard::descriptionFile() const { return zip_; }

bool SimPcieBoard::renderFrame(std::vector<uint8_t>& out)
{
    // Called with m_ held: the camera's registers as they stand for this frame.
    auto value = [&](const char* name) { return regValue(featureAddress(*model_, *model_->find(name)), 4); };
    const uint32_t bin = std::max<uint32_t>(1, value("Binning"));
    std::string format;
    const uint32_t code = value("PixelFormat");
    // The register holds only a code, so depth and packing are read from the name it maps to.
    // Mono12Packed gives 12 bits packed, Mono10 gives 10 bits in 16-bit samples, and a name with
    // neither 12 nor 10 gives 8 bits.
    for (const auto& [name, v] : model_->find("PixelFormat")->entries)
        if (v == code) format = name;
    scene::SensorFrame f;
    f.sensorWidth = model_->sensorWidth;
    f.sensorHeight = model_->sensorHeight;
    f.bin = bin;
    f.x = value("OffsetX");
    f.y = value("OffsetY");
    f.width = value("Width");
    f.height = value("Height");
    f.cfa = model_->cfa;
    const bool packed = format.size() > 6 && format.compare(format.size() - 6, 6, "Packed") == 0;
    f.bitDepth = format.find("12") != std::string::npos ? 12 : format.find("10") != std::string::npos ? 10 : 8;
    f.format = packed ? (f.bitDepth == 12 ? scene::PixelFormat::Raw12Packed : scene::PixelFormat::Raw10Packed)
                      : (f.bitDepth > 8 ? scene::PixelFormat::Raw16 : scene::PixelFormat::Raw8);
    f.exposureUs = value("ExposureTime");
    // The register counts in hundredths: 250 is a gain of 2.5.
    f.gain = value("Gain") / 100.0;
    f.frame = frameNo_++;
    out.assign(scene::frameBytes(f), 0);
    return !out.empty() &&
           scene::renderFrame(*scene::Scene::shared(1), scene::View{}, f, scene::SensorModel{}, out.data());
}

// Blocks until a frame is due, the read is cancelled or the board is gone. Each pass checks
// everything again from the top, because a wake says only that something changed.
uint32_t SimPcieBoard::streamRead(void* data, uint32_t length, uint32_t& done, plat::Event& cancel)
{
    for (;;) {
        if (gone_) return plat::kPcieErrorGenFailure;
        if (cancel.isSet()) {
            cancel.reset();
            return plat::kPcieErrorOperationAborted;
        }
        // Stays infinite while there is nothing to send; only a frame that is not yet due sets a
        // time limit.
        uint32_t waitMs = plat::kInfinite;
        {
            std::unique_lock lock(m_);
            const bool triggered = regValue(model_->find("TriggerMode")->address, 1) != 0;
            if (streaming_ && (!triggered || pendingTriggers_)) {
                const uint64_t now = plat::nowMs();
                if (pacing_ && now < nextDueMs_) {
                    waitMs = uint32_t(nextDueMs_ - now);
                } else {
                    // The trigger is used up here, so a frame that a fault knob turns into an
                    // error or an empty read costs one too.
                    if (triggered) --pendingTriggers_;
                    const uint32_t exposureMs = regValue(model_->find("ExposureTime")->address, 4) / 1000;
                    const uint32_t fps = std::max<uint32_t>(1, regValue(model_->find("AcquisitionFrameRate")->address, 4));
                    // The period is the longer of exposure and frame time: 20 ms at 30 frames a
                    // second gives 33 ms. Counting from now when the reader is late avoids a burst
                    // of overdue frames, so a frame due at 990 but read at 1000 puts the next at
                    // 1033.
                    nextDueMs_ = std::max(now, nextDueMs_) + std::max<uint32_t>(exposureMs, 1000 / fps);
                    if (faults_.failedFrames) {
                        --faults_.failedFrames;
                        return plat::kPcieErrorGenFailure;
                    }
                    if (faults_.zeroFrames) {
                        --faults_.zeroFrames;
                        // Reports success with done still 0, as the handle set it before the call.
                        return 0;
                    }
                    std::vector<uint8_t> frame;
                    renderFrame(frame);
                    // The frame is a local copy by now, so register requests need not wait for the
                    // copying.
                    lock.unlock();
                    // A frame larger than the caller's buffer is cut, and the rest is not kept for
                    // the next read.
                    done = std::min<uint32_t>(length, uint32_t(frame.size()));
                    std::memcpy(data, frame.data(), done);
                    ++framesSent_;
                    return 0;
                }
            }
        }
        // Wake on the cancel, a trigger, a stop or unplug, or when the next frame is due.
        plat::Event* events[2] = {&cancel, &wake_};
        const int woke = plat::waitAny(events, 2, waitMs);
        if (woke == 0) return plat::kPcieErrorOperationAborted;
        // Reset before the state is checked again, so a change made after this point sets the
        // event anew and is not missed.
        if (woke == 1) wake_.reset();
    }
}

uint32_t SimPcieBoard::streamFlush()
{
    ++flushes_;
    return gone_ ? plat::kPcieErrorGenFailure : 0;
}

namespace {
std::mutex g_boardsMutex;
std::map<std::u16string, std::shared_ptr<SimPcieBoard>>& boards()
{
    // Allocated once and never deleted, so the map stays usable while other static objects are
    // destroyed at exit.
    static auto* b = new std::map<std::u16string, std::shared_ptr<SimPcieBoard>>;
    return *b;
}
} // namespace

std::u16string plugPcieBoard(int preset)
{
    // Checked here because the constructor throws on an unknown preset; the caller gets an empty
    // path instead.
    if (!simPcieModel(preset)) return {};
    return plugPcieBoard(std::make_shared<SimPcieBoard>(preset));
}

std::u16string plugPcieBoard(std::shared_ptr<SimPcieBoard> board)
{
    // The bus gets the pointer first, since the move two lines down empties it.
    const std::u16string path = plat::plugPcie(board);
    std::lock_guard lock(g_boardsMutex);
    boards()[path] = std::move(board);
    return path;
}

std::shared_ptr<SimPcieBoard> pcieBoard(const std::u16string& path)
{
    std::lock_guard lock(g_boardsMutex);
    auto it = boards().find(path);
    return it == boards().end() ? nullptr : it->second;
}

// The board leaves the bus first, then the lookup table. Handles still open keep it alive through
// their own pointer.
void unplugPcieBoard(const std::u16string& path)
{
    plat::unplugPcie(path);
    std::lock_guard lock(g_boardsMutex);
    boards().erase(path);
}

void unplugAllPcieBoards()
{
    plat::unplugAllPcie();
    std::lock_guard lock(g_boardsMutex);
    boards().clear();
}

} // namespace zedra::sim
