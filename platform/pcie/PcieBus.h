// The frame-grabber board driver's device files as the PCIe transport reaches
// them: boards listed by interface path, and per board a register file
// ("<path>\user") and a stream file ("<path>\c2h_0") with positioned reads and
// writes and I/O control. Linux has no such driver here: boards come from the
// simulated side (sim/pcie) through plugPcie.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zedra::plat {

// Interface class of the boards, as it ends every interface path (lower case).
inline constexpr char16_t kPcieInterfaceClass[] = u"{a8af2540-e35c-458a-b92c-7236b55ec8d9}";
// I/O control codes: the driver's version text (register file) and a stream flush (stream file).
inline constexpr uint32_t kIoctlPcieVersion = 0x220004;
inline constexpr uint32_t kIoctlPcieFlush = 0x220024;
// Windows error codes the files answer with.
inline constexpr uint32_t kPcieErrorFileNotFound = 2;
inline constexpr uint32_t kPcieErrorGenFailure = 31;
inline constexpr uint32_t kPcieErrorSharingViolation = 32;
inline constexpr uint32_t kPcieErrorInvalidFunction = 1;
inline constexpr uint32_t kPcieErrorOperationAborted = 995;

// One open device file. Transfers answer 0 or a Windows error code and set
// `done` to the bytes moved; a stream file ignores the offset and blocks
// until a frame is there.
class PcieFile {
public:
    virtual ~PcieFile() = default;
    virtual uint32_t readAt(uint64_t offset, void* data, uint32_t length, uint32_t& done) = 0;
    virtual uint32_t writeAt(uint64_t offset, const void* data, uint32_t length, uint32_t& done) = 0;
    virtual uint32_t ioControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                               uint32_t& returned) = 0;
    // Makes a blocked transfer return kPcieErrorOperationAborted, as a
    // cancel of the file's pending I/O does.
    virtual void cancel() {}
};

// A board as its driver publishes it (the device's side).
class PcieDevice {
public:
    virtual ~PcieDevice() = default;
    // Opens "user" or "c2h_0"; null with error set otherwise.
    virtual std::unique_ptr<PcieFile> open(const std::string& file, uint32_t& error) = 0;
    // The board left the bus: its open files fail from now on.
    virtual void unplugged() {}
};

// Interface paths of the boards present, in plug order.
std::vector<std::u16string> pcieInterfaces();
// Opens an interface path followed by "\user" or "\c2h_0".
std::unique_ptr<PcieFile> openPcieFile(const std::u16string& path, uint32_t& error);

// Puts a board on the bus and returns its interface path
// ("\\?\pci#ven_....#<instance>#{class}").
std::u16string plugPcie(std::shared_ptr<PcieDevice> device);
void unplugPcie(const std::u16string& path);
void unplugAllPcie();

} // namespace zedra::plat
