// A simulated PCIe frame-grabber board with its camera, written from the
// board's side: the register file speaks the request / acknowledge /
// response protocol (checksums checked, bad requests never acknowledged),
// holds the description manifest and the zipped GenICam description, keeps
// the camera's feature registers and takes controller commands; the stream
// file hands out one frame of the simulated scene per read.
#pragma once
#include "platform/pcie/PcieBus.h"
#include "platform/sync/Event.h"
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zedra::sim {

struct SimPcieModel;

class SimPcieBoard : public plat::PcieDevice, public std::enable_shared_from_this<SimPcieBoard> {
public:
    // Knobs a test turns to make the board misbehave.
    struct Faults {
        uint32_t staleAcks = 0;    // acknowledge reads that still show the previous id
        bool neverAck = false;     // requests are taken but never acknowledged
        int32_t responseBytes = -1; // >= 0: a response read gives at most this many bytes
        bool badResponseId = false; // responses carry the wrong request id
        uint32_t zeroFrames = 0;   // stream reads that return no bytes
        uint32_t failedFrames = 0; // stream reads that fail
        bool noDescription = false; // the manifest names a size of 0
    };

    // preset: 1 colour 1280 x 960 "ZPC-1280C", 2 monochrome 640 x 480 "ZPC-640M"
    // (whose class name differs from its model name).
    explicit SimPcieBoard(int preset);
    ~SimPcieBoard() override;
    static int presetCount() { return 2; }

    std::unique_ptr<plat::PcieFile> open(const std::string& file, uint32_t& error) override;
    void unplugged() override;

    // ---- board side, for tests ----
    Faults& faults() { return faults_; }
    // Frames paced at the camera's frame time (default) or as fast as read.
    void setPacing(bool on) { pacing_ = on; }
    // A feature register's current value, and a direct write of one.
    uint32_t feature(const std::string& name) const;
    void setFeature(const std::string& name, uint32_t value);
    std::string userId() const;
    // Controller commands taken (command byte and 12-byte payload), requests
    // acknowledged and requests dropped for a bad checksum.
    struct Command {
        uint8_t code;
        uint8_t payload[12];
    };
    std::vector<Command> commands() const;
    uint32_t acknowledged() const { return acked_; }
    uint32_t badChecksums() const { return badChecksums_; }
    uint32_t flushes() const { return flushes_; }
    uint32_t framesSent() const { return framesSent_; }
    bool streaming() const { return streaming_; }
    // The raw description bytes the manifest points at (the zip).
    std::vector<uint8_t> descriptionFile() const;
    const SimPcieModel& model() const { return *model_; }

    // File operations (called by the board's open files).
    uint32_t registerRead(uint64_t offset, void* data, uint32_t length, uint32_t& done);
    uint32_t registerWrite(uint64_t offset, const void* data, uint32_t length, uint32_t& done);
    uint32_t streamRead(void* data, uint32_t length, uint32_t& done, plat::Event& cancel);
    uint32_t streamFlush();
    void closed(bool stream);

private:
    void handleRequest(const uint8_t* pkt, uint32_t length);
    void handleCommand(const uint8_t* pkt);
    void writeRegister(uint64_t addr, const uint8_t* data, size_t n);
    uint8_t byteAt(uint64_t addr) const;
    uint32_t regValue(uint64_t addr, uint32_t length) const;
    bool renderFrame(std::vector<uint8_t>& out);

    const SimPcieModel* model_;
    mutable std::mutex m_; // guards everything below but the atomics
    std::map<uint64_t, uint8_t> regs_;
    std::vector<uint8_t> zip_;
    uint8_t readAck_[4] = {}, writeAck_[4] = {}, prevReadAck_[4] = {};
    std::vector<uint8_t> response_;
    uint32_t staleLeft_ = 0;
    std::vector<Command> commands_;
    bool userOpen_ = false, streamOpen_ = false;
    uint32_t pendingTriggers_ = 0;
    uint32_t frameNo_ = 0;
    uint64_t nextDueMs_ = 0;
    Faults faults_;
    std::atomic<bool> pacing_{true}, streaming_{false}, gone_{false};
    std::atomic<uint32_t> acked_{0}, badChecksums_{0}, flushes_{0}, framesSent_{0};
    plat::Event wake_{true, false}; // set on unplug, stop and triggers: a waiting read looks again
};

// Plugs a board of the preset on the simulated PCIe bus; returns its
// interface path (empty for a preset that does not exist).
std::u16string plugPcieBoard(int preset);
std::u16string plugPcieBoard(std::shared_ptr<SimPcieBoard> board);
std::shared_ptr<SimPcieBoard> pcieBoard(const std::u16string& path);
void unplugPcieBoard(const std::u16string& path);
void unplugAllPcieBoards();

} // namespace zedra::sim
