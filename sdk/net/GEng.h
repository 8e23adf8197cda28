// The stream engine of one streaming Ethernet camera. On the socket path a
// receive thread reassembles the camera's packets into frames in four
// baskets, asks the camera again for lost packets and hands complete frames
// to the channel's socket frame function; on the packet-driver path the
// driver fills the front buffers itself and the thread only fetches its
// notifications. Created by GCam::start, destroyed when its last holder
// lets go.
#pragma once
#include "platform/devio/DeviceFile.h"
#include "platform/net/UdpSocket.h"
#include "platform/sync/Event.h"
#include "sdk/net/GCam.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace zedra {

struct FrontBuffer;

// One receive buffer, carved from the engine's node memory.
struct GPkt {
    GPkt* next = nullptr;
    uint8_t* header = nullptr;  // the StreamHeader: the datagram, or two bytes in for header kind 1
    uint8_t* payload = nullptr; // datagram + header size
    uint32_t payloadLength = 0;
    uint8_t* datagram = nullptr;
};

class GEng {
public:
    enum LoopState : int32_t { kStop = 0, kInterrupting = 1, kInterrupted = 2, kRun = 3 };

    GEng(GCam& cam, const GStreamSetup& setup);
    ~GEng();
    GEng(const GEng&) = delete;
    GEng& operator=(const GEng&) = delete;

    int32_t result() const { return result_; }
    bool driverPath() const { return drvApi_ > 1; }
    uint32_t driverApi() const { return drvApi_; }
    const uint32_t* driverVersion() const { return drvVersion_; }
    // Stream settings (0x40000001..0x40000004); on the driver path also sent to the driver.
    void put(uint32_t code, uint32_t value);
    bool interrupt_grab(bool enter);
    void statistics(StreamStats& out);
    // What the camera's stream has sent so far (datagrams received; on the
    // driver path its packets and status packets as the driver counts them):
    // the watchdog's sign of life.
    uint64_t traffic();
    // Lost packets count in the statistics from now on.
    void countLost() { countLost_ = true; }
    uint16_t simulatedLoss() const { return loss_.load(); }
    // Driver path: gives front buffers back to the driver.
    int32_t cycle(FrontBuffer* const* buffers, uint32_t count);
    int32_t driverTiming(void* out32);
    int32_t putDriver(uint32_t code, uint32_t value);

    // Geometry of the stream (tests and the frame functions).
    uint32_t packetCapacity() const { return capacity_; }
    uint32_t frameBytes() const { return frameBytes_; }
    uint32_t nodeSize() const { return nodeSize_; }

private:
    struct Basket {
        uint32_t fno = 0, received = 0, total = 0, backwardLost = 0, activity = 0;
        std::vector<GPkt*> slots;
    };

    void loop();
    void loopsock();
    void loopdrv();
    void nopkt(int err);
    bool datapkt(GPkt* p, int length);
    bool ackpkt(GPkt* p, int length);
    void giveBack(GPkt* p);
    GPkt* takeFree();
    Basket* basketOf(uint32_t fno);
    Basket* freeBasket();
    void takeBasket(Basket& b, uint32_t fno, GPkt* p, uint32_t pno, uint32_t total);
    bool ready(const Basket& b);
    void handOn(Basket& b);
    void handOnReady();
    void dropBasket(Basket& b);
    void dropLess(uint32_t fno);
    void dropAll();
    uint32_t forwardLost(Basket& b);
    void forwardPass(uint32_t fno);
    void sendLost(uint32_t fno, uint32_t first, uint32_t last);
    void sendAck();
    void sendStart();
    void fatal(uint32_t reason);
    uint32_t now100us() const;
    uint16_t draw() { return uint16_t(dist_(rng_)); }
    void checkdrv();
    int32_t binddrv(FrontBuffer* const* buffers, uint32_t count);
    void checkPacket(const Basket& b, const GPkt* p, uint32_t fno, uint32_t pno);

    GCam& cam_;
    const uint8_t res_, fmt_;
    uint32_t nodeSize_ = 0;
    uint32_t frameBytes_ = 0;
    std::atomic<int32_t> state_{kRun};
    int32_t result_ = 0;
    std::atomic<uint32_t> waitPercent_;
    std::atomic<bool> pause_{false}, flush_{false}, countLost_{false};
    bool fatal_ = false;
    uint32_t capacity_ = 0;
    uint32_t lastFrame_ = 0;
    plat::UdpSocket data_, bcast_;
    plat::Ipv4Endpoint local_;
    uint64_t oversize_ = 0, recvCalls_ = 0;
    struct Counters {
        std::atomic<uint64_t> recv{0}, forwardLost{0}, backwardLost{0}, duplicated{0}, behind{0};
        std::atomic<uint32_t> totalFrames{0}, discard{0}, ack{0}, drop{0};
    } stats_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    GPkt* free_ = nullptr;
    std::vector<GPkt> pkts_;
    std::unique_ptr<uint8_t[]> nodes_;
    Basket baskets_[4];
    uint32_t ackFno_ = 0;
    std::vector<uint8_t> startPkt_;
    uint32_t hsize_ = 16, dsize_ = 1408, headerOffset_ = 0;
    std::atomic<uint16_t> loss_{0};
    std::atomic<uint32_t> lossThreshold_{0};
    uint32_t forwardLostNum_ = 0;
    uint32_t lastForward_ = 0;
    uint32_t newest_ = 0;       // the newest frame a data packet came for
    uint32_t sinceForward_ = 0; // packets of older frames since

    std::mt19937 rng_;
    std::uniform_int_distribution<uint32_t> dist_{0, 65535};
    bool everReceived_ = false;

    // Driver path.
    std::unique_ptr<plat::DeviceFile> drv_;
    plat::Event drvWake_{false, false};
    uint32_t drvApi_ = 1;
    uint32_t drvVersion_[3] = {};
    alignas(8) uint8_t shared_[48] = {};
    std::vector<FrontBuffer*> bound_; // the buffers given to the driver, by tag
};

} // namespace zedra
