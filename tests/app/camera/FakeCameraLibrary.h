/*
 * Runs camera code against a device that exists only in memory. FakeLibraryScope points g_fake at
 * its FakeDevice and g_sdkApi at the table from makeApi; each slot then reads its answer from the
 * device or stores what it was given. No thread runs here: the camera registers its callback
 * through the start slot, and the test delivers events by calling fire or firePending, inside
 * which the camera may call back into the table. Model-dependent slots also need fakeRecord to
 * have set the device's model, so it has to be called while the scope is alive.
 */
#pragma once
// A stand-in for the camera library and the second library's video writer:
// an SdkApi table whose slots are plain functions over one FakeDevice. The
// device hands out frames of a known pattern as the library would (bottom-up,
// blue-green-red, rows padded to 4 bytes) and logs the calls a test checks.

#include "app/camera/ZvUCamera.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/SdkApi.h"

#include <map>
#include <set>
#include <string>
#include <vector>

constexpr HRESULT kOk = 0;
// The failure codes have the top bit set and so are negative as HRESULT, which is why a test for
// success can be written as >= 0.
constexpr HRESULT kNotImpl = HRESULT(0x80004001);
constexpr HRESULT kPending = HRESULT(0x8000000A);
constexpr HRESULT kFail = HRESULT(0x80004005);
constexpr HRESULT kUnexpected = HRESULT(0x8000FFFF);

// The pattern's colour of pixel (x, y), y counted from the top.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// Pixel (2, 1) with seed 0 is red 22, green 101, blue 202. The seed shifts red and green but not
// blue, so frames with different seeds can be told apart; sums above 255 wrap to a byte.
inline Rgb patternAt(int x, int y, int seed = 0)
{
    return {uint8_t(10 * x + y + 1 + seed), uint8_t(100 + y + seed), uint8_t(200 + x)};
}

// A bitmap as the library delivers it by default: bottom-up rows,
// blue-green-red; top-down or red first when asked so.
inline std::vector<uint8_t> libraryBitmap(int w, int h, int seed = 0, bool topDown = false, bool rgb = false)
{
    const std::size_t stride = rgbRowStride(uint32_t(w));
    // With 5 pixels a row has 15 colour bytes and one fill byte that stays 0xEE, so code that
    // mistakes padding for pixels shows up in a comparison.
    std::vector<uint8_t> buf(stride * std::size_t(h), 0xEE); // fill bytes marked
    for (int y = 0; y < h; ++y) {
        // Picture row 0 goes last unless topDown is set: with h = 3 and a 16-byte stride it starts
        // at byte 32.
        uint8_t* row = buf.data() + std::size_t(topDown ? y : h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const Rgb c = patternAt(x, y, seed);
            row[3 * x] = rgb ? c.r : c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = rgb ? c.b : c.r;
        }
    }
    return buf;
}

struct FakeDevice {
    // Model and answers.
    const ModelInfoV2* model = nullptr;   // the record the camera was made from
    int width = 5, height = 3;            // 5 pixels: rows carry one fill byte
    int stillWidth = 7, stillHeight = 2;
    std::map<unsigned, int> options;      // readable and writable options
    std::set<unsigned> missingOptions;    // answer E_NOTIMPL
    unsigned expMin = 100, expMax = 1000000, expDef = 10000;
    unsigned short gainMin = 100, gainMax = 500, gainDef = 100;
    unsigned eSize = 0;
    int pixelFormatCount = -1;            // -1: E_NOTIMPL
    int chrome = 0;
    int maxBitDepth = 12;
    short temperatureTenths = 0;
    bool hasTemperature = false;
    HRESULT openStart = kOk;
    HRESULT pullResult = kOk;
    HRESULT snapResult = kOk;
    HRESULT triggerResult = kOk;
    HRESULT sizeResult = kOk;
    int reportedWidth = -1, reportedHeight = -1; // a size PullImage reports instead of the real one
    bool refuseOpen = false;
    unsigned frameRateFrames = 30, frameRateMs = 1000;

    // State the camera drives.
    bool opened = false;
    bool streaming = false;
    eventCallback callback = nullptr;
    void* context = nullptr;
    int seed = 0;
    unsigned total = 0;
    int expTime = 0;
    int autoExpo = 0;
    int hflip = 0, vflip = 0;
    int temp = 6503, tint = 1000;
    unsigned short bb[3] = {0, 0, 0};
    RECT ae{}, awb{}, abb{};
    std::vector<std::string> log;             // "name arg ..." of the calls a test checks
    std::vector<unsigned short> triggers;
    // Frames the triggers released and the test has not fired yet; a stop of
    // a model whose stop runs free for a moment lets one more out.
    unsigned pendingFrames = 0;
    bool stopLetsAFrameOut = false;
    std::vector<unsigned> snaps;
    std::map<std::pair<unsigned, unsigned>, int> io; // (line, code) -> value written

    tempTintCallback awbCallback = nullptr;
    void* awbContext = nullptr;

    // Video writer.
    int videoOpens = 0;
    bool videoOpenFails = false;
    std::string videoPath;
    int videoFrameRate = -1;
    std::vector<std::vector<uint8_t>> videoFrames;
    bool videoClosed = false;

    // The frames' order as options 35 (upside down, on by default) and 42
    // (blue first, on by default) ask.
    bool option(unsigned id) const
    {
        auto it = options.find(id);
        // An option nobody has written counts as on, which gives the default bottom-up, blue-first
        // order without filling the map.
        return it == options.end() || it->second != 0;
    }
    std::vector<uint8_t> bitmap(int w, int h, int seed) const
    {
        // Both flags are inverted, because options 35 and 42 ask for the opposite of what topDown
        // and rgb mean.
        return libraryBitmap(w, h, seed, !option(35), !option(42));
    }

    // Runs the callback synchronously on the caller's thread, and does nothing before the start
    // slot has stored one. Stopping does not clear the callback, so a test can also deliver an
    // event that arrives after a stop.
    void fire(unsigned event) const
    {
        if (callback)
            callback(event, context);
    }
    // Fires the frames the triggers released, and those they release meanwhile,
    // up to a bound; how many were fired.
    int firePending(int bound = 50)
    {
        // The bound ends the loop when every callback triggers another frame. With 2 frames
        // pending and one more released during the first callback, the result is 3. A result equal
        // to the bound may leave frames pending.
        int n = 0;
        for (; pendingFrames > 0 && n < bound; ++n) {
            // Taken off before the callback runs, so the count the callback sees covers only
            // frames still to come.
            --pendingFrames;
            fire(4);
        }
        return n;
    }
    void logCall(const std::string& s) { log.push_back(s); }
    // Needs the whole logged text to match, for example "put_Option 35 0"; neither order nor
    // repetition is checked.
    bool called(const std::string& s) const
    {
        for (const auto& l : log)
            if (l == s)
                return true;
        return false;
    }
};

inline FakeDevice* g_fake = nullptr;

namespace fakelib {

// Only its address matters: it gives a non-null handle that the slots accept and ignore.
inline int sentinel;
inline HZedracam handleOf() { return reinterpret_cast<HZedracam>(&sentinel); }

// The slots are lambdas without captures, as conversion to plain function pointers requires, so
// they reach the device through g_fake. It is read at each call, not here, which lets the table be
// built before g_fake is set.
inline SdkApi makeApi()
{
    SdkApi a;
    a.cam_Open = [](const zwchar*) -> HZedracam {
        if (g_fake->refuseOpen)
            return nullptr;
        g_fake->opened = true;
        return handleOf();
    };
    a.cam_Close = [](HZedracam) { g_fake->opened = false, g_fake->streaming = false; };
    a.cam_StartPullModeWithCallback = [](HZedracam, eventCallback cb, void* ctx) -> HRESULT {
        // Callback and context are stored and the call is logged even when openStart is a failure;
        // only streaming depends on the result.
        g_fake->callback = cb;
        g_fake->context = ctx;
        g_fake->streaming = g_fake->openStart >= 0;
        g_fake->logCall("start");
        return g_fake->openStart;
    };
    a.cam_Stop = [](HZedracam) -> HRESULT {
        g_fake->streaming = false;
        g_fake->logCall("stop");
        return kOk;
    };
    a.cam_PullImage = [](HZedracam, void* buf, int bits, int* w, int* h) -> HRESULT {
        if (g_fake->pullResult != kOk)
            return g_fake->pullResult;
        if (bits != 24)
            return HRESULT(0x80070057);
        // The copy always has the device's real size, so the buffer must hold stride * height
        // bytes, 48 for the default 5 x 3. reportedWidth and reportedHeight change only the
        // numbers returned, which lets a test claim a size that differs from the data.
        const auto bmp = g_fake->bitmap(g_fake->width, g_fake->height, g_fake->seed);
        std::copy(bmp.begin(), bmp.end(), static_cast<uint8_t*>(buf));
        *w = g_fake->reportedWidth >= 0 ? g_fake->reportedWidth : g_fake->width;
        *h = g_fake->reportedHeight >= 0 ? g_fake->reportedHeight : g_fake->height;
        // Counts successful pulls only; cam_get_FrameRate reports it as the total.
        ++g_fake->total;
        return kOk;
    };
    a.cam_PullStillImage = [](HZedracam, void* buf, int, int* w, int* h) -> HRESULT {
        if (w)
            *w = g_fake->stillWidth;
        if (h)
            *h = g_fake->stillHeight;
        // A null buffer makes this a size query, so a caller can ask first and allocate
        // afterwards.
        if (buf) {
            // Seed 50 sets stills apart from live frames of seed 0: green in the top row is 150
            // instead of 100.
            const auto bmp = g_fake->bitmap(g_fake->stillWidth, g_fake->stillHeight, 50);
            std::copy(bmp.begin(), bmp.end(), static_cast<uint8_t*>(buf));
        }
        return kOk;
    };
    a.cam_Snap = [](HZedracam, unsigned index) -> HRESULT {
        // Recorded before the result is known, so refused snaps are listed too.
        g_fake->snaps.push_back(index);
        return g_fake->snapResult;
    };
    a.cam_get_Size = [](HZedracam, int* w, int* h) -> HRESULT {
        *w = g_fake->width;
        *h = g_fake->height;
        return g_fake->sizeResult;
    };
    a.cam_put_eSize = [](HZedracam, unsigned index) -> HRESULT {
        // The size cannot change while streaming, so the camera has to stop first. Refused calls
        // leave the size as it was and are not logged.
        if (g_fake->streaming)
            return kUnexpected;
        if (index >= g_fake->model->preview)
            return HRESULT(0x80070057);
        g_fake->eSize = index;
        // The live size follows the model's table, so later pulls and video frames use the new
        // dimensions.
        g_fake->width = int(g_fake->model->res[index].width);
        g_fake->height = int(g_fake->model->res[index].height);
        g_fake->logCall("put_eSize " + std::to_string(index));
        return kOk;
    };
    a.cam_get_eSize = [](HZedracam, unsigned* index) -> HRESULT {
        *index = g_fake->eSize;
        return kOk;
    };
    // Gives a different ratio for each index: 0 is 1/1, 2 is 1/3.
    a.cam_get_ResolutionRatio = [](HZedracam, unsigned index, int* num, int* den) -> HRESULT {
        *num = 1;
        *den = int(index) + 1;
        return kOk;
    };
    a.cam_put_AutoExpoEnable = [](HZedracam, int v) -> HRESULT {
        g_fake->autoExpo = v;
        g_fake->logCall("put_AutoExpoEnable " + std::to_string(v));
        return kOk;
    };
    a.cam_get_AutoExpoEnable = [](HZedracam, int* v) -> HRESULT {
        *v = g_fake->autoExpo;
        return kOk;
    };
    // Stored as given, without clamping to expMin and expMax, so a test sees exactly what the
    // camera sent.
    a.cam_put_ExpoTime = [](HZedracam, unsigned v) -> HRESULT {
        g_fake->expTime = int(v);
        g_fake->logCall("put_ExpoTime " + std::to_string(v));
        return kOk;
    };
    a.cam_get_ExpoTime = [](HZedracam, unsigned* v) -> HRESULT {
        *v = unsigned(g_fake->expTime);
        return kOk;
    };
    a.cam_get_ExpTimeRange = [](HZedracam, unsigned* mn, unsigned* mx, unsigned* df) -> HRESULT {
        *mn = g_fake->expMin;
        *mx = g_fake->expMax;
        *df = g_fake->expDef;
        return kOk;
    };
    // A fixed reading inside the default range of 100 to 500, unrelated to anything the camera
    // sets.
    a.cam_get_ExpoAGain = [](HZedracam, unsigned short* v) -> HRESULT {
        *v = 321;
        return kOk;
    };
    a.cam_get_ExpoAGainRange = [](HZedracam, unsigned short* mn, unsigned short* mx,
                                  unsigned short* df) -> HRESULT {
        *mn = g_fake->gainMin;
        *mx = g_fake->gainMax;
        *df = g_fake->gainDef;
        return kOk;
    };
    a.cam_put_TempTint = [](HZedracam, int t, int n) -> HRESULT {
        g_fake->temp = t;
        g_fake->tint = n;
        return kOk;
    };
    a.cam_get_TempTint = [](HZedracam, int* t, int* n) -> HRESULT {
        *t = g_fake->temp;
        *n = g_fake->tint;
        return kOk;
    };
    // Only keeps the callback. The white balance finishes when the test calls awbCallback with
    // awbContext, so the time in between can be tested too.
    a.cam_AwbOnce = [](HZedracam, tempTintCallback fn, void* ctx) -> HRESULT {
        g_fake->awbCallback = fn;
        g_fake->awbContext = ctx;
        return kOk;
    };
    a.cam_get_BlackBalance = [](HZedracam, unsigned short v[3]) -> HRESULT {
        std::copy(g_fake->bb, g_fake->bb + 3, v);
        return kOk;
    };
    a.cam_put_BlackBalance = [](HZedracam, unsigned short v[3]) -> HRESULT {
        std::copy(v, v + 3, g_fake->bb);
        return kOk;
    };
    a.cam_get_Chrome = [](HZedracam, int* v) -> HRESULT {
        *v = g_fake->chrome;
        return kOk;
    };
    a.cam_put_HFlip = [](HZedracam, int v) -> HRESULT {
        g_fake->hflip = v;
        return kOk;
    };
    a.cam_put_VFlip = [](HZedracam, int v) -> HRESULT {
        g_fake->vflip = v;
        return kOk;
    };
    a.cam_get_HFlip = [](HZedracam, int* v) -> HRESULT {
        *v = g_fake->hflip;
        return kOk;
    };
    a.cam_get_VFlip = [](HZedracam, int* v) -> HRESULT {
        *v = g_fake->vflip;
        return kOk;
    };
    // The depth itself is the return value, not a status with an output argument.
    a.cam_get_MaxBitDepth = [](HZedracam) -> HRESULT { return g_fake->maxBitDepth; };
    // Index -1 asks for the number of formats; any other index gets a made-up code, 2 giving
    // 0x102. A negative pixelFormatCount makes the whole query unsupported.
    a.cam_get_PixelFormatSupport = [](HZedracam, int8_t index, int32_t* v) -> HRESULT {
        if (g_fake->pixelFormatCount < 0)
            return kNotImpl;
        *v = index == int8_t(-1) ? g_fake->pixelFormatCount : 0x100 + index;
        return kOk;
    };
    a.cam_get_Temperature = [](HZedracam, short* t) -> HRESULT {
        if (!g_fake->hasTemperature)
            return kNotImpl;
        *t = g_fake->temperatureTenths;
        return kOk;
    };
    // Rectangles are kept as the library keeps them: in sensor orientation.
    a.cam_put_AEAuxRect = [](HZedracam, const RECT* r) -> HRESULT {
        g_fake->ae = *r;
        return kOk;
    };
    a.cam_put_AWBAuxRect = [](HZedracam, const RECT* r) -> HRESULT {
        g_fake->awb = *r;
        return kOk;
    };
    a.cam_put_ABBAuxRect = [](HZedracam, const RECT* r) -> HRESULT {
        g_fake->abb = *r;
        return kOk;
    };
    a.cam_get_AEAuxRect = [](HZedracam, RECT* r) -> HRESULT {
        *r = g_fake->ae;
        return kOk;
    };
    a.cam_get_AWBAuxRect = [](HZedracam, RECT* r) -> HRESULT {
        *r = g_fake->awb;
        return kOk;
    };
    a.cam_get_ABBAuxRect = [](HZedracam, RECT* r) -> HRESULT {
        *r = g_fake->abb;
        return kOk;
    };
    a.cam_put_Option = [](HZedracam, unsigned id, int v) -> HRESULT {
        // A missing option is refused before anything is stored or logged, so the log holds
        // accepted writes only.
        if (g_fake->missingOptions.count(id))
            return kNotImpl;
        g_fake->options[id] = v;
        g_fake->logCall("put_Option " + std::to_string(id) + " " + std::to_string(v));
        return kOk;
    };
    a.cam_get_Option = [](HZedracam, unsigned id, int* v) -> HRESULT {
        if (g_fake->missingOptions.count(id))
            return kNotImpl;
        auto it = g_fake->options.find(id);
        *v = it == g_fake->options.end() ? 0 : it->second;
        return kOk;
    };
    a.cam_Trigger = [](HZedracam, unsigned short n) -> HRESULT {
        // Every request is recorded, whatever triggerResult says. A count such as 3 adds 3 pending
        // frames, 0 adds one only if stopLetsAFrameOut is set, and 0xFFFF adds none, leaving the
        // test to fire frames itself.
        g_fake->triggers.push_back(n);
        if (n == 0 && g_fake->stopLetsAFrameOut)
            ++g_fake->pendingFrames;
        else if (n != 0 && n != 0xFFFF)
            g_fake->pendingFrames += n;
        return g_fake->triggerResult;
    };
    a.cam_IoControl = [](HZedracam, unsigned line, unsigned code, int value, int* out) -> HRESULT {
        if (g_fake->model->ioctrol == 0)
            return kNotImpl;
        // Odd codes read and even codes write: a value written with code 4 is read back with code
        // 5, which looks up 5 - 1 on the same line. A pair never written reads as 0. Only writes
        // are logged.
        if (code & 1u) {
            if (out)
                *out = g_fake->io[{line, code - 1}];
            return kOk;
        }
        g_fake->io[{line, code}] = value;
        g_fake->logCall("io " + std::to_string(line) + " " + std::to_string(code) + " " + std::to_string(value));
        return kOk;
    };
    a.cam_get_FrameRate = [](HZedracam, unsigned* frames, unsigned* ms, unsigned* total) -> HRESULT {
        *frames = g_fake->frameRateFrames;
        *ms = g_fake->frameRateMs;
        *total = g_fake->total;
        return kOk;
    };
    a.nam_OpenVideo = [](int32_t w, int32_t h, int32_t rate, int32_t, int32_t, const char* path,
                         int32_t) -> void* {
        // Counts attempts, including those that videoOpenFails turns down.
        ++g_fake->videoOpens;
        if (g_fake->videoOpenFails)
            return nullptr;
        g_fake->videoPath = path;
        g_fake->videoFrameRate = rate;
        (void)w, (void)h;
        // Any non-null pointer would do as the writer's handle; the write and close slots ignore
        // it.
        return &g_fake->videoOpens;
    };
    a.nam_WriteVideo = [](void*, const void* frame, uint32_t) -> int32_t {
        const auto* p = static_cast<const uint8_t*>(frame);
        // The frame's length comes from the device's current size, not from the size given on
        // opening, so the two have to agree: a 5 x 3 frame is read as 48 bytes.
        g_fake->videoFrames.emplace_back(p, p + rgbRowStride(uint32_t(g_fake->width)) * g_fake->height);
        return 0;
    };
    a.nam_CloseVideo = [](void*) { g_fake->videoClosed = true; };
    return a;
}

} // namespace fakelib

// Installs a fake device and its table for one test; restores an unbound table after.
struct FakeLibraryScope {
    FakeDevice device;
    SdkApi api = fakelib::makeApi();
    FakeLibraryScope()
    {
        g_fake = &device;
        g_sdkApi = &api;
    }
    ~FakeLibraryScope()
    {
        // Both pointers are cleared before the members they refer to are destroyed.
        g_sdkApi = nullptr;
        g_fake = nullptr;
    }
};

// A device record for the fake model.
inline DeviceRecordV2 fakeRecord(const ModelInfoV2* model, const char16_t* name = u"Fake Cam")
{
    // Lets cam_put_eSize and cam_IoControl look up the model, which they dereference without a
    // check. Only the pointer is kept, so the model must outlive both the device and the record.
    if (g_fake)
        g_fake->model = model;
    DeviceRecordV2 rec{};
    // Copies at most 63 characters; the rest of the field stays zero from the initialisation
    // above, which ends the name.
    for (int i = 0; name[i] && i < 63; ++i)
        rec.displayname[i] = name[i];
    rec.id[0] = u'1';
    rec.model = model;
    return rec;
}
