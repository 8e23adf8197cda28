// Constants of the camera's USB protocol, shared by the library and the
// simulated devices (which implement the device side on their own). The
// transfer mask is the one function both sides must compute alike.
#pragma once
#include <cstdint>

namespace zedra::usbproto {

inline constexpr uint16_t kVendorId = 0x0547;

// Device interface classes, as they appear at the end of interface paths.
inline constexpr const char16_t* kWinUsbClassGuid = u"{05476310-0000-0000-0000-000000000000}";
inline constexpr const char16_t* kUsbDeviceClassGuid = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// Vendor request codes.
enum Request : uint8_t {
    kReqLegacyInit = 0x01,
    kReqRegRead = 0x0A,
    kReqRegWrite = 0x0B,
    kReqFpgaRead = 0x0C,
    kReqAccRegWrite = 0x0D,
    kReqDeviceVersion = 0x10,
    kReqSet2630Format = 0x11,
    kReqSensorRegRead = 0x12,  // sensors reached through their own read and write codes
    kReqSensorRegWrite = 0x13,
    kReqCheckSelf = 0x16,
    kReqLegacyFini = 0x17,
    kReqFwVersion = 0x1E,
    kReqHwVersion = 0x1F,
    kReqDefectRead = 0x20,
    kReqDefectWrite = 0x21,
    kReqHwBulk = 0x22,
    kReqOsVersion = 0x23,
    kReqBank2Write = 0x26,
    kReqFirmwareRead = 0x28,  // 64-byte blocks: value = offset low 16 bits, index = high 16 bits
    kReqFirmwareWrite = 0x29, // 64-byte blocks: value = offset
    kReqDdrFlush = 0x2A,
    kReqEepromSize = 0x2B,
    kReqVariant = 0x2E,    // which of two sensors the camera carries (one byte)
    kReqSensorMode = 0x2F, // the second sensor of row 34: the resolution, for its column crop
    kReqDeviceReset = 0x30,
    kReqFlashWrite = 0x31,  // index = address
    kReqFlashRead = 0x32,   // index = address; answers the bytes it has
    kReqFlashErase = 0x33,  // index = sectors from address 0; one result byte, 0 = started
    kReqFlashBusy = 0x34,   // one byte, non-zero while erasing
    kReqUpdateMode = 0x35,  // index = mode, no data
    kReqFeedPipe = 0x36,
    kReqBulkStop = 0x37,
    kReqBridgeRegWrite = 0x51, // bridge-chip register (index) = value, unmasked
    kReqSt4State = 0x81,
    kReqSt4Pulse = 0x82, // 0x82 + direction (0..4)
    kReqNewOpen = 0x87,
    kReqNewClose = 0x88,
    kReqPause = 0x89,
    kReqStreamStart = 0x8A,
    kReqStreamStop = 0x8B,
    kReqHeartbeatPut = 0x92,
    kReqHeartbeatGet = 0x93,
    kReqHwEventEnable = 0x94,
    kReqHwEventState = 0x95,
    kReqGammaBlock = 0xD9,
    kReqRegBulk = 0xDA,
    kReqUartRead = 0xEB,
    kReqUartWrite = 0xEC,
    kReqLed = 0xED,
    kReqEepromWrite = 0xEE,
    kReqEepromRead = 0xEF,
    kReqUpdateFE = 0xFE, // out, no data: ends an update
};

// The update requests' flash: the request's value names the area (0 the
// sensor data; 255 the firmware, or the FPGA image while the update mode is
// 1), the index addresses it in 256-byte units, and an erase clears the one
// 64 KiB sector its index numbers. The serial firmware image (requests
// 0x28/0x29) is a memory of its own, moved in blocks of at most 64 bytes.
inline constexpr uint16_t kUpdateAreaSensor = 0;
inline constexpr uint16_t kUpdateAreaMain = 255;
inline constexpr uint16_t kUpdateModeFirmware = 0;
inline constexpr uint16_t kUpdateModeFpga = 1;
inline constexpr uint32_t kUpdateAreaBytes = 0x200000;
inline constexpr uint32_t kUpdateSectorBytes = 0x10000;
inline constexpr uint32_t kUpdateAddressUnit = 256;
inline constexpr uint32_t kSerialFirmwareBytes = 0x10000;
inline constexpr uint32_t kFirmwareBlockBytes = 64;

// Answer of the self-check request when the camera is ready.
inline constexpr uint8_t kSelfCheckReady = 8;
// Firmware revisions from this one on acknowledge register writes without data.
inline constexpr uint16_t kCurrentFirmwareRevision = 0x0100;

// Bridge-family frame tails: a tail that is not a whole number of these units
// is followed by an empty block, and the bridge may shift up to
// kBridgeTailShiftMax bytes of the tail into a block of their own.
inline constexpr uint32_t kBridgeTailUnit = 16384;
inline constexpr uint32_t kBridgeTailShiftMax = 32;

// Masked-write registers used for flash programming.
inline constexpr uint16_t kRegFlashAddrLow = 0x3300;
inline constexpr uint16_t kRegFlashAddrHigh = 0x3500;
inline constexpr uint16_t kRegFlashData = 0x3700;
inline constexpr uint16_t kRegFlashCommit = 0x2100;
inline constexpr uint16_t kRegFlashBusy = 0x2E00;

// EEPROM records.
inline constexpr char kNameMagic[8] = {'$', 'N', 'A', 'M', 'E', 'V', '1', '$'};
inline constexpr uint32_t kNameRecordSize = 72;
inline constexpr uint32_t kNameFieldSize = 64;
inline constexpr char kCfgMagic[4] = {'C', 'F', 'B', 'Z'};
inline constexpr uint8_t kAccessoryBlockMagic[2] = {0x58, 0x57}; // "XW"

// Defect area: the block length word is bounded, the serial follows the block.
inline constexpr uint32_t kDefectAreaMax = 4194304;
inline constexpr uint32_t kSerialMax = 32;
inline constexpr uint32_t kPieceSize = 4096;

// The transfer mask: mixes the per-open link key word with two constants,
// a rotation and a byte swap. Camera firmware computes the same.
constexpr uint16_t linkMask(uint16_t key) {
    uint16_t v = uint16_t(key ^ 0x5A3Cu);
    v = uint16_t((v << 5) | (v >> 11));
    v = uint16_t(v ^ 0xC3A1u);
    return uint16_t((v << 8) | (v >> 8));
}

} // namespace zedra::usbproto
