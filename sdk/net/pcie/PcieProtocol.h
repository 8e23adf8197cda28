// The frame-grabber board's register protocol: file offsets of the register
// file, the request, response and controller-command layouts and their
// checksums. Shared by the PCIe transport and the simulated board; every
// multi-byte field is big-endian.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra::pcieproto {

// Register-file offsets.
inline constexpr uint64_t kRequestWindow = 0x10000; // requests and controller commands are written here
inline constexpr uint64_t kReadAckOffset = 0x6000;  // acknowledge word of a read request
inline constexpr uint64_t kWriteAckOffset = 0x16000; // acknowledge word of a write request
inline constexpr uint64_t kResponseOffset = 0;       // response of a read request

// Register requests.
inline constexpr uint16_t kPreamble = 0x0100;
inline constexpr uint16_t kFlags = 0x4001;
inline constexpr uint16_t kCmdRead = 0x0800;
inline constexpr uint16_t kCmdWrite = 0x0802;
inline constexpr uint16_t kCmdReadAck = 0x0801; // the command field of a read response
inline constexpr size_t kReadRequestBytes = 28;
inline constexpr size_t kWriteRequestHeader = 24; // data follows
inline constexpr size_t kHeaderBytes = 16;         // of requests and responses alike
inline constexpr uint32_t kMaxReadBytes = 65535;
inline constexpr uint8_t kAckMark = 0xAA; // acknowledge word: AA AA, then the request id

// Response of a read request: the 16-byte header, then the data padded to 4
// bytes. Header fields: preamble, header checksum, payload checksum, channel
// (0), status (0 done), kCmdReadAck, data length, request id; the checksums
// follow the requests' rule over the words from offset 8 and then the data.
inline constexpr size_t kRespStatus = 8;

// Controller commands (no id, no checksums, no acknowledge).
inline constexpr uint16_t kCtrlPreamble = 0x0505;
inline constexpr uint8_t kCtrlMark = 0xA0;
inline constexpr size_t kCtrlBytes = 28;
inline constexpr uint8_t kCtrlMode = 0;
inline constexpr uint8_t kCtrlStop = 12;
inline constexpr uint8_t kCtrlStart = 14;
inline constexpr uint8_t kCtrlFixedPayload[12] = {0x01, 0x08, 0x0A, 0x08, 0x00, 0x08, 0, 0, 0, 0, 0, 0};

// Description manifest: the register holding the manifest table's address;
// the table's count word, then 64-byte entries (address at 8, size at 16).
inline constexpr uint64_t kManifestRegister = 0x1D0;
inline constexpr size_t kManifestEntryBytes = 64;

inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint64_t rd64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}
inline void wr16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }
inline void wr32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
inline void wr64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (56 - 8 * i));
}

// Ones'-complement sum of big-endian words, carries folded back in; an odd
// byte count is padded with a zero byte.
inline uint32_t onesSum(const uint8_t* p, size_t n, uint32_t sum = 0)
{
    for (size_t i = 0; i + 1 < n; i += 2) sum += uint32_t(p[i] << 8 | p[i + 1]);
    if (n & 1) sum += uint32_t(p[n - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return sum;
}

// Fills the two checksums of a request or response of n bytes (header included).
inline void sealPacket(uint8_t* pkt, size_t n)
{
    const uint32_t head = onesSum(pkt + 8, 8);
    wr16(pkt + 2, uint16_t(~head));
    wr16(pkt + 4, uint16_t(~onesSum(pkt + 16, n - 16, head)));
}
// Whether the two checksums of a packet of n bytes hold.
inline bool packetSealed(const uint8_t* pkt, size_t n)
{
    const uint32_t head = onesSum(pkt + 8, 8);
    return rd16(pkt + 2) == uint16_t(~head) && rd16(pkt + 4) == uint16_t(~onesSum(pkt + 16, n - 16, head));
}

} // namespace zedra::pcieproto
