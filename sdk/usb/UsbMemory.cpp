// The camera's memories over vendor requests: EEPROM with the name record,
// the defect area with the serial number behind it, the vendor pipe and UART.
#include "sdk/runtime/Trace.h"
#include "sdk/core/SerialNumber.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/EepromRecords.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>
#include <cstring>

namespace zedra {

namespace up = usbproto;

namespace {
// Memory access goes through VenReq, while ReadPipe and WritePipe talk to the device handle
// directly. EEPROM and defect loops cut their data into pieces of at most 4096 bytes. ReadDefect
// sizes its read from the length word at the start of the area, and ReadSN takes the serial out of
// that same buffer. A record written near EEPROM address 0 is first checked against what is
// already there. Results differ by group: EEPROM and pipe calls return a byte count or a negative
// HRESULT, but the defect calls report failure as 0 or a short count.
constexpr int32_t kHrFail = int32_t(0x80004005);
constexpr int32_t kHrInvalidArg = int32_t(0x80070057);
constexpr int32_t kHrWriteVerify = int32_t(0x80070017);
constexpr int32_t kHrFalse = 1;
} // namespace

// The sum of the pieces is returned, so a caller compares it with len to notice a short transfer.
// For len 5000 the pieces are 4096 bytes at addr and 904 at addr + 4096. The address travels in a
// 16-bit field, so addr + len must stay within 64 KiB.
int32_t CUsb::eepromPieces(bool write, uint32_t addr, uint8_t* buf, uint32_t len) {
    uint32_t total = 0;
    for (uint32_t i = 0; i * up::kPieceSize < len; ++i) {
        const uint32_t n = std::min(up::kPieceSize, len - i * up::kPieceSize);
        const VenRequest req{!write, write ? EepromWriteReq() : EepromReadReq(), uint16_t(addr + up::kPieceSize * i), 0};
        uint32_t got = 0;
        // The last argument is false: a timeout here comes back as an error without raising the
        // device failure event.
        if (int32_t hr = VenReq(req, buf + i * up::kPieceSize, n, &got, false); hr < 0) return hr;
        total += got;
    }
    ZTRACE_DEBUG("%s: ok, %u", write ? "WriteEEPROM" : "ReadEEPROM", total);
    return int32_t(total);
}

int32_t CUsb::ReadEEPROM(uint32_t addr, uint8_t* buf, uint32_t len) {
    if (!buf && len) return kHrInvalidArg;
    return eepromPieces(false, addr, buf, len);
}

int32_t CUsb::WriteEEPROM(uint32_t addr, const uint8_t* data, uint32_t len) {
    if (!data && len) return kHrInvalidArg;
    // The records that begin at address 0 must not overwrite one another.
    const EepromRecord incoming = classifyEepromRecord(data, len);
    // Only data recognised as a record and starting inside the first 72 bytes costs the extra
    // read; other writes go straight out.
    if (incoming != EepromRecord::None && addr < up::kNameRecordSize) {
        uint8_t head[up::kNameRecordSize] = {};
        const int32_t got = eepromPieces(false, 0, head, sizeof head);
        if (got < 0) return got;
        // The count read is passed along so that the check knows how much of head came from the
        // device.
        if (int32_t hr = checkEepromClash(incoming, addr, head, uint32_t(got)); hr < 0) return hr;
    }
    return eepromPieces(true, addr, const_cast<uint8_t*>(data), len);
}

int32_t CUsb::get_EEPROMSize() {
    uint8_t b[2] = {};
    if (int32_t hr = VenReq({true, up::kReqEepromSize, 0, 0}, b, 2, nullptr, false); hr < 0) return hr;
    // The high byte comes first: 0x20, 0x00 gives 8192.
    return b[0] * 256 + b[1];
}

// The 32-bit address is split over two fields: 0x12000 goes out as value 0x2000 and index 1.
// Errors and impossible counts both give 0, so callers compare the result with the size they asked
// for.
int32_t CUsb::bDPRead(uint8_t* buf, uint32_t len, uint32_t addr) {
    uint32_t got = 0;
    if (VenReq({true, up::kReqDefectRead, uint16_t(addr), uint16_t(addr >> 16)}, buf, len, &got, true) < 0 || got > len) return 0;
    ZTRACE_DEBUG("%s: addr = %u, size = %u, return = %u", "bDPRead", addr, len, got);
    return int32_t(got);
}

// All or nothing: one short piece makes the result 0, although buf may already hold the earlier
// pieces.
int32_t CUsb::ReadDefectData(uint32_t len, uint8_t* buf) {
    ZTRACE_DEBUG("%s: %u", "ReadDefect", len);
    if (len == 0 || !buf) return 0;
    for (uint32_t off = 0; off < len; off += up::kPieceSize) {
        const uint32_t n = std::min(up::kPieceSize, len - off);
        if (uint32_t(bDPRead(buf + off, n, off)) != n) return 0;
    }
    return int32_t(len);
}

uint32_t CUsb::ReadDefect(std::vector<uint8_t>& out) {
    uint8_t head[4] = {};
    uint32_t got = 0;
    if (VenReq({true, up::kReqDefectRead, 0, 0}, head, 4, &got, true) < 0 || got != 4) return 0;
    uint32_t L;
    std::memcpy(&L, head, 4);
    ZTRACE_DEBUG("%s: %u", "ReadDefect", L);
    // Bounding L before the addition below also keeps L + 32 from overflowing.
    if (L == 0 || L > up::kDefectAreaMax) return 0;
    // The serial's 32 bytes are read along with the block: L = 4096 gives 4128 bytes, fetched as
    // 4096 and 32. When L is at the maximum the cap leaves no room for them, which ReadSN tests
    // for.
    const uint32_t size = std::min(L + up::kSerialMax, up::kDefectAreaMax);
    ZTRACE_DEBUG("%s: %u", "ReadDefect", size);
    out.assign(size, 0);
    // Reading starts again at offset 0, so out includes the length word. After a failed piece out
    // keeps its size, and only the returned 0 tells that its content is incomplete.
    for (uint32_t off = 0; off < size; off += up::kPieceSize) {
        const uint32_t n = std::min(up::kPieceSize, size - off);
        if (uint32_t(bDPRead(out.data() + off, n, off)) != n) return 0;
    }
    return size;
}

// Returns how many bytes were accepted before the first failed or short piece. 10000 bytes go as
// 4096, 4096 and 1808; an error on the second piece returns 4096.
int32_t CUsb::WriteDefect(uint32_t len, const uint8_t* data) {
    ZTRACE_DEBUG("%s: %u", "WriteDefect", len);
    if (len == 0 || !data) return 0;
    uint32_t written = 0;
    for (uint32_t off = 0; off < len; off += up::kPieceSize) {
        const uint32_t n = std::min(up::kPieceSize, len - off);
        uint32_t got = 0;
        int32_t hr = VenReq({false, up::kReqDefectWrite, uint16_t(off), uint16_t(off >> 16)}, const_cast<uint8_t*>(data + off), n, &got,
                            true);
        ZTRACE_DEBUG("%s: addr = %u, size = %u, return = %u", "bDPWrite", off, n, got);
        if (hr < 0) break;
        written += got;
        if (got < n) break;
    }
    return int32_t(written);
}

int32_t CUsb::ReadSN(char* text, uint32_t capacity) {
    std::vector<uint8_t> area;
    const uint32_t size = ReadDefect(area);
    if (size == 0) return kHrFail;
    uint32_t L;
    // A non-zero size is at least 33 (L of 1 plus 32), so these four bytes exist.
    std::memcpy(&L, area.data(), 4);
    // The serial lies in the 32 bytes behind the block; only those are looked at.
    if (L <= 8 || area[4] != '2' || size < L + up::kSerialMax) return kHrFail;
    const char* sn = reinterpret_cast<const char*>(area.data() + L);
    const int n = ValidateSN(sn, up::kSerialMax);
    // The extra 1 is for the terminator: a serial of 20 characters needs a capacity of 21.
    if (n <= 0 || !text || uint32_t(n) + 1 > capacity) return kHrFail;
    std::memcpy(text, sn, size_t(n));
    text[n] = 0;
    return 0;
}

int32_t CUsb::WriteName(const char* name) {
    if (!name) return kHrInvalidArg;
    const size_t n = strnlen(name, up::kNameFieldSize);
    // At most 63 characters fit, so the zeroed record always keeps a terminator inside the 64-byte
    // field.
    if (n >= up::kNameFieldSize) return kHrInvalidArg;
    uint8_t rec[up::kNameRecordSize] = {};
    std::memcpy(rec, up::kNameMagic, 8);
    std::memcpy(rec + 8, name, n);
    // A name must not replace another record that lives at address 0.
    uint8_t head[up::kNameRecordSize] = {};
    uint32_t got = 0;
    if (int32_t hr = VenReq({true, EepromReadReq(), 0, 0}, head, sizeof head, &got, false); hr < 0) return hr;
    if (int32_t hr = checkEepromClash(EepromRecord::Name, 0, head, got); hr < 0) return hr;
    if (int32_t hr = VenReq({false, EepromWriteReq(), 0, 0}, rec, sizeof rec, &got, false); hr < 0) return hr;
    ZTRACE_DEBUG("%s: ok, %u", "WriteEEPROM", got);
    uint8_t back[up::kNameRecordSize] = {};
    if (int32_t hr = VenReq({true, EepromReadReq(), 0, 0}, back, sizeof back, &got, false); hr < 0) return hr;
    ZTRACE_DEBUG("%s: ok, %u", "ReadEEPROM", got);
    // The whole record is compared, zero padding included, so remains of a longer earlier name
    // count as a mismatch.
    return std::memcmp(rec, back, sizeof rec) == 0 ? 0 : kHrWriteVerify;
}

// A short read, a missing magic and an empty name each have their own code. The empty name gives
// 1, which is not negative, so testing for hr < 0 alone misses it. out is written only when 0 is
// returned.
int32_t CUsb::ReadName(char out[64]) {
    uint8_t rec[up::kNameRecordSize] = {};
    const int32_t got = ReadEEPROM(0, rec, sizeof rec);
    if (got < 0) return got;
    if (uint32_t(got) < up::kNameRecordSize) return kHrNotImpl;
    if (std::memcmp(rec, up::kNameMagic, 8) != 0) return kHrUnexpected;
    if (rec[8] == 0) return kHrFalse;
    std::memcpy(out, rec + 8, up::kNameFieldSize);
    out[up::kNameFieldSize - 1] = 0; // a record without its terminator stays inside the field
    return 0;
}

int32_t UsbReadNameByPath(const char16_t* path, char out[64]) {
    CUsb dev(nullptr, path);
    // The handle must be open first, because VenReq refuses to work without a device.
    int32_t hr = dev.NewHandle();
    if (hr < 0) return hr;
    return dev.ReadName(out);
}

int32_t CUsb::ReadPipe(uint8_t pipe, uint8_t* buf, uint32_t len, plat::Event* abort) {
    if (!dev_) return kHrUnexpected;
    if (backend_ == 1) {
        // The driver counts from 0 here: pipe 1 is sent as 0.
        const uint32_t in = uint32_t(pipe) - 1;
        auto r = dev_->ioctl(plat::kIoctlReadPipe, reinterpret_cast<const uint8_t*>(&in), 4, buf, len);
        return r.ok ? int32_t(r.transferred) : hrFromWin32Failure(r.error);
    }
    if (pipeEvent_) pipeEvent_->reset();
    // Bit 7 marks an IN endpoint in USB addressing: pipe 2 becomes 0x82.
    const uint8_t ep = uint8_t(pipe | 0x80);
    auto t = dev_->submitBulkIn(ep, buf, len);
    auto r = plat::usbWait(*t, plat::kUsbInfinite, abort);
    if (r.ok) return int32_t(r.transferred);
    if (r.error == plat::kErrOperationAborted) {
        ZTRACE_ERROR("%s: abort pipe = %u", "ReadPipe", unsigned(pipe));
        // The wait ended early, so the endpoint is aborted as well before returning.
        dev_->abortPipe(ep);
        return kHrUnexpected;
    }
    ZTRACE_ERROR("%s: errno = %u", "ReadPipe", r.error);
    if (r.error == plat::kErrInvalidFunction) return kHrInvalidArg;
    return hrFromWin32Failure(r.error);
}

int32_t CUsb::WritePipe(uint8_t pipe, const uint8_t* data, uint32_t len) {
    ZTRACE_VERBOSE("%s: %u, %p, %u", "WritePipe", unsigned(pipe), static_cast<const void*>(data), len);
    if (!dev_) return kHrUnexpected;
    plat::UsbResult r;
    if (backend_ == 1) {
        const uint32_t in = pipe;
        r = dev_->ioctl(plat::kIoctlWritePipe, reinterpret_cast<const uint8_t*>(&in), 4, const_cast<uint8_t*>(data), len);
    } else {
        r = dev_->writePipe(pipe, data, len);
    }
    return r.ok ? int32_t(r.transferred) : hrFromWin32Failure(r.error);
}

int32_t CUsb::FeedPipe(uint16_t count) {
    ZTRACE_VERBOSE("%s: %u", "FeedPipe", unsigned(count));
    return VenReq({false, up::kReqFeedPipe, count, 0}, nullptr, 0, nullptr, true);
}

// The length field of a control transfer has 16 bits, so len must stay below 65536; the result is
// the count actually moved.
int32_t CUsb::write_UART(const uint8_t* data, uint32_t len) {
    uint32_t got = 0;
    int32_t hr = VenReq({false, up::kReqUartWrite, 0, 0}, const_cast<uint8_t*>(data), len & 0xFFFF, &got, true);
    return hr < 0 ? hr : int32_t(got);
}

int32_t CUsb::read_UART(uint8_t* buf, uint32_t len) {
    uint32_t got = 0;
    int32_t hr = VenReq({true, up::kReqUartRead, 0, 0}, buf, len & 0xFFFF, &got, true);
    return hr < 0 ? hr : int32_t(got);
}

} // namespace zedra
