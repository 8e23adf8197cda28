// One simulated GenTL camera: its register space, its GenICam description (at
// a "local:" address or in a file of the producer's folder, plain or zipped)
// and its frames, rendered from the simulated scene at the size, format,
// exposure and gain its registers hold.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zedra::sim::gentl {

struct CameraOptions {
    std::string iface, deviceId;
    uint32_t width = 1280, height = 960;
    std::string colour = "RG"; // Bayer letters or "mono"
    std::string url = "local";
    std::string model; // default "Sim GenTL <w>x<h> <colour>": one model per sensor
    std::string cls;   // default "SimGentl <model>"; "-" leaves the node out
    std::string serial;
    bool packed = false;
    uint32_t failAnnounce = 0; // 1-based; 0 never
    uint32_t failEvent = 0;    // frames before EventGetData fails; 0 never
    uint32_t paceMs = 0;
    bool grabber = false; // the device module's own port serves a frame grabber's description
};

// Reads "key=value" words into options; false names the bad word in error.
bool parseCameraWords(const std::vector<std::string>& words, CameraOptions& o, std::string& error);

class SimGentlCamera {
public:
    SimGentlCamera(CameraOptions options, std::string producerFolder);

    const CameraOptions& options() const { return o_; }
    const std::string& deviceId() const { return o_.deviceId; }
    // The description's URL as GCGetPortURLInfo gives it.
    std::string url() const;
    const std::string& xml() const { return xml_; }

    // Port access: false for an address range outside the camera's space.
    bool read(uint64_t address, void* out, size_t length);
    bool write(uint64_t address, const void* data, size_t length);
    uint32_t reg(uint64_t address);

    // The frame grabber behind the device module's port (options().grabber).
    std::string grabberUrl() const;
    bool grabberRead(uint64_t address, void* out, size_t length);
    bool grabberWrite(uint64_t address, const void* data, size_t length);

    // Acquisition as the registers command it.
    bool acquisitionStopped();      // an AcquisitionStop came after the last start
    bool takeTrigger();             // in trigger mode: one software-triggered frame may go
    bool triggerMode();
    // Bytes of one frame at the current settings, and the frame itself.
    size_t frameBytes();
    void render(uint32_t frame, uint8_t* out, size_t capacity);

private:
    void setReg(uint64_t address, uint32_t value);
    void setText(uint64_t address, const std::string& text);
    void applyCommand(uint64_t address, uint32_t value);
    std::string buildXml() const;

    CameraOptions o_;
    std::string folder_;
    std::string xml_;      // plain description text
    std::string blob_;     // what the URL points at (zipped or plain)
    std::mutex mutex_;     // guards regs_ and the trigger state
    std::vector<uint8_t> regs_;
    std::string grabberXml_;
    std::vector<uint8_t> grabberRegs_; // guarded by mutex_
    uint32_t triggers_ = 0;
    bool stopped_ = false;
};

// A zip archive holding one file, stored without compression.
std::string storedZip(const std::string& name, const std::string& data);

} // namespace zedra::sim::gentl
