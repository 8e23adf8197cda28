// Facts of the Ethernet cameras' own UDP protocol, shared by the library and
// the simulated camera and driver: ports, datagram kinds and layouts,
// parameter ids with special meaning, stream packets, and the packet
// driver's request codes and record offsets. Numbers on the wire are
// little-endian unless noted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zedra::gige {

inline constexpr uint8_t kMagic0 = 'X', kMagic1 = 'W';
inline constexpr uint16_t kDiscoveryPort = 59018;
// Every datagram the host sends is at least this long (zero-filled).
inline constexpr size_t kMinDatagram = 30;
inline constexpr size_t kMaxDiscoveryReply = 1500;

// Byte 3 of discovery and manager datagrams.
inline constexpr uint8_t kKindDiscovery = 'B';
inline constexpr uint8_t kKindManagerRequest = 'P';
inline constexpr uint8_t kKindManagerReply = 'R';

// Byte 3 of command datagrams (byte 2 is the channel's open number).
inline constexpr uint8_t kKindOpen = 'O', kKindClose = 'C', kKindPut = 'P', kKindGet = 'G';
inline constexpr uint8_t kKindReply = 'R', kKindReplyStatus = 'r', kKindEvent = 'E', kKindNotify = 'N';
inline constexpr uint8_t kKindAck = 'A';
inline constexpr uint8_t kOpenBusy = 'B'; // byte 4 of an open reply from a camera held elsewhere

// Parameter ids with a meaning of their own.
inline constexpr uint32_t kParaSetMac = 0;
inline constexpr uint32_t kParaSetIp = 1;
inline constexpr uint32_t kParaName = 2;
inline constexpr uint32_t kParaReset = 3;
inline constexpr uint32_t kParaFlashRead = 4, kParaFlashWrite = 5, kParaFlashErase = 6, kParaFlashBusy = 7;
inline constexpr uint32_t kParaPause = 8;
inline constexpr uint32_t kParaExpoTime = 11, kParaExpoGain = 12, kParaSpeed = 15;
inline constexpr uint32_t kParaBlackLevel = 18;
inline constexpr uint32_t kParaHeartbeat = 62;
inline constexpr uint32_t kParaHeartbeatTimeout = 60;
inline constexpr uint32_t kParaOem = 58, kParaProductDate = 59;
inline constexpr uint32_t kParaCmdSeq = 82;
inline constexpr uint32_t kParaTrigger = 0x2029;
// Block reads answer 1288 bytes, block writes carry 1300 (see GCam).
inline constexpr uint32_t kParaEnumWrite = 0x4008, kParaEnum = 0x4009;
inline constexpr uint32_t kParaEepromRead = 0x4010, kParaEepromWrite = 0x4011;
inline constexpr uint32_t kParaUartWrite = 8300, kParaUartRead = 8304;
inline constexpr uint32_t kParaZoneRead = 0x4004, kParaZoneWrite = 0x4005, kParaZoneErase = 0x4006,
                          kParaZoneBusy = 0x4007;
inline constexpr uint32_t kParaOpen = 0x10000000, kParaClose = 0x10000001, kParaPreStart = 0x10000002;
inline constexpr uint32_t kLocalIds = 0x20000000;
inline constexpr uint32_t kParaCancel = 0x20000001, kParaGvcpTimeout = 0x20000002, kParaGvcpRetry = 0x20000003,
                          kParaGvcpLost = 0x20000004;
inline constexpr uint32_t kStreamIds = 0x40000000;
inline constexpr uint32_t kStreamWaitPercent = 0x40000001, kStreamFlush = 0x40000002, kStreamPause = 0x40000003,
                          kStreamLost = 0x40000004, kStreamForwardLost = 0x40000005,
                          kStreamForwardLostNum = 0x40000006, kStreamTiming = 0x40000007;
// Status values the camera reports on its own ("N" datagrams).
inline constexpr uint32_t kStatusIds[] = {34, 4131, 4132, 4133, 4148, 4127};
inline bool isStatusId(uint32_t id)
{
    for (uint32_t s : kStatusIds)
        if (s == id) return true;
    return false;
}
// Memory areas: the third byte of the id selects the zone.
inline bool isZoneRead(uint32_t id) { return (id & 0xFF00FFFFu) == kParaZoneRead; }
inline bool isZoneWrite(uint32_t id) { return (id & 0xFF00FFFFu) == kParaZoneWrite; }

// Command datagram sizes by layout.
inline constexpr size_t kHeaderBytes = 12;     // magic, open number, kind, sequence, id
inline constexpr size_t kPlainCommand = 28;    // header + four value words
inline constexpr size_t kTextCommand = 1300;   // ids 2, 58, 59 and 0x4008, 0x4011
inline constexpr size_t kFlashCommand = 1040;  // id 5
inline constexpr size_t kZoneCommand = 1044;   // 0x4005 family
inline constexpr size_t kPiece = 1024;         // largest data block of one command
// Reply data sizes of the block reads.
inline constexpr size_t kTextReply = 1288, kFlashReply = 1028, kZoneReply = 1032;
inline constexpr size_t kHeartbeatBytes = 12;
inline constexpr size_t kNotifyMin = 28;

// Stream packets: data packets from the camera carry a 16-byte header (18
// with two bytes before it for header kind 1).
inline constexpr uint8_t kStreamStart = 'S', kStreamStop = 'T', kStreamAck = 'A', kStreamLostReq = 'L',
                         kStreamDrop = 'D';
inline constexpr size_t kStreamHeader = 16;
inline constexpr size_t kStartPacketFixed = 18;
inline constexpr size_t kLostRequestBytes = 16;
// Packet-size code of the start packet from the payload bytes per packet.
inline uint8_t packetSizeCode(uint32_t payload)
{
    if (payload >= 8800) return 3;
    if (payload >= 8000) return 0;
    if (payload >= 6400) return 4;
    if (payload < 4000) return 1;
    return 2;
}
inline uint32_t payloadOfCode(uint8_t code)
{
    static constexpr uint32_t kPayload[5] = {8000, 1408, 4000, 8800, 6400};
    return code < 5 ? kPayload[code] : 1408;
}

// Frame trailer items: the width of each kind's value.
inline uint32_t trailerItemWidth(uint16_t kind)
{
    static constexpr uint8_t kWidth[13] = {4, 8, 4, 2, 2, 4, 4, 8, 4, 4, 4, 8, 4};
    return kind < 13 ? kWidth[kind] : 0;
}
inline constexpr uint16_t kTrailerGps = 13;
inline constexpr uint32_t kGpsRecordBytes = 60; // the camera's GPS and UTC record

// The packet filter driver: device name, request codes and records.
inline constexpr const char* kDriverName = "nflowdrv";
inline constexpr uint32_t kDrvVersion = 0x170004, kDrvTiming = 0x170010, kDrvPut = 0x170014,
                          kDrvStats = 0x170018, kDrvSelect = 0x17001C, kDrvBind = 0x170020,
                          kDrvNextEvent = 0x170027, kDrvRequeue = 0x17002B;
inline constexpr size_t kDriverStatsBytes = 56;
inline constexpr size_t kBindRecordBytes = 120;
inline constexpr size_t kBindFixedBytes = 200, kBindPerBuffer = 64;
inline constexpr size_t kBindSharedBlock = 120, kBindFrameBytes = 128, kBindCount = 132, kBindBufferBase = 176,
                        kBindBufferData = 192;
// Offsets inside the 120-byte bind record.
inline constexpr size_t kBrCapacity = 0, kBrHeaderKind = 4, kBrHsize = 8, kBrDsize = 12, kBrPacket = 16,
                        kBrNode = 20, kBrWait = 24, kBrOpenNumber = 28, kBrAdapterMac = 40, kBrCameraMac = 46,
                        kBrEtherType = 52, kBrCameraIp = 56, kBrLocalIp = 60, kBrCameraPort = 64,
                        kBrLocalPort = 66, kBrTemplate = 68, kBrWakeEvent = 112;
inline constexpr size_t kSharedBlockBytes = 48;
inline constexpr uint32_t kDrvEventStatus = 0, kDrvEventFrame = 1, kDrvEventRestart = 2;
// Driver status of a NIC on which the driver is disabled.
inline constexpr uint32_t kDrvStatusDisabled = 0xC00002B6;

// Little-endian access.
inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint64_t rd64(const uint8_t* p) { return uint64_t(rd32(p)) | uint64_t(rd32(p + 4)) << 32; }
inline void wr16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void wr32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void wr64(uint8_t* p, uint64_t v)
{
    wr32(p, uint32_t(v));
    wr32(p + 4, uint32_t(v >> 32));
}

} // namespace zedra::gige
