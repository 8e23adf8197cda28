// The video-control units of a UVC device, read from its USB configuration
// descriptors (the sysfs "descriptors" file): the camera terminal, the
// processing unit, the extension units with their unit ids and GUIDs, and the
// streaming output terminal, in descriptor order. This order is the device's
// topology: a node-addressed request names a unit by its index here.
#pragma once
#include "platform/uvc/UvcTypes.h"
#include <cstdint>
#include <vector>

namespace zedra::plat::uvc {

struct UvcUnit {
    Guid type;          // kNodeCameraTerminal, kNodeVideoProcessing, kNodeDevSpecific, kNodeVideoStreaming
    uint8_t id = 0;     // bTerminalID / bUnitID
    Guid extension;     // extension units: guidExtensionCode
};

// The units of the video-control interface numbered vcInterface (the interface
// the video node hangs on); empty when the bytes hold none. Malformed
// descriptors end the walk: what was read before them stands.
std::vector<UvcUnit> parseUvcUnits(const uint8_t* bytes, size_t length, int vcInterface);

// UVC's class-specific numbers, shared with the test bridge that writes such descriptors.
namespace uvcdesc {
inline constexpr uint8_t kInterface = 0x04;
inline constexpr uint8_t kCsInterface = 0x24;
inline constexpr uint8_t kClassVideo = 0x0E;
inline constexpr uint8_t kSubclassControl = 0x01;
inline constexpr uint8_t kVcInputTerminal = 0x02;
inline constexpr uint8_t kVcOutputTerminal = 0x03;
inline constexpr uint8_t kVcProcessingUnit = 0x05;
inline constexpr uint8_t kVcExtensionUnit = 0x06;
inline constexpr uint16_t kCameraTerminal = 0x0201;
inline constexpr uint16_t kStreamingTerminal = 0x0101;
} // namespace uvcdesc

} // namespace zedra::plat::uvc
