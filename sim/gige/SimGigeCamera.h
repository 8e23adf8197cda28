// A simulated Ethernet camera, written from the device's side of its UDP
// protocol on the simulated network: discovery replies, the manager requests
// that change its IP or MAC address, the command channel (open, close,
// parameter writes and reads, memories, serial port, events, status
// notifications, heartbeat) and the stream (start and stop, frames cut into
// packets with a trailer, status packets, resends of lost packets), with
// fault knobs for tests.
#pragma once
#include "platform/net/UdpSocket.h"
#include "sim/gige/SimGigeDescription.h"
#include "sim/gige/SimGigeNetwork.h"
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace zedra::sim {

class SimGigeCamera : public std::enable_shared_from_this<SimGigeCamera> {
public:
    // slot picks the camera's address in the simulated network.
    SimGigeCamera(SimGigeModel model, uint32_t slot);
    ~SimGigeCamera();
    SimGigeCamera(const SimGigeCamera&) = delete;
    SimGigeCamera& operator=(const SimGigeCamera&) = delete;

    // Binds the sockets and starts answering (after make_shared).
    void start();

    // ---- What the camera is ----
    std::string ip() const;
    std::string sn() const;
    void mac(uint8_t out[6]) const;
    const SimGigeModel& model() const { return model_; }
    uint8_t openNumber() const { return open_.load(); }
    bool streaming() const { return streaming_.load(); }

    // ---- Knobs ----
    // Frames of the test pattern (simGigeSample) instead of the scene.
    void setPattern(bool on);
    // The bytes of frame fno as the camera sends it (image and trailer).
    std::vector<uint8_t> frameFor(uint32_t fno);
    // Drops that many of every 10000 data packets it sends (resends too).
    void setLoss(uint32_t perTenThousand);
    // Real-time pause between frames (0: back to back).
    void setFrameIntervalUs(uint32_t us);
    // Bytes per second the stream may send (0: no limit).
    void setRate(uint64_t bytesPerSecond);
    // No answers and no stream packets, as if unplugged (the camera itself
    // runs on: its session ends when the heartbeat stays away).
    void setSilent(bool on);
    // The stream stops sending frames and status packets, the channel stays.
    void setStall(bool on);
    // The stream thread saw the stall and sends nothing until it ends.
    bool stalled() const { return stalled_.load(); }
    // A camera whose session times out after this long without a heartbeat
    // (platform clock; 0 never).
    void setHeartbeatTimeout(uint32_t ms);
    // Sends an event ("E") to the open session, with the next sequence number
    // (or the one given, 0 included, to send one again).
    void sendEvent(uint32_t id, const std::vector<uint8_t>& data, int64_t seq = -1);
    // A status notification ("N").
    void sendStatus(uint32_t id, int32_t value);
    // Changes the user name (the next discovery reply carries it).
    void setName(const std::string& name);
    // Answers opens with "busy".
    void setBusy(bool on);
    // The next data packet of frame fno with number pno is not sent the first time.
    void dropPacketOnce(uint32_t fno, uint32_t pno);
    // Packet pno of frame fno is never sent, resends included.
    void losePacket(uint32_t fno, uint32_t pno);
    // The next n answers to commands (opens and closes too) are lost on the
    // way to the host; the camera has done what they answer.
    void loseAnswers(uint32_t n);
    // Data packets carry this many bytes more than the host's packet size.
    void setOversize(uint32_t bytes);

    // ---- What it saw ----
    struct Command {
        uint8_t kind = 0, open = 0;
        uint32_t seq = 0, id = 0;
        int32_t val[4] = {};
        size_t length = 0; // the datagram's length as received
        bool broadcast = false; // came to the network's broadcast address
        std::vector<uint8_t> datagram;
    };
    std::vector<Command> commands() const;
    void clearCommands();
    uint32_t heartbeats() const { return heartbeats_.load(); }
    uint32_t discoveryReplies() const { return discoveryReplies_.load(); }
    uint32_t framesSent() const { return framesSent_.load(); }
    // Stream datagrams sent to the host (data, resends and status packets).
    uint64_t packetsSent() const { return packetsSent_.load(); }
    uint32_t packetsResent() const { return resent_.load(); }
    uint32_t lostRequests() const { return lostRequests_.load(); }
    uint32_t hostAcks() const { return hostAcks_.load(); }
    int32_t parameter(uint32_t id) const;
    std::vector<uint8_t> eeprom() const;
    std::vector<uint8_t> zone(uint32_t z) const;
    std::vector<uint8_t> uartWritten() const;
    // The window of the last start packet (left, top, width, height).
    std::vector<uint16_t> startWindow() const;
    // Lost-packet requests (frame, first, last), start packets received, and
    // the frame numbers of the host's acknowledgements, in arrival order.
    std::vector<std::array<uint32_t, 3>> lostRanges() const;
    uint32_t startPackets() const { return startPackets_.load(); }
    std::vector<uint32_t> ackedFrames() const;

private:
    void control();
    void streamLoop();
    void handleDiscoveryPort(const uint8_t* d, size_t n, const plat::Ipv4Endpoint& from);
    void handleCommand(const uint8_t* d, size_t n, const plat::Ipv4Endpoint& from, bool broadcast);
    void handleStream(const uint8_t* d, size_t n, const plat::Ipv4Endpoint& from);
    void answer(const uint8_t* d, size_t n, const plat::Ipv4Endpoint& to); // with m_ held
    void reply(const plat::Ipv4Endpoint& to, uint8_t kind, uint32_t seq, uint32_t id, const std::vector<uint8_t>& data,
               int32_t status = 0, bool withStatus = false);
    bool bindAll(uint32_t addr);
    void changeAddress(uint32_t addr, uint32_t mask, uint32_t gateway, uint8_t mode);
    void stopStream();
    void sendPacket(const uint8_t* d, size_t n);
    void sendFramePacket(uint32_t fno, uint32_t pno, bool resend);
    void pace(size_t bytes);
    void sendAckStatus(uint8_t kind, uint32_t fno);
    // A frame with the exposure and gain in force now (recorded for frameFor),
    // or with those recorded for it.
    void buildFrame(uint32_t fno, std::vector<uint8_t>& out, bool again = false);
    uint32_t bitsOf(uint8_t format) const;

    SimGigeModel model_;
    const uint32_t slot_;
    mutable std::mutex m_; // guards everything below that is not atomic
    uint32_t addr_ = 0;
    plat::UdpSocket disc_, cmd_, stream_;
    std::shared_ptr<SimGigeNetwork::Listener> lDisc_, lCmd_, lStream_;
    std::atomic<uint8_t> open_{0};
    plat::Ipv4Endpoint session_;
    uint64_t lastHeard_ = 0;
    uint32_t hbTimeout_ = 5000;
    std::map<uint32_t, int32_t> paras_;
    std::vector<uint8_t> eeprom_, uart_, uartWritten_;
    std::vector<std::vector<uint8_t>> zones_;
    std::vector<uint8_t> enum_;
    std::string oemText_, dateText_;
    uint32_t eventSeq_ = 0;
    uint32_t lastSeq_ = 0; // a command sent again under the same number is answered, not done twice
    std::vector<Command> commands_;
    bool busy_ = false;
    uint32_t lostAnswers_ = 0;
    std::atomic<bool> silent_{false}, stall_{false}, stalled_{false}, running_{false};
    std::atomic<uint64_t> packetsSent_{0};
    std::atomic<uint32_t> discoveryReplies_{0};
    std::atomic<uint32_t> heartbeats_{0}, framesSent_{0}, resent_{0}, lostRequests_{0}, hostAcks_{0};
    std::thread control_;
    int wake_ = -1;
    std::deque<std::tuple<int, std::vector<uint8_t>, plat::Ipv4Endpoint>> inbox_; // broadcasts: port kind, data, sender

    // The stream (its own thread while streaming).
    std::atomic<bool> streaming_{false};
    std::thread stream_thread_;
    std::condition_variable streamCv_;
    plat::Ipv4Endpoint host_;
    uint8_t res_ = 0, format_ = 0;
    uint32_t payload_ = 1408;
    std::vector<uint16_t> window_;
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> history_; // recent frames, for resends
    std::deque<std::array<uint32_t, 3>> resendQueue_;
    uint32_t triggers_ = 0;
    std::atomic<uint32_t> loss_{0};
    std::atomic<uint32_t> intervalUs_{10000};
    std::atomic<uint64_t> rate_{100000000};
    uint64_t rng_ = 0x9E3779B97F4A7C15ull;
    uint64_t tokensAt_ = 0;
    double tokens_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> dropOnce_, lost_;
    std::atomic<uint32_t> oversize_{0};
    std::atomic<bool> pattern_{false};
    std::map<uint32_t, std::pair<int32_t, int32_t>> shots_; // exposure and gain of recent frames
    std::vector<std::array<uint32_t, 3>> lostRanges_;
    std::vector<uint32_t> acked_;
    std::atomic<uint32_t> startPackets_{0};
};

} // namespace zedra::sim
