// The Ethernet camera's memories: EEPROM and flash zones in 1024-byte
// commands, the defect table (in flash zone 1 or at the start of the EEPROM)
// and the serial port.
#include "sdk/net/GCam.h"
#include "sdk/net/GDesc.h"
#include "sdk/net/GImpl.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/Trace.h"
#include <algorithm>
#include <cstring>

namespace zedra {

using namespace gige;

namespace {
// Upper limit of 4194304 bytes for the length found in the camera's memory, so that a meaningless
// first word cannot cause a huge allocation.
constexpr uint32_t kMaxDefect = 4u << 20;
}

// 0 stands for a camera without EEPROM, and is also the answer after release().
int32_t GImpl::get_EEPROMSize() { return info_ ? int32_t(info_->desc.eepromSize) : 0; }

// Returns the number of bytes read, which can be less than asked for: a range that passes the end
// is shortened, while a start beyond the end is an error.
int32_t GImpl::ReadEEPROM(uint32_t addr, uint8_t* buf, uint32_t len)
{
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    // The channel test above covers info_ too, since release() clears both.
    const uint32_t size = info_->desc.eepromSize;
    if (size == 0) {
        ZTRACE_DEBUG("%s: zero, eeprom = %u", "ReadEEPROM", size);
        return kHrNotImpl;
    }
    if (addr >= size) {
        ZTRACE_DEBUG("%s: out of range, addr = %u, eeprom = %u", "ReadEEPROM", addr, size);
        return ZC_E_INVALIDARG;
    }
    // The sum is formed in 64 bits because a large len would wrap in 32 and pass the test. With
    // 8192 bytes of EEPROM, 500 bytes from address 8000 shrink to 192.
    if (uint64_t(addr) + len >= size) len = size - addr;
    if (!buf) {
        ZTRACE_ERROR("%s, hr = 0x%08x", "ReadEEPROM", uint32_t(ZC_E_INVALIDARG));
        return ZC_E_INVALIDARG;
    }
    for (uint32_t off = 0; off < len; off += uint32_t(kPiece)) {
        const uint32_t n = std::min<uint32_t>(uint32_t(kPiece), len - off);
        std::vector<uint8_t> reply;
        // Each piece gets extra waiting time by size: a full 1024 bytes give 1024 * 5 / 128 + 40 =
        // 80 ms.
        const int32_t hr = c->get(kParaEepromRead, {int32_t(n), int32_t(addr + off)}, reply, 0xFFFF, n * 5 / 128 + 40);
        if (hr < 0) {
            ZTRACE_ERROR("%s, hr = 0x%08x", "ReadEEPROM", uint32_t(hr));
            return hr;
        }
        // Copies no more than the piece asked for, so a longer reply cannot run past the caller's
        // buffer.
        const size_t got = std::min<size_t>(reply.size(), n);
        std::memcpy(buf + off, reply.data(), got);
        if (reply.size() != n) {
            ZTRACE_ERROR("%s, hr = 0x%08x", "ReadEEPROM", uint32_t(off + got));
            return int32_t(off + got); // a short piece ends the read with the count read
        }
    }
    ZTRACE_DEBUG("%s: ok, %u", "ReadEEPROM", len);
    return int32_t(len);
}

// Unlike the read, a range that passes the end is refused whole and nothing is written. If a later
// piece fails, the earlier ones stay written and the caller gets only the error.
int32_t GImpl::WriteEEPROM(uint32_t addr, const uint8_t* data, uint32_t len)
{
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    const uint32_t size = info_->desc.eepromSize;
    if (size == 0) {
        ZTRACE_DEBUG("%s: zero, eeprom = %u", "WriteEEPROM", size);
        return kHrNotImpl;
    }
    if (addr >= size || len > size || uint64_t(addr) + len > size) {
        ZTRACE_DEBUG("%s: out of range, addr = %u, bufferlen = %u, eeprom = %u", "WriteEEPROM", addr, len, size);
        return ZC_E_INVALIDARG;
    }
    if (len && !data) return ZC_E_INVALIDARG;
    for (uint32_t off = 0; off < len; off += uint32_t(kPiece)) {
        const uint32_t n = std::min<uint32_t>(uint32_t(kPiece), len - off);
        // Writing gets more time than reading: a full piece allows 1024 * 5 / 64 + 40 = 120 ms.
        const int32_t hr =
            c->put(kParaEepromWrite, {int32_t(n), int32_t(addr + off)}, true, n * 5 / 64 + 40, data + off, n);
        if (hr < 0) {
            ZTRACE_ERROR("%s, hr = 0x%08x", "WriteEEPROM", uint32_t(hr));
            return hr;
        }
    }
    ZTRACE_DEBUG("%s: ok, %u", "WriteEEPROM", len);
    return int32_t(len);
}

// The top byte of op is the zone and the low 24 bits are the operation: 0 to 2 return sizes, 3
// asks whether the flash is busy, 4 reads, 5 writes, 6 erases. Thus (1 << 24) | 4 reads zone 1. A
// read returns the bytes copied, while write and erase return only a status.
int32_t GImpl::RwcFlash(uint32_t op, uint32_t addr, uint32_t len, void* buffer)
{
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    const GDesc& d = info_->desc;
    const uint32_t zone = op >> 24, kind = op & 0xFFFFFF;
    const bool own = zone == 255 || zone == 3; // the camera's own area, commands 4 to 7
    // Each listed zone has its own range of ids: zone 1 adds 0x10000 to the zone commands.
    const uint32_t zoneBase = zone << 16;
    auto listed = [&]() -> bool {
        if (zone < d.flashZones.size()) return true;
        ZTRACE_ERROR("%s: bad, zone = %u", "RwcFlash", zone);
        return false;
    };
    switch (kind) {
    case 0:
        return zone < d.flashZones.size() ? int32_t(d.flashZones[zone]) : ZC_E_INVALIDARG;
    case 1:
        return int32_t(d.eraseBlock);
    case 2:
        return int32_t(kPiece);
    case 3: {
        if (!own && !listed()) return ZC_E_INVALIDARG;
        int32_t v = 0;
        const int32_t hr = getPara(own ? kParaFlashBusy : zoneBase + kParaZoneBusy, v);
        if (hr < 0) return hr;
        // Pending is an answer and not a fault: the caller asks again until it gets 0.
        return v != 0 ? ZC_E_PENDING : 0;
    }
    case 84:
        return 3000;
    case 4:
    case 5:
    case 6:
        break;
    default:
        return ZC_E_INVALIDARG;
    }
    if (kind != 6) {
        // Reads and writes start on a piece boundary and cover one piece at most. Together with
        // the unit test below, a read of a listed zone must be exactly one piece, while the
        // camera's own area also takes shorter ones.
        if (!buffer || addr % kPiece || len > kPiece || (kind == 4 && len == 0)) {
            ZTRACE_ERROR("%s: bad, addr = %u, len = %u, p = %p", "RwcFlash", addr, len, buffer);
            return ZC_E_INVALIDARG;
        }
    }
    if (!own) {
        if (!listed()) return ZC_E_INVALIDARG;
        const uint32_t unit = kind == 6 ? d.eraseBlock : uint32_t(kPiece);
        // Erasing works in erase blocks, the rest in pieces. A unit of 0 must be caught first, as
        // the remainder by zero is undefined.
        if (unit == 0 || addr % unit || len % unit) {
            ZTRACE_ERROR("%s: bad, addr = %u, len = %u", "RwcFlash", addr, len);
            return ZC_E_INVALIDARG;
        }
        const uint32_t size = d.flashZones[zone];
        if (addr >= size || len > size || uint64_t(addr) + len > size) {
            ZTRACE_ERROR("%s: out of range, addr = %u, len = %u, size = %u", "RwcFlash", addr, len, size);
            return ZC_E_INVALIDARG;
        }
    }
    if (kind == 4) {
        std::vector<uint8_t> reply;
        const int32_t hr =
            c->get(own ? kParaFlashRead : zoneBase + kParaZoneRead, {int32_t(addr)}, reply, 0xFFFF, len * 5 / 1024);
        if (hr < 0) return hr;
        // The count copied, never more than the caller's buffer holds.
        const size_t n = std::min<size_t>(reply.size(), len);
        std::memcpy(buffer, reply.data(), n);
        return int32_t(n);
    }
    if (kind == 5)
        return c->put(own ? kParaFlashWrite : zoneBase + kParaZoneWrite, {int32_t(addr)}, true, 0,
                      static_cast<const uint8_t*>(buffer), len);
    // For the camera's own area the address and length are not sent; the last value only tells
    // zone 3 from zone 255.
    if (own) return put(kParaFlashErase, {0, 0, zone == 3 ? 1 : 0});
    return put(zoneBase + kParaZoneErase, {int32_t(addr), int32_t(len)});
}

// True when the description lists a zone 1 with a size other than 0; otherwise the table is looked
// for in the EEPROM.
bool GImpl::defectInFlash() const
{
    return info_ && info_->desc.flashZones.size() >= 2 && info_->desc.flashZones[1] != 0;
}

// Covers only tables kept in the EEPROM, as WriteDefect() does. For a table in flash, ReadDefect()
// is the way to read it.
int32_t GImpl::ReadDefectData(uint32_t size, uint8_t* buffer)
{
    if (defectInFlash()) return kHrNotImpl;
    return ReadEEPROM(0, buffer, size);
}

int32_t GImpl::WriteDefect(uint32_t length, const uint8_t* data)
{
    if (defectInFlash()) return kHrNotImpl;
    return WriteEEPROM(0, data, length);
}

// Uses the channel's copy if there is one, otherwise reads the first piece from flash or EEPROM.
// Its first 32-bit word is the length of the table, counted from that word itself, and decides how
// much more to read.
uint32_t GImpl::ReadDefect(std::vector<uint8_t>& out)
{
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return 0;
    if (c->defectCopy(out)) return uint32_t(out.size());
    std::vector<uint8_t> first(kPiece);
    if (defectInFlash()) {
        const uint32_t op = (1u << 24) | 4;
        // Anything but a full piece counts as a failure, here and for the later blocks.
        if (RwcFlash(op, 0, uint32_t(kPiece), first.data()) != int32_t(kPiece)) return 0;
        const uint32_t want = rd32(first.data());
        if (want < 1 || want > kMaxDefect) {
            ZTRACE_DEBUG("%s: bad, want = %u", "ReadDefect", want);
            return 0;
        }
        if (want <= kPiece) {
            out.assign(first.begin(), first.begin() + want);
            return want;
        }
        const uint32_t blocks = (want + uint32_t(kPiece) - 1) / uint32_t(kPiece);
        // The buffer is sized in whole blocks because zone reads must be full pieces: a table of
        // 2500 bytes takes 3 blocks or 3072 bytes, and is cut to 2500 at the end.
        out.assign(size_t(blocks) * kPiece, 0);
        // Starts at 1, since block 0 is already in first and is copied in afterwards.
        for (uint32_t i = 1; i < blocks; ++i)
            if (RwcFlash(op, i * uint32_t(kPiece), uint32_t(kPiece), out.data() + i * kPiece) != int32_t(kPiece)) return 0;
        std::copy(first.begin(), first.end(), out.begin());
        out.resize(want);
        return want;
    }
    const uint32_t size = info_->desc.eepromSize;
    if (size == 0) {
        ZTRACE_ERROR("%s: zero, eeprom = %u", "ReadDefect", size);
        return uint32_t(kHrNotImpl);
    }
    if (ReadEEPROM(0, first.data(), uint32_t(kPiece)) != int32_t(kPiece)) return 0;
    const uint32_t want = rd32(first.data());
    // The length must also fit the EEPROM, or the second read would be shortened and not match the
    // count expected.
    if (want < 1 || want > kMaxDefect || want > size) {
        ZTRACE_DEBUG("%s: bad, want = %u, eeprom = %u", "ReadDefect", want, size);
        return 0;
    }
    if (want <= kPiece) {
        out.assign(first.begin(), first.begin() + want);
        return want;
    }
    // The EEPROM takes any length, so only the remainder is read: 2500 - 1024 = 1476 bytes.
    std::vector<uint8_t> rest(want - kPiece);
    if (ReadEEPROM(uint32_t(kPiece), rest.data(), uint32_t(rest.size())) != int32_t(rest.size())) return 0;
    out = first;
    out.insert(out.end(), rest.begin(), rest.end());
    return want;
}

// Data longer than one piece is split by putPieces(), so 3000 bytes go out as 3 commands. The
// result is a status and not a count.
int32_t GImpl::write_UART(const uint8_t* data, uint32_t length)
{
    if (!needs(kParaUartWrite)) return kHrNotImpl;
    length %= 65536;
    if (length && !data) return ZC_E_INVALIDARG;
    return putPieces(kParaUartWrite, data, length);
}

// The write parameter vouches for the port in both directions. The result is the number of bytes
// copied, which may be less than length.
int32_t GImpl::read_UART(uint8_t* buffer, uint32_t length)
{
    if (!needs(kParaUartWrite)) return kHrNotImpl;
    length %= 65536;
    if (!buffer || length == 0) return ZC_E_INVALIDARG;
    const std::shared_ptr<GCam> c = cam_;
    if (!c) return kHrUnexpected;
    std::vector<uint8_t> reply;
    const int32_t hr = c->get(kParaUartRead, {int32_t(length)}, reply, 0xFFFF);
    if (hr < 0) return hr;
    // The count copied into the caller's buffer.
    const size_t n = std::min<size_t>(reply.size(), length);
    std::memcpy(buffer, reply.data(), n);
    return int32_t(n);
}

} // namespace zedra
