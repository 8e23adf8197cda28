// Opening and closing a camera's command channel (the open number, the open
// request, the frame and event functions), and the channel's information
// query by name.
#include "sdk/net/GCam.h"
#include "platform/time/Clock.h"
#include "sdk/core/Implcfg.h"
#include "sdk/net/GEng.h"
#include "sdk/net/GMngr.h"
#include "sdk/net/GNic.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/Trace.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace zedra {

int32_t gigeDriverBusy(const uint8_t* mac); // GEngDriver.cpp

namespace {
constexpr int32_t kBusy = int32_t(0x800700AA);
constexpr int32_t kUnreachable = int32_t(0x80072743);
constexpr int32_t kRpcTimeout = int32_t(0x8001011F);
constexpr int32_t kMoreData = int32_t(0x800700EA);
} // namespace

// The number is reserved under openM_, but the exchange with the camera runs after the lock is
// released. A second open in that time finds a nonzero number and returns busy at once instead of
// waiting.
int32_t GCam::open(Implcfg* store, SocketFrameFn socketFrame, DriverFrameFn driverFrame, EventFn event)
{
    if (unreachable_) return kUnreachable;
    uint8_t number;
    {
        std::lock_guard lock(openM_);
        if (openNumber_.load() != 0) {
            ZTRACE_DEBUG("%s: busy, sid = %hhu, %s", "open", openNumber_.load(), info_.sid.c_str());
            return kBusy;
        }
        // The driver is asked only when the store wants it, and only its busy answer refuses the
        // open; other results let it go on.
        if (store && store->gigeBusy() && gigeDriverBusy(nic_->mac) == kBusy) {
            ZTRACE_DEBUG("%s: busy, sid = %hhu, %s", "open", openNumber_.load(), info_.sid.c_str());
            return kBusy;
        }
        number = uint8_t(mngr_.drawOpenNumber());
        openNumber_ = number;
        ZTRACE_DEBUG("%s: sid = %hhu, %s", "open", number, info_.sid.c_str());
    }
    std::vector<uint8_t> reply;
    // An open whose answer was lost is sent again: the camera takes the same
    // number from the same endpoint as the same session.
    const int32_t hr = get(gige::kParaOpen, {}, reply, 1);
    // Each failure from here on puts the number back to 0, or later opens would be refused as
    // busy.
    if (hr < 0) {
        openNumber_ = 0;
        if (hr == kBusy) ZTRACE_ERROR("%s: busy, sid = %s", "open", info_.sid.c_str());
        else ZTRACE_ERROR("%s: err, hr = 0x%08x, sid = %s", "open", uint32_t(hr), info_.sid.c_str());
        return hr;
    }
    // A successful exchange can still carry a refusal in its first byte; an empty reply counts as
    // acceptance.
    if (!reply.empty() && reply[0] == gige::kOpenBusy) {
        openNumber_ = 0;
        ZTRACE_ERROR("%s: busy, sid = %s", "open", info_.sid.c_str());
        return kBusy;
    }
    ZTRACE_DEBUG("%s: ok, sid = %hhu, %s", "open", number, info_.sid.c_str());
    store_ = store;
    socketFrame_ = std::move(socketFrame);
    driverFrame_ = std::move(driverFrame);
    event_ = std::move(event);
    busy_.store(1); // the open itself counts as a call until close
    disconnectReported_ = false;
    hbByte_ = number;
    openTime_ = plat::nowMs();
    // An answer or a time-out settles this question for later opens too, while another error
    // leaves it to be asked again. The outcome never fails the open, since hr still holds the
    // first request's result.
    if (askCmdSeq_) {
        std::vector<uint8_t> seq;
        const int32_t q = get(gige::kParaCmdSeq, {0}, seq, 0xFFFF);
        if (q >= 0) {
            askCmdSeq_ = false;
            cmdSeq_ = !seq.empty() && seq[0] != 0;
        } else if (q == kRpcTimeout) {
            askCmdSeq_ = false;
        }
        ZTRACE_DEBUG("%s: cmdseq = %d, sid = %s", "open", int(cmdSeq_), info_.sid.c_str());
    }
    return hr;
}

// Must not be called from inside a counted frame or event function: that call would keep busy_
// above 0 and the wait would not end.
void GCam::close()
{
    ZTRACE_DEBUG("%s: sid = %hhu, %s", "close", openNumber_.load(), info_.sid.c_str());
    if (openNumber_.load() == 0) return;
    stop();
    // The results are ignored, so a camera that no longer answers can't keep the local state from
    // being cleared.
    put(gige::kParaCancel, {0});
    put(gige::kParaClose, {0});
    // Frame and event calls in progress end before their functions go.
    busy_.fetch_sub(1);
    while (busy_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    socketFrame_ = nullptr;
    driverFrame_ = nullptr;
    event_ = nullptr;
    hbByte_ = 0;
    // Cleared last, so a new open is refused until the old functions are gone.
    openNumber_ = 0;
}

int32_t GCam::query(const char* name, void* out, int32_t length)
{
    if (!name) return ZC_E_INVALIDARG;
    const std::string key = name;
    auto i32 = [&](int32_t v) {
        if (!out || length < 4) return kMoreData;
        std::memcpy(out, &v, 4);
        return 0;
    };
    // The count returned includes the terminator: "eth0" needs 5 bytes and returns 5.
    auto text = [&](const std::string& t) {
        if (!out || size_t(length) < t.size() + 1) return kMoreData;
        std::memcpy(out, t.c_str(), t.size() + 1);
        return int32_t(t.size() + 1);
    };
    if (key == "stat") {
        if (!out || length < int32_t(sizeof(StreamStats))) return kMoreData;
        StreamStats s;
        // A running engine gives live counts; without one, the counts kept by the last stop are
        // returned, or zeros before the first.
        if (const std::shared_ptr<GEng> eng = engine()) {
            eng->statistics(s);
        } else {
            std::lock_guard lock(engM_);
            s = saved_;
        }
        std::memcpy(out, &s, sizeof s);
        return int32_t(sizeof s);
    }
    if (key == "packetsize") return i32(dsize_);
    if (key == "hostip") return text(nic_->ip);
    if (key == "nic") {
        // Success becomes 0 here, whereas "hostip" returns its byte count.
        const int32_t r = text(nic_->description);
        return r < 0 ? r : 0;
    }
    if (key == "mbps") return nic_->speed < 1 ? ZC_E_NOTIMPL : i32(int32_t(nic_->speed));
    // Names are checked before the engine, so an unknown one is an invalid argument even when no
    // stream runs.
    if (key != "gvsplost" && key != "nflowapi" && key != "nflowdrv" && key != "drvtime") return ZC_E_INVALIDARG;
    const std::shared_ptr<GEng> eng = engine();
    if (!eng) return ZC_E_UNEXPECTED;
    if (key == "gvsplost") return i32(eng->simulatedLoss());
    if (key == "nflowapi") return i32(eng->driverPath() ? int32_t(eng->driverApi()) : 0);
    if (key == "drvtime") {
        if (!out || length < 32) return kMoreData;
        return eng->driverTiming(out);
    }
    const uint32_t* v = eng->driverVersion();
    if (v[0] == 0) return ZC_E_NOTIMPL;
    // Three 32-bit numbers of up to 10 digits, two dots and the terminator take at most 33 bytes.
    char t[48];
    std::snprintf(t, sizeof t, "%u.%u.%u", v[0], v[1], v[2]);
    const size_t n = std::strlen(t);
    // The length is in bytes and the text goes out as two-byte characters: "1.2.3" has 5, so with
    // the terminator it needs 12.
    if (!out || size_t(length) < 2 * (n + 1)) return kMoreData;
    auto* w = static_cast<zwchar*>(out);
    for (size_t i = 0; i <= n; ++i) w[i] = zwchar(t[i]);
    return 0;
}

} // namespace zedra
