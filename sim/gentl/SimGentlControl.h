// The test producer's own controls, beside its GenTL entry points: tests load
// the same .cti file the library loads (one instance per file) and call these
// to describe the world the producer serves and to watch what was asked of it.
//
// World text, one line each (blank lines and '#' comments ignored):
//   iface <id> <type>                    an interface of transport-layer type <type> ("CXP", "CL", ...)
//   cam <iface> <device id> [key=value]  a camera on that interface; keys below
// Camera keys: width, height (sensor size; 1280 x 960), colour=RG|GB|BG|GR|mono
// (RG), url=local|localzip|file|filezip|none|<literal URL> (local), model
// (DeviceModelName, "Sim GenTL <w>x<h> <colour>": the library keeps one model
// row per class text), cls (ClsName, "SimGentl <model>"; "-" leaves the node out),
// serial (DeviceID), packed=1 (also list the 12-bit packed format),
// failannounce=N (refuse the N-th DSAnnounceBuffer, 1 = first),
// failevent=N (EventGetData fails after N frames), pace=ms (frame interval, 0),
// grabber=1 (the device module's port serves a frame grabber's description
// with Width, Height and PixelFormat; zsim_gentl_read_grabber reads it).
// Without a call to zsim_gentl_configure the world is $ZEDRA_SIM_GENTL, else
// one "CXP" interface "IF0" with one camera "DEV0".
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
// Replaces the world (open handles of the old one stay valid and answer
// errors); returns the number of cameras, or -1 for a line it cannot read.
int zsim_gentl_configure(const char* world);
// Plugs (adds) or unplugs a camera while the producer runs; 0 on success.
int zsim_gentl_plug(const char* line);
int zsim_gentl_unplug(const char* deviceId);
// The call log: one line per entry point called ("GCInitLib", "IFOpenDevice DEV0 4",
// "GCWritePort DEV0 0x22c 4", ...), copied into out (cut to size, always
// terminated); returns its full length. clear empties it.
size_t zsim_gentl_log(char* out, size_t size);
void zsim_gentl_clear_log();
// A camera's register bytes (little-endian words); 0 on success.
int zsim_gentl_read(const char* deviceId, uint64_t address, void* out, size_t length);
int zsim_gentl_read_grabber(const char* deviceId, uint64_t address, void* out, size_t length);
// Frames the camera's streams delivered so far.
uint32_t zsim_gentl_frames(const char* deviceId);
}

namespace zedra::sim::gentl {
// Register addresses of the simulated camera (the description maps features
// onto them; tests read them back through zsim_gentl_read).
inline constexpr uint64_t kRegModelName = 0x100, kRegClsName = 0x120, kRegDeviceId = 0x140,
                          kRegUserId = 0x160, kRegFpgaVersion = 0x180, kRegHardwareVersion = 0x1A0,
                          kRegProductionDate = 0x1C0;
inline constexpr uint32_t kStringLength = 32;
inline constexpr uint64_t kRegSensorWidth = 0x200, kRegSensorHeight = 0x204, kRegWidth = 0x208,
                          kRegHeight = 0x20C, kRegOffsetX = 0x210, kRegOffsetY = 0x214,
                          kRegExposureTime = 0x218, kRegGain = 0x21C, kRegPixelFormat = 0x220,
                          kRegTriggerMode = 0x224, kRegSoftwareTriggerAlwaysEnable = 0x228,
                          kRegAcquisitionStart = 0x22C, kRegAcquisitionStop = 0x230,
                          kRegSoftwareTrigger = 0x234, kRegBurstCounter = 0x238, kRegBinning = 0x240,
                          kRegBinningMode = 0x244, kRegRoiEnable = 0x248, kRegSensorTemperature = 0x24C,
                          kRegFrameRate = 0x250, kRegMaxFrameRate = 0x254, kRegMinFrameRate = 0x258,
                          kRegBlackLevel = 0x25C, kRegDeviceReset = 0x260, kRegActualExposureTime = 0x264,
                          kRegUptime = 0x268, kRegTriggerSource = 0x270, kRegTecEnable = 0x280,
                          kRegTecTarget = 0x284, kRegFan = 0x288;
inline constexpr uint64_t kRegisterSpace = 0x1000;
// The frame grabber's registers and description (grabber=1).
inline constexpr uint64_t kGrabberWidth = 0x10, kGrabberHeight = 0x14, kGrabberPixelFormat = 0x18,
                          kGrabberSpace = 0x100, kGrabberXmlAddress = 0x20000;
// The description lies at this address for "local:" URLs.
inline constexpr uint64_t kXmlAddress = 0x10000;
// Pixel-format values of the description's entries.
inline constexpr uint32_t kPfMono8 = 0x01080001, kPfMono12 = 0x01100005, kPfMono12Packed = 0x010C0006,
                          kPfBayer8 = 0x01080008, kPfBayer12 = 0x01100010, kPfBayer12Packed = 0x010C002A;
} // namespace zedra::sim::gentl
