// Exports with argument handling of their own that no other test reaches: the
// row-pitch and still pulls, the lower-level twins of pulls, enumeration,
// re-plug and names, SnapN, StartPushModeV2 and the private flag word. Each
// is driven through its exported function, one table row per export.
#include "FakeCam.h"
#include <zedracam.h>
#include "platform/time/Clock.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

// Records which pull slot was reached and with what, and fills every byte of
// the record it is given.
struct PullCam : FakeCam {
    // The starting values are ones the test never expects, so a slot that was not reached cannot
    // pass for one that was.
    std::string slot;
    uint32_t waitMs = 99;
    void* buffer = nullptr;
    int32_t bits = -1, rowPitch = -1;
    FrameInfo* info = nullptr;
    HRESULT fill(const char* name, uint32_t w, void* b, int32_t bt, int32_t p, FrameInfo* i) {
        slot = name, waitMs = w, buffer = b, bits = bt, rowPitch = p, info = i;
        // The record is filled whatever result is returned, even a failure. That lets the test see
        // whether the export layer holds back the contents of a failed pull.
        if (i) {
            std::memset(i, 0xAB, sizeof *i);
            i->width = 320, i->height = 200;
        }
        return result;
    }
    HRESULT WaitImage(uint32_t w, void* b, int32_t bt, int32_t p, FrameInfo* i) override { return fill("WaitImage", w, b, bt, p, i); }
    HRESULT WaitStillImage(uint32_t w, void* b, int32_t bt, int32_t p, FrameInfo* i) override {
        return fill("WaitStillImage", w, b, bt, p, i);
    }
};

TEST(ExportAdapters, PullsReachTheirQueueWithTheCallersPitchAndFillTheirOwnForm) {
    PullCam cam;
    LiveHandle h(&cam);
    uint8_t frame[16];
    int32_t w = -1, ht = -1;
    // Raw bytes as large as the full FrameInfo, so that writes past the end of the shorter caller
    // records land here and can be detected.
    struct {
        uint8_t bytes[sizeof(FrameInfo)];
    } rec;

    // Size exports report through w and ht, Record exports through rec.
    enum Form { Size, Record };
    struct Row {
        const char* name;
        std::function<HRESULT(void* buffer, int32_t pitch)> call;
        const char* slot;
        // False for exports that have no pitch argument; these must hand the camera a pitch of 0.
        bool passesPitch;
        Form form;
        // Size of the caller's record in bytes; 0 for the Size form, where it is not read.
        size_t recordBytes;
    };
    auto v2 = [&] { return reinterpret_cast<FrameInfoV2*>(rec.bytes); };
    auto v3 = [&] { return reinterpret_cast<FrameInfoV3*>(rec.bytes); };
    // The lambdas bring different signatures to one shape. In DllPullImageV3 the argument after
    // the buffer picks the queue: 0 reaches the video slot, 7 the still slot. The V2 record takes
    // 24 bytes and the V3 record 40.
    const Row rows[] = {
        {"PullImageWithRowPitch", [&](void* b, int32_t p) { return Zedracam_PullImageWithRowPitch(h.get(), b, 24, p, &w, &ht); }, "WaitImage", true, Size, 0},
        {"PullStillImage", [&](void* b, int32_t) { return Zedracam_PullStillImage(h.get(), b, 24, &w, &ht); }, "WaitStillImage", false, Size, 0},
        {"PullStillImageV2", [&](void* b, int32_t) { return Zedracam_PullStillImageV2(h.get(), b, 24, v2()); }, "WaitStillImage", false, Record, 24},
        {"PullImageWithRowPitchV2", [&](void* b, int32_t p) { return Zedracam_PullImageWithRowPitchV2(h.get(), b, 24, p, v2()); }, "WaitImage", true, Record, 24},
        {"DllPullImageWithRowPitchV2", [&](void* b, int32_t p) { return DllPullImageWithRowPitchV2(h.get(), b, 24, p, v2()); }, "WaitImage", true, Record, 24},
        {"DllPullImageV3 video", [&](void* b, int32_t p) { return DllPullImageV3(h.get(), b, 0, 24, p, v3()); }, "WaitImage", true, Record, 40},
        {"DllPullImageV3 still", [&](void* b, int32_t p) { return DllPullImageV3(h.get(), b, 7, 24, p, v3()); }, "WaitStillImage", true, Record, 40},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        cam.result = ZC_S_OK;
        w = ht = -1;
        // 0x11 marks bytes the layer has not written, against the 0xAB that PullCam writes. For a
        // 24-byte record, byte 23 must turn to 0xAB while byte 24 stays 0x11.
        std::memset(&rec, 0x11, sizeof rec);
        ASSERT_EQ(r.call(frame, 96), ZC_S_OK);
        EXPECT_EQ(cam.slot, r.slot);
        EXPECT_EQ(cam.waitMs, 0u) << "a pull never waits";
        EXPECT_EQ(cam.buffer, frame);
        EXPECT_EQ(cam.bits, 24);
        EXPECT_EQ(cam.rowPitch, r.passesPitch ? 96 : 0);
        if (r.form == Size) {
            EXPECT_EQ(w, 320);
            EXPECT_EQ(ht, 200);
        } else {
            EXPECT_NE(static_cast<void*>(cam.info), static_cast<void*>(&rec)) << "filled through a record of the layer's own";
            EXPECT_EQ(rec.bytes[r.recordBytes - 1], 0xAB);
            EXPECT_EQ(rec.bytes[r.recordBytes], 0x11) << "nothing past the caller's record";
        }

        // A failed pull reports nothing; a peek (no buffer) still needs its sizes.
        cam.result = ZC_E_PENDING;
        w = ht = -1;
        // Both outputs are reset first, since the successful pull above has just filled them.
        std::memset(&rec, 0x11, sizeof rec);
        EXPECT_EQ(r.call(frame, 96), ZC_E_PENDING);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(rec.bytes[0], 0x11);

        // Cleared so that the slot name left by the previous pull cannot satisfy the check below.
        cam.slot.clear();
        cam.result = ZC_S_OK;
        EXPECT_EQ(r.call(nullptr, 0), ZC_S_OK) << "a peek with its size pointers or record";
        EXPECT_EQ(cam.slot, r.slot);
    }

    // Peeks without anywhere to report to are refused before the camera.
    cam.slot.clear();
    // One missing size pointer is enough for a refusal, whether it is the width, as here, or the
    // height, as in the next call.
    EXPECT_EQ(Zedracam_PullStillImage(h.get(), nullptr, 24, nullptr, &ht), ZC_E_INVALIDARG);
    EXPECT_EQ(Zedracam_PullImageWithRowPitch(h.get(), nullptr, 24, 0, &w, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(Zedracam_PullStillImageV2(h.get(), nullptr, 24, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(DllPullImageWithRowPitchV2(h.get(), nullptr, 24, 0, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(DllPullImageV3(h.get(), nullptr, 1, 24, 0, nullptr), ZC_E_INVALIDARG);
    EXPECT_TRUE(cam.slot.empty());
    // A null handle is refused as well, here with a buffer present.
    EXPECT_EQ(DllPullImageV3(nullptr, frame, 0, 24, 0, nullptr), ZC_E_INVALIDARG);
}

TEST(ExportAdapters, SnapNAndStartPushModeV2PassTheirArguments) {
    // Keeps the arguments of snap and start for comparison. The extended event callback, the
    // window and the last number of start are not recorded.
    struct Cam : FakeCam {
        uint32_t snapArgs[3] = {};
        dataCallbackV1 v1{};
        dataCallbackV2 v2{};
        dataCallbackV4 v4{};
        void* dataCtx{};
        eventCallback evt{};
        void* evtCtx{};
        HRESULT snap(uint32_t r, uint32_t n, int32_t raw) override {
            calls.push_back("snap");
            snapArgs[0] = r, snapArgs[1] = n, snapArgs[2] = uint32_t(raw);
            return result;
        }
        HRESULT start(dataCallbackV1 a, dataCallbackV2 b, dataCallbackV4 c, void* d, eventCallback e, eventCallbackExt,
                      void* g, HWND, uint32_t) override {
            calls.push_back("start");
            v1 = a, v2 = b, v4 = c, dataCtx = d, evt = e, evtCtx = g;
            return result;
        }
    } cam;
    LiveHandle h(&cam);

    // A success code other than ZC_S_OK shows that the camera's own result is handed back
    // unchanged.
    cam.result = ZC_S_FALSE;
    EXPECT_EQ(Zedracam_SnapN(h.get(), ZEDRACAM_SNAP_STILL, 5), ZC_S_FALSE);
    EXPECT_EQ(cam.snapArgs[0], ZEDRACAM_SNAP_STILL);
    EXPECT_EQ(cam.snapArgs[1], 5u);
    EXPECT_EQ(cam.snapArgs[2], 0u) << "processed stills";

    int ctx = 0;
    dataCallbackV2 data2 = [](const void*, const FrameInfoV2*, int32_t, void*) {};
    cam.calls.clear();
    // Without a data callback the call is refused before start is reached, so the call list stays
    // empty.
    EXPECT_EQ(Zedracam_StartPushModeV2(h.get(), nullptr, &ctx), ZC_E_INVALIDARG);
    EXPECT_TRUE(cam.calls.empty());
    cam.result = ZC_S_OK;
    EXPECT_EQ(Zedracam_StartPushModeV2(h.get(), data2, &ctx), ZC_S_OK);
    EXPECT_EQ(cam.v2, data2);
    EXPECT_EQ(cam.dataCtx, &ctx);
    // Only the V2 callback and its context may be set; the other callback forms and the event pair
    // must arrive as null.
    EXPECT_EQ(cam.v1, nullptr);
    EXPECT_EQ(cam.v4, nullptr);
    EXPECT_EQ(cam.evt, nullptr);
    EXPECT_EQ(cam.evtCtx, nullptr);
    EXPECT_EQ(Zedracam_StartPushModeV2(nullptr, data2, &ctx), ZC_E_INVALIDARG);
}

TEST(ExportAdapters, PrivateFlagWordClearsThenSets) {
    // The word outlives a single call, so the value found here is put back at the end of the test.
    const uint32_t saved = DllgetPrivateFlag();
    // The rule is (before & ~clear) | set. In the third row 0x0101 loses 0x0001 and gains 0x0010,
    // which gives 0x0110.
    const struct {
        uint32_t before, set, clear, after;
    } rows[] = {
        {0x0000, 0x0200, 0x8300, 0x0200},
        {0x8300, 0x0000, 0x8300, 0x0000},
        {0x0101, 0x0010, 0x0001, 0x0110},
        {0x0F00, 0x0100, 0x0100, 0x0F00}, // a bit both cleared and set ends up set
    };
    for (auto r : rows) {
        // Setting the wanted bits and clearing all the others forces the word to exactly r.before,
        // whatever the last row left.
        DllputPrivateFlag(int32_t(r.before), int32_t(~r.before));
        ASSERT_EQ(DllgetPrivateFlag(), r.before);
        EXPECT_EQ(DllputPrivateFlag(int32_t(r.set), int32_t(r.clear)), 0);
        EXPECT_EQ(DllgetPrivateFlag(), r.after) << std::hex << r.before << " set " << r.set << " clear " << r.clear;
    }
    DllputPrivateFlag(int32_t(saved), int32_t(~saved));
}

// The id-level exports against simulated devices on a manual clock (re-plug
// waits seconds).
class DeviceExports : public ::testing::Test {
protected:
    void SetUp() override { clock_ = std::make_unique<zedra::plat::ManualClock>(1000); }
    void TearDown() override {
        // The simulated devices go first, while the manual clock still exists.
        zedra::sim::unplugAll();
        clock_.reset();
    }
    // The export gets no capacity, so the list must have room for ZEDRACAM_MAX_DEVICES records
    // before the call; it is then cut to the returned count.
    static std::vector<DeviceRecordV2> enumerate(uint32_t (*fn)(DeviceRecordV2*)) {
        std::vector<DeviceRecordV2> list(ZEDRACAM_MAX_DEVICES);
        list.resize(fn(list.data()));
        return list;
    }
    std::unique_ptr<zedra::plat::ManualClock> clock_;
};

TEST_F(DeviceExports, EnumerationReplugAndNamesAgreeWithTheirTwins) {
    zedra::sim::plugUsb(5);
    zedra::sim::plugUsb(4); // an accessory (filter wheel)
    const auto v2 = enumerate(DllEnumV2);
    ASSERT_EQ(v2.size(), 2u) << "the lower-level list keeps accessories";
    // The camera-only list drops the accessory, which leaves one of the two devices.
    EXPECT_EQ(enumerate(DllEnumCamera).size(), 1u);
    const auto main = enumerate(Zedracam_EnumV2);
    ASSERT_EQ(main.size(), v2.size());
    // Compared index by index, so both exports must also list the devices in the same order.
    for (size_t i = 0; i < v2.size(); ++i) {
        EXPECT_EQ(std::u16string(v2[i].id), std::u16string(main[i].id));
        EXPECT_EQ(std::u16string(v2[i].displayname), std::u16string(main[i].displayname));
        EXPECT_EQ(v2[i].model, main[i].model);
    }
    EXPECT_EQ(DllEnumV2(nullptr), 2u) << "a null list only counts";
    // Points into v2, which therefore has to outlive every use of cam below.
    const zwchar* cam = v2[0].id;

    using Replug = int32_t (*)(const zwchar*);
    using PutName = HRESULT (*)(const zwchar*, const char*);
    using GetName = HRESULT (*)(const zwchar*, char*);
    // Both families of exports go through the same checks on the same device.
    const struct {
        const char* name;
        Replug replug;
        PutName put;
        GetName get;
    } forms[] = {{"Zedracam_", Zedracam_Replug, Zedracam_put_Name, Zedracam_get_Name},
                 {"Dll", DllReplug, DllputName, DllgetName}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.replug(cam), 1) << "one node re-plugged and reset";
        EXPECT_EQ(f.replug(nullptr), ZC_E_INVALIDARG);
        EXPECT_EQ(f.replug(u""), ZC_E_INVALIDARG);
        // A network id is recognised but not supported here, so its error differs from that of a
        // malformed id.
        EXPECT_EQ(f.replug(u"ip:10.1.1.1"), ZC_E_NOTIMPL);
        EXPECT_EQ(f.replug(u"neither a path nor an index"), ZC_E_INVALIDARG);

        // The name contains the form's prefix, so the second pass cannot succeed on the name
        // stored by the first.
        const std::string given = std::string("Bench ") + f.name;
        ASSERT_EQ(f.put(cam, given.c_str()), ZC_S_OK);
        char name[ZEDRACAM_MAX_NAME + 8];
        // The '#' fill leaves no terminator in the buffer, so the comparison holds only if the
        // export writes its own.
        std::memset(name, '#', sizeof name);
        ASSERT_EQ(f.get(cam, name), ZC_S_OK);
        EXPECT_EQ(std::string(name), given);
        // 64 characters are already too long for a name; it is refused, not cut.
        EXPECT_EQ(f.put(cam, std::string(64, 'n').c_str()), ZC_E_INVALIDARG);
        EXPECT_EQ(f.put(nullptr, "x"), ZC_E_INVALIDARG);
        EXPECT_EQ(f.put(cam, nullptr), ZC_E_INVALIDARG);
        // A missing output buffer gives ZC_E_POINTER, where a missing input gives ZC_E_INVALIDARG.
        EXPECT_EQ(f.get(cam, nullptr), ZC_E_POINTER);
    }
}

} // namespace
