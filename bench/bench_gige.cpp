// The Ethernet stream's receive over loopback against plain UDP receive of
// the same stream, the two alternating in one run.
//
// The sender is the same for both: the simulated camera (preset 1,
// 1920 x 1080 RAW8 and its trailer, the test pattern, unpaced; its sensor
// reads the next frame out while one is sent). Plain: a plain socket asks
// the camera for the stream in the library's session and receives it with
// recvmmsg, each datagram's payload into its turn's place in one of four
// frame buffers; nothing else is done with them (nothing is asked for again).
// Ours, two rows:
// - BM_GigeReceive, the library's receive: the camera's channel and stream
//   engine started as the camera object starts them, with eight front
//   buffers; the engine puts the packets together in them (asking again for
//   any the socket dropped) and each frame goes back to it at once.
// - BM_GigeStream, the whole path: the library opens the camera and streams
//   in pull mode with raw output; the pipeline passes each frame on in its
//   front buffer and the benchmark pulls it from there (the pull's copy and
//   the library's other threads compete for the processors too).
//
// Each turn moves 20 frames, timed from the first frame (or datagram batch)
// on; between turns the camera stops. Argument: the simulated adapter's MTU
// (1500: 1408-byte payloads; 9000: 8000-byte payloads). Reported: payload
// MB/s of both and ours / plain; the receiving thread's processor time per
// MB of both and plain / ours (the share of ours' receive work that plain
// receiving takes); the camera's packets sent again per thousand in ours'
// turns; the datagrams the system dropped at the full receive buffer per
// thousand the camera sent, in each side's turns.
#include "BenchSupport.h"
#include "platform/net/UdpSocket.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/net/GCam.h"
#include "sdk/net/GMngr.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/net/NetServices.h"
#include "sdk/runtime/RuntimeSeams.h"
#include "sim/SimEnv.h"
#include "sim/gige/SimGigeCamera.h"
#include "sim/gige/SimGigeNetwork.h"

#include <benchmark/benchmark.h>
#include <zedracam.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace zedra;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 20;
constexpr size_t kBatch = 64;

void eventSink(uint32_t, void*) {}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Processor seconds of one thread of this process, by its kernel id.
double threadCpu(const std::string& tid)
{
    std::ifstream f("/proc/self/task/" + tid + "/schedstat");
    double ns = 0;
    f >> ns;
    return ns * 1e-9;
}

double ownCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The kernel id of the library's receive thread (it names itself).
std::string receiveThread()
{
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream f(e.path() / "comm");
        std::string name;
        std::getline(f, name);
        if (name == "zedra-gige-rx") return e.path().filename().string();
    }
    return {};
}

struct Turn {
    double seconds = 0, rxCpu = 0;
    uint64_t bytes = 0, drops = 0;
};

// Datagrams the system dropped at full receive buffers, over the UDP sockets
// of this network namespace (in a turn only its own socket receives the
// stream). Read before the stop: the stream's socket goes with it.
uint64_t udpDrops()
{
    std::ifstream f("/proc/net/udp");
    std::string line;
    std::getline(f, line); // the heading
    uint64_t sum = 0;
    while (std::getline(f, line)) {
        const size_t end = line.find_last_not_of(' ');
        const size_t from = line.find_last_of(' ', end);
        if (end != std::string::npos && from != std::string::npos) sum += std::stoull(line.substr(from + 1, end - from));
    }
    return sum;
}

// The simulated camera, found by the library's Ethernet manager.
struct Camera {
    std::shared_ptr<sim::SimGigeCamera> cam;
    std::vector<DeviceRecordV2> list;
    uint64_t frameBytes = 0;

    bool plug(uint32_t mtu)
    {
        sim::SimGigeNetwork::instance().setMtu(mtu);
        gigeForgetStart();
        gige_init(nullptr);
        cam = sim::gigeCamera(sim::plugGige(1));
        cam->setPattern(true);
        cam->setRate(0);
        cam->setFrameIntervalUs(0);
        // The manager finds the camera within a discovery pass (one second).
        for (int i = 0; i < 400 && list.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            gige_enum(list);
        }
        if (list.empty()) return false;
        frameBytes = 1920 * 1080 + channel()->desc().extrabytes;
        return true;
    }
    std::shared_ptr<GCam> channel() { return gigeManager()->findBySn(cam->sn()); }
    void unplug()
    {
        gigeManagerShutdown();
        sim::unplugAll();
    }
};

// The library's receive: the camera's channel and stream engine started as
// the camera object starts them, with eight front buffers; each frame the
// engine completes goes back to it at once.
struct Receive {
    explicit Receive(Camera& camera) : c(camera) {}
    Camera& c;
    std::shared_ptr<GCam> ch;
    std::vector<std::unique_ptr<FrontBuffer>> buffers;
    std::vector<FrontBuffer*> list;
    std::mutex m;
    std::condition_variable cv;
    int frames = 0;   // guarded by m
    uint64_t got = 0; // guarded by m

    bool open()
    {
        ch = c.channel();
        for (int i = 0; i < 8; ++i) {
            auto& b = buffers.emplace_back(std::make_unique<FrontBuffer>());
            b->size = size_t(c.frameBytes) + 16384;
            b->block = allocFrameBlock(b->size);
            std::memset(b->block.get(), 0, b->size); // touched, as a stream's buffers are after their first frame
            list.push_back(b.get());
        }
        return ch->open(nullptr, nullptr, [this](FrontBuffer* fb, uint32_t n) { frame(fb, n); }, nullptr) == 0;
    }
    void frame(FrontBuffer* fb, uint32_t length)
    {
        ch->cycle(&fb, 1);
        std::lock_guard lock(m);
        ++frames;
        got += length;
        cv.notify_all();
    }
    Turn run()
    {
        Turn t;
        GStreamSetup s;
        s.right = 1920;
        s.bottom = 1080;
        s.waitPercent = 1;
        s.buffers = list.data();
        s.count = uint32_t(list.size());
        {
            std::lock_guard lock(m);
            frames = 0;
        }
        ch->start(s);
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return frames >= 1; });
        const std::string rx = receiveThread();
        const double c0 = threadCpu(rx);
        const uint64_t d0 = udpDrops();
        const Clock::time_point t0 = Clock::now();
        const uint64_t g0 = got;
        cv.wait(lock, [&] { return frames >= kFrames + 1; });
        t.seconds = since(t0);
        t.rxCpu = threadCpu(rx) - c0;
        t.bytes = got - g0;
        lock.unlock();
        t.drops = udpDrops() - d0;
        ch->stop();
        return t;
    }
    void close() { ch->close(); }
};

// The whole path: the library opens the camera and streams in pull mode with
// raw output; the pipeline passes each frame on and the benchmark pulls it.
struct Stream {
    explicit Stream(Camera& camera) : c(camera) {}
    Camera& c;
    HZedracam h = nullptr;
    std::vector<uint8_t> buf;

    bool open()
    {
        h = Zedracam_Open(c.list[0].id);
        if (!h) return false;
        Zedracam_put_Option(h, 4, 1); // raw output: the pipeline passes the samples through
        buf.resize(1920 * 1080);
        return true;
    }
    void pull()
    {
        FrameInfoV3 info{};
        Zedracam_WaitImageV3(h, 60000, buf.data(), 0, 0, 0, &info);
    }
    Turn run()
    {
        Turn t;
        Zedracam_StartPullModeWithCallback(h, &eventSink, nullptr);
        pull();
        const std::string rx = receiveThread();
        const double c0 = threadCpu(rx);
        const uint64_t d0 = udpDrops();
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < kFrames; ++i) pull();
        t.seconds = since(t0);
        t.rxCpu = threadCpu(rx) - c0;
        t.bytes = kFrames * c.frameBytes;
        t.drops = udpDrops() - d0;
        Zedracam_Stop(h);
        return t;
    }
    void close() { Zedracam_Close(h); }
};

// A plain socket that asks the same camera for its stream in the library's
// session, on the simulated host adapter.
struct Plain {
    Camera* c = nullptr;
    plat::UdpSocket rx;
    plat::Ipv4Endpoint camera;
    size_t payload = 0, packets = 0;
    std::vector<uint8_t> into[4]; // frames received into, in turn
    uint8_t head[kBatch][16];

    bool open(Camera& camera_)
    {
        c = &camera_;
        const auto ch = c->channel();
        payload = size_t(ch->dsize());
        packets = size_t((c->frameBytes + payload - 1) / payload);
        for (auto& f : into) f.assign(packets * payload, 0);
        if (!plat::parseIpv4(ch->info().ip, camera.addr)) return false;
        camera.port = ch->desc().streamPort;
        if (rx.open(false) || rx.bind({sim::SimGigeNetwork::instance().hostAddr(), 0}) || rx.connect(camera)) return false;
        rx.setReceiveBuffer(8 << 20); // what the library asks for at gigabit speed
        return true;
    }
    void tell(uint8_t kind)
    {
        uint8_t d[gige::kMinDatagram] = {gige::kMagic0, gige::kMagic1, c->channel()->openNumber(), kind};
        if (kind == gige::kStreamStart) {
            d[6] = gige::packetSizeCode(uint32_t(payload));
            gige::wr16(d + 12, 1920);
            gige::wr16(d + 14, 1080);
        }
        rx.send(d, sizeof d);
    }
    Turn run()
    {
        Turn t;
        mmsghdr msg[kBatch] = {};
        iovec iov[kBatch][2];
        Clock::time_point t0{}, last{};
        double c0 = 0, c1 = 0;
        bool first = true;
        size_t at = 0; // data datagrams so far: each payload goes to its place in turn
        const size_t want = packets * (kFrames + 1);
        const uint32_t sent0 = c->cam->framesSent();
        const uint64_t d0 = udpDrops();
        tell(gige::kStreamStart);
        while (at < want) {
            for (size_t i = 0; i < kBatch; ++i) {
                const size_t k = at + i, f = (k / packets) % 4, p = k % packets;
                iov[i][0] = {head[i], 16};
                iov[i][1] = {&into[f][p * payload], payload};
                msg[i].msg_hdr.msg_iov = iov[i];
                msg[i].msg_hdr.msg_iovlen = 2;
            }
            const int n = ::recvmmsg(rx.fd(), msg, kBatch, MSG_DONTWAIT, nullptr);
            if (n <= 0) {
                // What did not come after the turn's frames were all sent was lost.
                if (!first && c->cam->framesSent() >= sent0 + kFrames + 2) break;
                if (first) tell(gige::kStreamStart); // until the camera answers, as the library does
                rx.waitReadable(5);
                continue;
            }
            if (first) {
                t0 = Clock::now();
                c0 = ownCpu();
            }
            for (int i = 0; i < n; ++i)
                if (msg[i].msg_len > 16) {
                    if (!first) t.bytes += msg[i].msg_len - 16;
                    ++at; // a lost one moves the rest of the turn up: nothing is asked for again
                }
            first = false;
            last = Clock::now();
            c1 = ownCpu();
        }
        t.drops = udpDrops() - d0;
        tell(gige::kStreamStop);
        while (c->cam->streaming()) std::this_thread::yield();
        while (rx.waitReadable(1)) rx.recv(head[0], sizeof head[0]); // the rest of the turn
        t.seconds = std::chrono::duration<double>(last - t0).count();
        t.rxCpu = c1 - c0;
        return t;
    }
};

// Ours and plain in turns, alternating which goes first.
template <class Ours>
void alternate(benchmark::State& state)
{
    const uint32_t mtu = uint32_t(state.range(0));
    const auto dir = std::filesystem::temp_directory_path() / ("zedra-bench-gige-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "registry");
    ::setenv("ZEDRA_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    Camera camera;
    Ours ours(camera);
    Plain plain;
    if (!camera.plug(mtu) || !ours.open() || !plain.open(camera)) {
        state.SkipWithError("no camera");
        camera.unplug();
        return;
    }
    ours.run(); // both warm once
    plain.run();
    Turn o, p;
    uint64_t resent = 0, sent = 0, plainSent = 0;
    int64_t n = 0;
    for (auto _ : state) {
        Turn a, b;
        const uint64_t r0 = camera.cam->packetsResent(), s0 = camera.cam->packetsSent();
        if (n++ % 2 == 0) {
            a = ours.run();
            const uint64_t r1 = camera.cam->packetsResent(), s1 = camera.cam->packetsSent();
            resent += r1 - r0, sent += s1 - s0;
            b = plain.run();
            plainSent += camera.cam->packetsSent() - s1;
        } else {
            b = plain.run();
            const uint64_t r1 = camera.cam->packetsResent(), s1 = camera.cam->packetsSent();
            plainSent += s1 - s0;
            a = ours.run();
            resent += camera.cam->packetsResent() - r1, sent += camera.cam->packetsSent() - s1;
        }
        state.SetIterationTime(a.seconds);
        o.seconds += a.seconds, o.rxCpu += a.rxCpu, o.bytes += a.bytes, o.drops += a.drops;
        p.seconds += b.seconds, p.rxCpu += b.rxCpu, p.bytes += b.bytes, p.drops += b.drops;
    }
    const double oursRate = double(o.bytes) / o.seconds / 1e6, plainRate = double(p.bytes) / p.seconds / 1e6;
    state.counters["ours_MB_s"] = oursRate;
    state.counters["plain_MB_s"] = plainRate;
    state.counters["ours_per_plain"] = oursRate / plainRate;
    const double oursCpu = o.rxCpu / (double(o.bytes) / 1e6), plainCpu = p.rxCpu / (double(p.bytes) / 1e6);
    state.counters["rx_cpu_us_per_MB_ours"] = oursCpu * 1e6;
    state.counters["rx_cpu_us_per_MB_plain"] = plainCpu * 1e6;
    state.counters["rx_cpu_plain_per_ours"] = plainCpu / oursCpu;
    state.counters["resent_per_mille"] = sent ? double(resent) * 1000.0 / double(sent) : 0.0;
    state.counters["dropped_per_mille_ours"] = sent ? double(o.drops) * 1000.0 / double(sent) : 0.0;
    state.counters["dropped_per_mille_plain"] = plainSent ? double(p.drops) * 1000.0 / double(plainSent) : 0.0;
    ours.close();
    camera.unplug();
    std::filesystem::remove_all(dir);
}

void BM_GigeReceive(benchmark::State& state) { alternate<Receive>(state); }
void BM_GigeStream(benchmark::State& state) { alternate<Stream>(state); }
BENCHMARK(BM_GigeReceive)->Arg(1500)->Arg(9000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_GigeStream)->Arg(1500)->Arg(9000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("ZEDRA_SIM", "", 0); // the simulated network stands in for the adapters
    return zedra::bench::runBenchmarks(argc, argv);
}
