// The command channel of one Ethernet camera: its identity and description,
// its device and model records, two sockets to the camera, the request queue
// with one request in flight, waiting callers, resends after time-outs, the
// heartbeat, events and status notifications, the watchdog, and (with the
// camera open) the open number, the frame functions and the stream engine.
// All network input and output runs on the manager thread; callers queue
// requests, wake the manager loop and wait.
#pragma once
#include "platform/net/UdpSocket.h"
#include "sdk/net/GCmd.h"
#include "sdk/net/GDesc.h"
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace zedra {

class GEng;
class GMngr;
class Implcfg;
struct FrontBuffer;
struct GNic;
struct GPkt;

// The 56-byte stream statistics record.
struct StreamStats {
    uint64_t recv = 0, forwardLost = 0, backwardLost = 0;
    uint32_t totalFrames = 0, discard = 0, ack = 0, drop = 0;
    uint64_t duplicated = 0, behind = 0;
};
static_assert(sizeof(StreamStats) == 56);

// The stream window, its rectangles and buffers for GCam::start.
struct GStreamSetup {
    uint8_t resolution = 0;
    uint8_t pixelFormat = 0;
    uint32_t waitPercent = 0;
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    std::vector<std::array<uint32_t, 4>> windows;
    FrontBuffer* const* buffers = nullptr;
    uint32_t count = 0;
};

class GCam : public GQueue {
public:
    using SocketFrameFn = std::function<void(GPkt* const* packets, uint32_t count)>;
    using DriverFrameFn = std::function<void(FrontBuffer* buffer, uint32_t length)>;
    using EventFn = std::function<void(uint32_t event, int32_t length, const uint8_t* data)>;

    GCam(GMngr& manager, std::shared_ptr<GNic> nic, int hsize, int dsize, const GInfo& info,
         const ModelInfoV2* model);
    ~GCam() override;

    // ---- Requests (any thread but the manager's) ----
    // A write or action; waits for the result when asked. 0 or an HRESULT.
    int32_t put(uint32_t id, std::initializer_list<int32_t> values, bool wait = true, uint32_t extraMs = 0,
                const uint8_t* data = nullptr, size_t length = 0);
    int32_t put(const GCmdPtr& cmd, bool wait, uint32_t extraMs);
    // A read: the reply data, checked against its id's rule, into out.
    int32_t get(uint32_t id, std::initializer_list<int32_t> values, std::vector<uint8_t>& out, uint16_t expected,
                uint32_t extraMs = 0);
    // A block: identity writes through the manager, long ones in pieces.
    int32_t putBlock(uint32_t id, const uint8_t* data, uint32_t length, uint32_t extraMs);
    // Broadcast through the camera's adapter by the manager, and waited for.
    int32_t mngrPut(const GCmdPtr& cmd);
    // The channel's information by name: a count, 0 or an HRESULT.
    int32_t query(const char* name, void* out, int32_t length);
    // A status value the camera reported; false when none came.
    bool statusValue(uint32_t id, int32_t& value);
    void deliverEvent(uint32_t id, int32_t length, const uint8_t* data);

    // ---- Open and close (the camera object's) ----
    int32_t open(Implcfg* store, SocketFrameFn socketFrame, DriverFrameFn driverFrame, EventFn event);
    void close();
    uint8_t openNumber() const { return openNumber_.load(); }
    // Calls into the frame and event functions count themselves in and out;
    // false once the channel is closed.
    bool enterCall();
    void leaveCall() { busy_.fetch_sub(1); }
    const SocketFrameFn& socketFrame() const { return socketFrame_; }
    const DriverFrameFn& driverFrame() const { return driverFrame_; }
    const EventFn& eventFn() const { return event_; }
    Implcfg* store() const { return store_; }

    // ---- The stream ----
    int32_t start(const GStreamSetup& setup);
    int32_t stop();
    int32_t cycle(FrontBuffer* const* buffers, uint32_t count);
    std::shared_ptr<GEng> engine() const;
    // The defect table copy the processing settings hand over.
    void setDefectCopy(const uint8_t* data, uint32_t length);
    bool defectCopy(std::vector<uint8_t>& out);

    // ---- Manager thread ----
    void sendNext();
    void readCommands();
    bool timeout(); // true: silent for too long, remove the camera
    void heard();
    int commandFd() const { return cmd_.fd(); }
    void onStatus(const uint8_t* datagram, size_t length) override;
    // Manager replies ("R" on a discovery socket) for the manager's request.
    static void finishReply(GCmd& cmd, const uint8_t* d, size_t n);

    // ---- Identity ----
    const GInfo& info() const { return info_; }
    const GDesc& desc() const { return info_.desc; }
    const ModelInfoV2* model() const { return model_; }
    const std::shared_ptr<GNic>& nic() const { return nic_; }
    int hsize() const { return hsize_; }
    int dsize() const { return dsize_; }
    std::string id() const { return "~" + info_.sid; }
    // Guarded by the manager's mutex.
    DeviceRecordV2 record() const { return record_; }
    std::string name() const { return name_; }
    void setName(const std::string& name);
    bool unreachable() const { return unreachable_; }
    bool cmdSeq() const { return cmdSeq_; }
    void markDisconnectReported();
    bool disconnectReported() const { return disconnectReported_.load(); }
    uint16_t commandLoss() const { return loss_.load(); }

private:
    void wake();
    uint32_t tries() const;
    void req(const GCmdPtr& cmd);
    void onread(const uint8_t* d, size_t n);
    void res(const uint8_t* d, size_t n);
    void heartbeat(uint64_t now);
    void watchStream(GEng& eng, uint64_t now);
    void ack(const uint8_t* d);
    void buildRecord();
    int32_t waitFor(const GCmdPtr& cmd, uint32_t waitMs);
    void local(const GCmdPtr& cmd);

    GMngr& mngr_;
    std::shared_ptr<GNic> nic_;
    const int hsize_, dsize_;
    GInfo info_;
    std::string name_;                   // guarded by the manager's mutex
    const ModelInfoV2* model_;
    DeviceRecordV2 record_{};            // guarded by the manager's mutex
    plat::UdpSocket cmd_, bcast_;        // the manager thread's once built
    plat::Ipv4Endpoint cmdPeer_;
    bool unreachable_ = false;

    mutable std::mutex cmdM_;            // guards queue_, seq_, status_, defects_
    std::map<uint32_t, int32_t> status_;
    std::vector<uint8_t> defects_;
    bool hasDefects_ = false;

    uint64_t lastHeard_ = 0, hbTime_ = 0;
    // The watchdog (manager thread): the stream it watches (a start raises
    // the generation), the stream's traffic count, when it last moved, and
    // whether any came since the start.
    std::atomic<uint32_t> engGen_{0};
    uint32_t watchedGen_ = 0;
    uint64_t engTraffic_ = 0, engTrafficTime_ = 0, engStart_ = 0;
    bool engHeard_ = false;
    uint32_t evtSeq_ = 0;
    std::atomic<bool> disconnectReported_{false};
    bool cmdSeq_ = false;
    bool askCmdSeq_ = true;
    std::atomic<uint8_t> openNumber_{0};
    std::atomic<uint16_t> loss_{0};
    std::atomic<uint32_t> lossThreshold_{0};
    std::atomic<uint8_t> hbByte_{0};
    std::atomic<int32_t> busy_{0};
    SocketFrameFn socketFrame_;
    DriverFrameFn driverFrame_;
    EventFn event_;
    Implcfg* store_ = nullptr;
    uint64_t openTime_ = 0;
    std::mt19937 rng_;
    std::uniform_int_distribution<uint32_t> dist_{0, 65535};

    mutable std::mutex engM_;            // guards eng_, saved_
    std::shared_ptr<GEng> eng_;
    StreamStats saved_{};
    std::mutex openM_;                   // the channel lock of open
};

} // namespace zedra
