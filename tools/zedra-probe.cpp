// A host written against the exported interface only: it finds one camera of
// each simulated kind (USB, GenTL, PCIe, Ethernet), then opens, streams and
// closes each of them again and again, the Ethernet camera with simulated
// command loss. Built with the address sanitizer (the asan preset) it is the
// probe of the library's lifetimes and retries; the exit status is 0 only
// when every open and every stream worked and the process ended normally.
//
//   zedra-probe [--cycles N] [--frames F] [--gvcp-lost P] [--kinds usb,gentl,pcie,gige]
//
// ZEDRA_SIM names the simulated devices; unset or empty, the probe uses one of
// each kind. The cameras' settings go to the registry stand-in
// (ZEDRA_REGISTRY_DIR, docs/architecture.md): point it at a folder of the run's own.
#include <zedracam.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    int cycles = 300;
    int frames = 3;
    int gvcpLost = 3000; // command replies the library drops, per 10000
    std::vector<std::string> kinds = {"usb", "gentl", "pcie", "gige"};
};

std::mutex g_mutex;
std::condition_variable g_changed;
int g_hotplugs = 0;

void onHotplug(void*)
{
    std::lock_guard lock(g_mutex);
    ++g_hotplugs;
    g_changed.notify_all();
}

// Camera events (errors and disconnects among them) by code, for the summary.
std::mutex g_eventMutex;
std::map<uint32_t, int> g_events;

void onEvent(uint32_t code, void*)
{
    if (code == 4 || code == 5) return; // image and still events are the ordinary ones
    std::lock_guard lock(g_eventMutex);
    ++g_events[code];
}

// The kind of an enumerated camera, from the first character of its id.
std::string kindOf(const DeviceRecordV2& d)
{
    switch (d.id[0]) {
    case u'~': return "gige";
    case u'|': return "pcie";
    case u'^': return "gentl";
    default: return "usb";
    }
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        if (comma > at) out.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--cycles" && v) o.cycles = std::atoi(argv[++i]);
        else if (a == "--frames" && v) o.frames = std::atoi(argv[++i]);
        else if (a == "--gvcp-lost" && v) o.gvcpLost = std::atoi(argv[++i]);
        else if (a == "--kinds" && v) o.kinds = split(argv[++i]);
        else return false;
    }
    return o.cycles > 0 && o.frames > 0 && o.gvcpLost >= 0 && o.gvcpLost <= 10000 && !o.kinds.empty();
}

// Waits until the enumeration lists a camera of every kind asked for.
std::map<std::string, std::u16string> findCameras(const Options& o)
{
    std::map<std::string, std::u16string> found;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<DeviceRecordV2> list(ZEDRACAM_MAX_DEVICES);
    for (;;) {
        const uint32_t n = std::min<uint32_t>(Zedracam_EnumV2(list.data()), ZEDRACAM_MAX_DEVICES);
        for (uint32_t i = 0; i < n; ++i) {
            const std::string k = kindOf(list[i]);
            if (!found.count(k)) found[k] = std::u16string(list[i].id);
        }
        const bool all = std::all_of(o.kinds.begin(), o.kinds.end(), [&](const std::string& k) { return found.count(k); });
        if (all || std::chrono::steady_clock::now() >= end) return found;
        std::unique_lock lock(g_mutex);
        g_changed.wait_for(lock, std::chrono::milliseconds(200));
    }
}

struct Tally {
    int opens = 0, openFailures = 0, streams = 0, streamFailures = 0;
    std::string firstFailure;
};

// One open, stream and close; false with the reason when a step failed.
bool cycle(const std::u16string& id, const std::string& kind, const Options& o, std::vector<uint8_t>& buf, Tally& t)
{
    auto fail = [&](const std::string& what) {
        if (t.firstFailure.empty()) t.firstFailure = what;
        std::fprintf(stderr, "zedra-probe: %s: %s\n", kind.c_str(), what.c_str());
        return false;
    };
    ++t.opens;
    HZedracam h = Zedracam_Open(id.c_str());
    if (!h) {
        ++t.openFailures;
        return fail("open failed");
    }
    bool ok = true;
    if (kind == "gige") {
        // The channel keeps it: every later open and command of this camera
        // runs with the loss (the first open's reply was not at risk yet).
        const int32_t unused = 0;
        if (DllWritePtr(h, "gvcplost", uint32_t(o.gvcpLost), &unused) < 0) ok = fail("gvcplost refused");
    }
    Zedracam_put_Option(h, 4, 1); // raw samples: the probe checks the transports, not the pipeline
    int32_t w = 0, hh = 0;
    ++t.streams;
    if (ok && Zedracam_get_Size(h, &w, &hh) < 0) ok = fail("get_Size failed");
    if (ok) buf.resize(size_t(w) * size_t(hh) * 6);
    if (ok) {
        const HRESULT hr = Zedracam_StartPullModeWithCallback(h, &onEvent, nullptr);
        if (hr < 0) {
            char text[64];
            std::snprintf(text, sizeof text, "start: 0x%08x", unsigned(hr));
            ok = fail(text);
        }
    }
    for (int f = 0; ok && f < o.frames; ++f) {
        FrameInfoV4 info{};
        const HRESULT hr = Zedracam_WaitImageV4(h, 20000, buf.data(), 0, 0, 0, &info);
        if (hr < 0) {
            char text[64];
            std::snprintf(text, sizeof text, "frame %d: 0x%08x", f, unsigned(hr));
            ok = fail(text);
        }
    }
    if (!ok) ++t.streamFailures;
    Zedracam_Stop(h);
    Zedracam_Close(h);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: zedra-probe [--cycles N] [--frames F] [--gvcp-lost 0..10000] [--kinds usb,gentl,pcie,gige]\n");
        return 2;
    }
    const char* sim = std::getenv("ZEDRA_SIM");
    if (!sim || !*sim) ::setenv("ZEDRA_SIM", "usb:5,gentl,pcie:1,gige:3", 1);
    auto wants = [&](const char* k) { return std::find(o.kinds.begin(), o.kinds.end(), k) != o.kinds.end(); };
    if (wants("gige") && Zedracam_GigeEnable(&onHotplug, nullptr) < 0) std::fprintf(stderr, "zedra-probe: GigeEnable failed\n");
    if (wants("pcie") && Zedracam_PciEnable(&onHotplug, nullptr) < 0) std::fprintf(stderr, "zedra-probe: PciEnable failed\n");
    if (wants("gentl")) Zedracam_CtiEnable(&onHotplug, nullptr, nullptr);

    const std::map<std::string, std::u16string> cams = findCameras(o);
    int missing = 0;
    for (const std::string& k : o.kinds)
        if (!cams.count(k)) {
            std::fprintf(stderr, "zedra-probe: no %s camera listed\n", k.c_str());
            ++missing;
        }
    if (missing) return 1;

    std::map<std::string, Tally> tally;
    std::vector<uint8_t> buf;
    const auto t0 = std::chrono::steady_clock::now();
    for (int c = 0; c < o.cycles; ++c)
        for (const std::string& k : o.kinds) cycle(cams.at(k), k, o, buf, tally[k]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    bool clean = true;
    for (const std::string& k : o.kinds) {
        const Tally& t = tally[k];
        std::printf("%-6s opens %d (failed %d), streams %d (failed %d)%s%s\n", k.c_str(), t.opens, t.openFailures,
                    t.streams, t.streamFailures, t.firstFailure.empty() ? "" : ", first failure: ",
                    t.firstFailure.c_str());
        clean = clean && t.openFailures == 0 && t.streamFailures == 0;
    }
    {
        std::lock_guard lock(g_eventMutex);
        for (const auto& [code, n] : g_events) std::printf("event 0x%x: %d\n", code, n);
    }
    std::printf("%d cycles in %.1f s: %s\n", o.cycles, seconds, clean ? "every open and stream worked" : "FAILURES");
    return clean ? 0 : 1;
}
