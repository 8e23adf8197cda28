// The register protocol of a PCIe board (layouts in PcieProtocol.h).
#include "sdk/net/pcie/PciBase.h"
#include "platform/time/Clock.h"
#include "sdk/net/pcie/PcieProtocol.h"
#include "sdk/runtime/Trace.h"
#include <zedracam.h>
#include <cstring>
#include <vector>

namespace zedra {

using namespace pcieproto;

namespace {
// The top bit makes both codes negative as int32_t, which is what the hr < 0 tests in this file
// depend on.
constexpr int32_t kHrTimeout = int32_t(0x8001011F);
constexpr int32_t kHrMoreData = int32_t(0x800700EA);
} // namespace

// Cuts the fixed parts out of the path and keeps what identifies the board:
// "\\?\pci#ven_1234&dev_5678" becomes "1234&5678". Matching is case-sensitive and removes the
// first occurrence of each part; a part that is absent is skipped.
std::string pcieDeviceId(const std::u16string& path)
{
    std::string id;
    for (char16_t c : path) id.push_back(c < 0x80 ? char(c) : '?');
    for (const char* part : {"\\\\?\\pci#ven_", "dev_", "subsys_", "rev_", "#{a8af2540-e35c-458a-b92c-7236b55ec8d9}"}) {
        const size_t at = id.find(part);
        if (at != std::string::npos) id.erase(at, std::strlen(part));
    }
    return id;
}

// Code 5 becomes 0x80070005. Only the low 16 bits are kept, and 0 stays 0, meaning success.
int32_t pcieFileError(uint32_t code) { return code > 0 ? int32_t(0x80070000u | (code & 0xFFFF)) : int32_t(code); }

PciBase::PciBase(std::string id, std::unique_ptr<plat::PcieFile> file, std::u16string path)
    : id_(std::move(id)), path_(std::move(path)), file_(std::move(file))
{
    ZTRACE_DEBUG("%s: id = %s", "PciBase", id_.c_str());
    char version[21] = {};
    uint32_t returned = 0;
    // One byte less than the buffer is offered, so the text stays terminated. The result is not
    // checked, as the version is only traced: a failure does not stop construction.
    file_->ioControl(plat::kIoctlPcieVersion, nullptr, 0, version, 20, returned);
    ZTRACE_DEBUG("%s: sys = %s", "PciBase", version);
}

PciBase::~PciBase() = default;

// Returns the byte count, or a negative code. A short read is not an error here, so callers
// compare the count with what they need.
int32_t PciBase::readfile(void* buffer, uint32_t length, uint64_t offset)
{
    uint32_t done = 0;
    if (const uint32_t err = file_->readAt(offset, buffer, length, done)) {
        ZTRACE_DEBUG("%s: errno = %u", "readfile", err);
        return pcieFileError(err);
    }
    return int32_t(done);
}

int32_t PciBase::writefile(const void* buffer, uint32_t length)
{
    uint32_t done = 0;
    if (const uint32_t err = file_->writeAt(kRequestWindow, buffer, length, done)) {
        ZTRACE_DEBUG("%s: errno = %u", "writefile", err);
        return pcieFileError(err);
    }
    return int32_t(done);
}

uint16_t PciBase::nextRequestId() { return uint16_t(++requestCounter_); }

// Polls at least once, even with a timeout of 0, then sleeps a tenth of the timeout between tries:
// 5 ms for 50. The id must match, so an acknowledgement left by an earlier request is not taken
// for this one; a failed read ends the wait at once.
int32_t PciBase::WaitAck(uint16_t requestId, uint64_t ackOffset, uint32_t timeoutMs)
{
    const uint64_t start = plat::nowMs();
    do {
        uint8_t word[4] = {};
        const int32_t n = readfile(word, 4, ackOffset);
        if (n < 0) return n;
        if (n == 4 && word[0] == kAckMark && word[1] == kAckMark && rd16(word + 2) == requestId) return 0;
        plat::sleepMs(timeoutMs / 10);
    } while (plat::nowMs() - start < timeoutMs);
    return kHrTimeout;
}

int32_t PciBase::ReadMem(uint64_t address, void* data, uint32_t& length, uint32_t timeoutMs)
{
    const uint32_t want = length;
    // Cleared first, so a failure reports 0 bytes unless part of the data was delivered below.
    length = 0;
    if (want > kMaxReadBytes) return ZC_E_INVALIDARG;
    const uint16_t id = nextRequestId();
    uint8_t req[kReadRequestBytes] = {};
    wr16(req, kPreamble);
    wr16(req + 8, kFlags);
    wr16(req + 10, kCmdRead);
    wr16(req + 12, 12);
    wr16(req + 14, id);
    wr64(req + 16, uint32_t(address));
    wr16(req + 26, uint16_t(want));
    sealPacket(req, sizeof req);
    if (const int32_t hr = writefile(req, sizeof req); hr < 0) return hr;
    if (const int32_t hr = WaitAck(id, kReadAckOffset, timeoutMs); hr < 0) return hr;

    // Room for the 16-byte header plus the data, rounded up to a multiple of 4: 5 bytes asked give
    // 24, 4 give 20.
    std::vector<uint8_t> resp((want + 19) & ~3u);
    const int32_t got = readfile(resp.data(), uint32_t(resp.size()), kResponseOffset);
    if (got < 0) return got;
    // The response must be this request's, whole: a short or foreign one
    // would hand the caller stale bytes as the register's value.
    if (uint32_t(got) < kHeaderBytes) {
        ZTRACE_ERROR("%s: short, got = %d", "ReadMem", got);
        return kHrMoreData;
    }
    const uint8_t* h = resp.data();
    // The header's own checksum is tested along with its fields, before its length field is used
    // below.
    if (rd16(h) != kPreamble || rd16(h + 10) != kCmdReadAck || rd16(h + 14) != id || rd16(h + kRespStatus) != 0 ||
        rd16(h + 2) != uint16_t(~onesSum(h + 8, 8))) {
        ZTRACE_ERROR("%s: bad response, id = %hu, cmd = 0x%04x, status = %hu", "ReadMem", rd16(h + 14), rd16(h + 10),
                     rd16(h + kRespStatus));
        return ZC_E_FAIL;
    }
    // The smaller of what was read and what the header claims. If 8 bytes were asked and the
    // header says 4, those 4 are copied, length becomes 4 and the call still fails with
    // kHrMoreData.
    const uint32_t arrived = std::min<uint32_t>(uint32_t(got) - kHeaderBytes, rd16(h + 12));
    if (rd16(h + 12) != want || arrived < want) {
        length = std::min(arrived, want);
        if (length) std::memcpy(data, h + kHeaderBytes, length);
        ZTRACE_ERROR("%s: length = %u, arrived = %u, asked = %u", "ReadMem", rd16(h + 12), arrived, want);
        return kHrMoreData;
    }
    // Covers the header and exactly the bytes asked for, leaving out the padding read after them.
    if (!packetSealed(h, kHeaderBytes + want)) {
        ZTRACE_ERROR("%s: bad checksum, id = %hu", "ReadMem", id);
        return ZC_E_FAIL;
    }
    if (want) std::memcpy(data, h + kHeaderBytes, want); // a 0-byte read may come with no buffer
    length = want;
    // This count includes header and padding, so a 4-byte read can return 20; callers must take
    // the data size from length.
    return got;
}

int32_t PciBase::ReadPort(uint64_t address, void* data, uint32_t& length, uint32_t timeoutMs)
{
    int32_t hr;
    {
        // Held for the whole exchange, because requests share one window and one response area: a
        // second request in between could overwrite either.
        std::lock_guard lock(portMutex);
        hr = ReadMem(address, data, length, timeoutMs);
    }
    if (hr < 0) ZTRACE_ERROR("%s: hr = 0x%08x", "ReadPort", uint32_t(hr));
    return hr;
}

int32_t PciBase::WriteMem(uint64_t address, const void* data, uint32_t length)
{
    if (!data) length = 0;
    // The packet's 16-bit length field counts the 8 address bytes as well as the data, so 4 data
    // bytes are sent as 12, and this limit keeps the sum from wrapping.
    if (length > 0xFFFF - 8) return ZC_E_INVALIDARG;
    const uint16_t id = nextRequestId();
    std::vector<uint8_t> req(kWriteRequestHeader + length);
    wr16(req.data(), kPreamble);
    wr16(req.data() + 8, kFlags);
    wr16(req.data() + 10, kCmdWrite);
    wr16(req.data() + 12, uint16_t(8 + length));
    wr16(req.data() + 14, id);
    wr64(req.data() + 16, uint32_t(address));
    if (length) std::memcpy(req.data() + kWriteRequestHeader, data, length);
    sealPacket(req.data(), req.size());
    if (const int32_t hr = writefile(req.data(), uint32_t(req.size())); hr < 0) return hr;
    return WaitAck(id, kWriteAckOffset, 50);
}

int32_t PciBase::WritePort(uint64_t address, const void* data, uint32_t length)
{
    int32_t hr;
    {
        std::lock_guard lock(portMutex);
        hr = WriteMem(address, data, length);
    }
    if (hr < 0) ZTRACE_ERROR("%s: hr = 0x%08x", "WritePort", uint32_t(hr));
    return hr;
}

// Controller packets carry no request id and no acknowledgement is awaited, so success is the
// positive byte count from writefile and shows only that the packet was written.
int32_t PciBase::writeController(uint8_t command, const uint8_t (&payload)[12])
{
    uint8_t pkt[kCtrlBytes] = {};
    wr16(pkt, kCtrlPreamble);
    wr16(pkt + 8, kFlags);
    pkt[10] = kCtrlMark;
    pkt[11] = command;
    wr16(pkt + 12, 12);
    std::memcpy(pkt + 16, payload, 12);
    return writefile(pkt, sizeof pkt);
}

int32_t PciBase::WriteFPGA(uint8_t command)
{
    const int32_t hr = writeController(command, kCtrlFixedPayload);
    ZTRACE_DEBUG("%s: cmd = %hhu, hr = %08x", "WriteFPGA", command, uint32_t(hr));
    return hr;
}

bool PciBase::tryTake()
{
    int t = token_.load();
    while (t > 0)
        if (token_.compare_exchange_weak(t, t - 1)) return true;
    return false;
}

// Tries before checking the time, so a timeout of 0 makes one attempt. Each success must be
// matched by one give.
bool PciBase::take(uint32_t timeoutMs)
{
    const uint64_t start = plat::nowMs();
    for (;;) {
        if (tryTake()) return true;
        if (plat::nowMs() - start >= timeoutMs) return false;
        plat::sleepMs(1);
    }
}

// Adds without checking, so a call with no successful take before it would let in one holder too
// many.
void PciBase::give() { token_.fetch_add(1); }

} // namespace zedra
