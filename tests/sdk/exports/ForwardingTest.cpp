// The export layer against a camera object: what each kind of export checks
// before the camera is reached, what it passes on, and what it hands back.
#include "FakeCam.h"
#include <zedracam.h>
#include "sdk/api/ExportSupport.h"
#include "sdk/runtime/HostAppName.h"
#include "sdk/core/ISerialNumber.h"
#include "sdk/core/IVersion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

// Camera for the pull tests: the three frame slots store what they were given. The starting values
// 99 and -7 differ from the zeros the tests expect, so a zero seen later was really passed by the
// layer.
struct PullCam : FakeCam {
    uint32_t waitMs = 99;
    void* buffer = nullptr;
    int32_t rowPitch = -7;
    FrameInfo* info = nullptr;
    std::string slot;
    // Shared body of the three slots. It fills the record even when `result` is a failure, which
    // lets the tests show that the layer looks at the result before it copies anything out.
    HRESULT fill(const char* name, uint32_t w, void* b, int32_t p, FrameInfo* i) {
        slot = name;
        waitMs = w;
        buffer = b;
        rowPitch = p;
        info = i;
        if (i) std::memset(i, 0xAB, sizeof *i); // every byte of the record set
        // Set after the pattern fill, since the size adapter test reads these two numbers back
        // through the caller's pointers.
        if (i) i->width = 640, i->height = 480;
        return result;
    }
    HRESULT WaitImage(uint32_t w, void* b, int32_t bits, int32_t p, FrameInfo* i) override { return fill("WaitImage", w, b, p, i); }
    HRESULT WaitStillImage(uint32_t w, void* b, int32_t bits, int32_t p, FrameInfo* i) override {
        return fill("WaitStillImage", w, b, p, i);
    }
    HRESULT triggersync(uint32_t w, void* b, int32_t bits, int32_t p, FrameInfo* i) override { return fill("triggersync", w, b, p, i); }
};

TEST(Forwarding, PlainForwardPassesArgumentsAndResult) {
    struct Cam : FakeCam {
        uint32_t time = 0;
        // ZC_S_FALSE is a success code other than ZC_S_OK, so a layer that folded every success
        // into ZC_S_OK would fail here.
        HRESULT put_ExpoTime(uint32_t t) override { time = t; return ZC_S_FALSE; }
    } cam;
    LiveHandle h(&cam);
    EXPECT_EQ(Zedracam_put_ExpoTime(h.get(), 12345), ZC_S_FALSE);
    EXPECT_EQ(cam.time, 12345u);
    cam.result = ZC_E_NOTIMPL;
    EXPECT_EQ(Zedracam_get_FanMaxSpeed(h.get()), ZC_E_NOTIMPL);
    // The generated slots return `result` cast to their own return type, so 4 arrives as a count
    // here and not as a status.
    cam.result = 4;
    EXPECT_EQ(Zedracam_get_ResolutionNumber(h.get()), 4) << "counts pass through";
}

TEST(Forwarding, OperationsReportTheirRealResult) {
    FakeCam cam;
    LiveHandle h(&cam);
    cam.result = ZC_E_FAIL;
    EXPECT_EQ(Zedracam_Stop(h.get()), ZC_E_FAIL);
    // Null callbacks are not refused for these two exports: the camera's ZC_E_FAIL coming back
    // shows that the call got through.
    EXPECT_EQ(Zedracam_put_Demosaic(h.get(), nullptr, nullptr), ZC_E_FAIL);
    EXPECT_EQ(Zedracam_put_Process(h.get(), nullptr, nullptr), ZC_E_FAIL);
    cam.result = ZC_S_OK;
    EXPECT_EQ(Zedracam_Stop(h.get()), ZC_S_OK);
}

TEST(Forwarding, CloseEndsTheHandle) {
    FakeCam cam;
    // Registered by hand because Zedracam_Close is expected to end the registration itself, while
    // LiveHandle would unregister the camera again at the end of the scope.
    zedra::registerCamera(&cam);
    HZedracam h = zedra::toHandle(&cam);
    Zedracam_Close(h);
    EXPECT_TRUE(cam.called("close"));
    // Cleared so that the last check sees only what happens after the first close, including the
    // second close.
    cam.calls.clear();
    Zedracam_Close(h);
    EXPECT_EQ(Zedracam_put_ExpoTime(h, 1), ZC_E_INVALIDARG);
    EXPECT_EQ(Zedracam_get_MaxSpeed(h), ZC_E_INVALIDARG);
    EXPECT_TRUE(cam.calls.empty()) << "a closed handle is never called again";
}

TEST(Forwarding, SizeAdapter) {
    PullCam cam;
    LiveHandle h(&cam);
    int32_t w = 0, ht = 0;
    uint8_t frame[16];

    // Without a buffer the call is only good for the size, so both size pointers are needed. Once
    // a buffer is given, one of them may be null, as the still pull further down shows.
    EXPECT_EQ(Zedracam_PullImage(h.get(), nullptr, 24, &w, nullptr), ZC_E_INVALIDARG);
    EXPECT_TRUE(cam.slot.empty()) << "refused before reaching the camera";

    EXPECT_EQ(Zedracam_PullImage(h.get(), nullptr, 24, &w, &ht), ZC_S_OK) << "a peek with both size pointers";
    EXPECT_EQ(cam.slot, "WaitImage");
    // The pull forms share the camera's waiting slot and pass a wait of 0. A form without a row
    // pitch argument passes 0 for that as well.
    EXPECT_EQ(cam.waitMs, 0u);
    EXPECT_EQ(cam.rowPitch, 0);
    // The caller gave two integers and no record, so the layer has to supply a record of its own
    // to learn the width and height.
    EXPECT_NE(cam.info, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(ht, 480);

    EXPECT_EQ(Zedracam_PullStillImageWithRowPitch(h.get(), frame, 24, 64, nullptr, &ht), ZC_S_OK);
    EXPECT_EQ(cam.slot, "WaitStillImage");
    EXPECT_EQ(cam.buffer, frame);
    EXPECT_EQ(cam.rowPitch, 64);

    cam.result = ZC_E_PENDING;
    // The camera writes 640 x 480 into the record even on this failing pull, so -1 survives only
    // if the layer checks the result before it reports sizes.
    w = ht = -1;
    EXPECT_EQ(Zedracam_PullImage(h.get(), frame, 24, &w, &ht), ZC_E_PENDING);
    EXPECT_EQ(w, -1) << "sizes are only reported for a frame";
    EXPECT_EQ(ht, -1);
}

// The versioned records are leading parts of FrameInfo: 24 bytes for V2, 40 for V3 and 104 for V4.
// The camera fills a whole FrameInfo, and the layer may copy only as many bytes as the caller's
// version has, or it would write past the caller's record.
TEST(Forwarding, RecordAdapterCopiesOnlyThePromisedPrefix) {
    PullCam cam;
    LiveHandle h(&cam);
    uint8_t frame[16];
    // As large as a full FrameInfo, so a copy that runs too long lands in memory the test owns and
    // can inspect.
    struct {
        uint8_t bytes[sizeof(FrameInfo)];
    } caller;

    struct Case {
        const char* name;
        std::function<HRESULT(void*)> call;
        // Number of bytes this form may write, which is the size of the record version in its
        // signature.
        size_t bytes;
        const char* slot;
    };
    const Case cases[] = {
        {"PullImageV2", [&](void* i) { return Zedracam_PullImageV2(h.get(), frame, 24, static_cast<FrameInfoV2*>(i)); }, 24, "WaitImage"},
        {"PullStillImageWithRowPitchV2", [&](void* i) { return Zedracam_PullStillImageWithRowPitchV2(h.get(), frame, 24, 0, static_cast<FrameInfoV2*>(i)); }, 24, "WaitStillImage"},
        {"PullImageV3 still", [&](void* i) { return Zedracam_PullImageV3(h.get(), frame, 1, 24, 0, static_cast<FrameInfoV3*>(i)); }, 40, "WaitStillImage"},
        {"DllPullImageV4", [&](void* i) { return DllPullImageV4(h.get(), frame, 0, 24, 0, static_cast<FrameInfoV4*>(i)); }, 104, "WaitImage"},
        {"WaitImageV4", [&](void* i) { return Zedracam_WaitImageV4(h.get(), 250, frame, 0, 24, 0, static_cast<FrameInfoV4*>(i)); }, 104, "WaitImage"},
        {"TriggerSync", [&](void* i) { return Zedracam_TriggerSync(h.get(), 100, frame, 24, 0, static_cast<FrameInfoV3*>(i)); }, 40, "triggersync"},
        {"TriggerSyncV4", [&](void* i) { return Zedracam_TriggerSyncV4(h.get(), 100, frame, 24, 0, static_cast<FrameInfoV4*>(i)); }, 104, "triggersync"},
    };
    for (const Case& c : cases) {
        cam.result = ZC_S_OK;
        // 0x11 marks untouched bytes and 0xAB copied ones. For a 24-byte record, byte 23 must have
        // become 0xAB while byte 24 is still 0x11.
        std::memset(&caller, 0x11, sizeof caller);
        EXPECT_EQ(c.call(&caller), ZC_S_OK) << c.name;
        EXPECT_EQ(cam.slot, c.slot) << c.name;
        EXPECT_NE(static_cast<void*>(cam.info), static_cast<void*>(&caller)) << c.name << ": the camera fills a record of the layer's own";
        EXPECT_EQ(caller.bytes[c.bytes - 1], 0xAB) << c.name;
        // When the promised size equals the whole FrameInfo there is no following byte to look at.
        if (c.bytes < sizeof caller.bytes) {
            EXPECT_EQ(caller.bytes[c.bytes], 0x11) << c.name << ": nothing past the prefix";
        }

        // The camera has filled its record by the time it returns the error, so an unchanged first
        // byte shows that the copy depends on the result.
        cam.result = ZC_E_UNEXPECTED;
        std::memset(&caller, 0x11, sizeof caller);
        EXPECT_EQ(c.call(&caller), ZC_E_UNEXPECTED) << c.name;
        EXPECT_EQ(caller.bytes[0], 0x11) << c.name << ": a failed pull leaves the caller's record alone";
    }
    // The last case in the table is TriggerSyncV4 with a wait of 100, and it must reach the camera
    // unaltered.
    EXPECT_EQ(cam.waitMs, 100u);

    // Pulls need a buffer or a record; the trigger forms take neither.
    cam.slot.clear();
    EXPECT_EQ(Zedracam_PullImageV3(h.get(), nullptr, 0, 24, 0, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(DllPullImageExt(h.get(), nullptr, 0, 24, 0, nullptr), ZC_E_INVALIDARG);
    EXPECT_TRUE(cam.slot.empty());
    cam.result = ZC_S_OK;
    EXPECT_EQ(Zedracam_TriggerSync(h.get(), 0, nullptr, 24, 0, nullptr), ZC_S_OK);
    EXPECT_EQ(cam.info, nullptr) << "no record asked for, none passed";

    FrameInfo whole{};
    // A record alone is enough for a pull, even with a null buffer. This form takes a full
    // FrameInfo, so there is no shorter version to protect and the pointer can be passed straight
    // on.
    EXPECT_EQ(DllPullImageExt(h.get(), nullptr, 1, 24, 0, &whole), ZC_S_OK);
    EXPECT_EQ(cam.info, &whole) << "the extended pull fills the caller's record itself";
}

// Each overridden slot keeps just the arguments the layer may change on the way to the camera, and
// the checks compare them with what the caller passed.
TEST(Forwarding, ArgumentsTheLayerAdjusts) {
    struct Cam : FakeCam {
        uint32_t action = 0;
        uint16_t period = 0;
        int32_t paused = -1;
        uint32_t snapArgs[3] = {};
        // An override replaces the generated body that records the name, so it has to push the
        // name itself. The called() check after the refused action relies on this.
        HRESULT rwc_Flash(uint32_t a, uint32_t, uint32_t, void*) override { calls.push_back("rwc_Flash"); action = a; return ZC_S_OK; }
        HRESULT put_LEDState(uint16_t, uint16_t, uint16_t p) override { period = p; return ZC_S_OK; }
        HRESULT pause(int32_t p) override { paused = p; return ZC_S_OK; }
        HRESULT snap(uint32_t r, uint32_t n, int32_t raw) override {
            snapArgs[0] = r, snapArgs[1] = n, snapArgs[2] = uint32_t(raw);
            return ZC_S_OK;
        }
    } cam;
    LiveHandle h(&cam);

    EXPECT_EQ(Zedracam_rwc_Flash(h.get(), 0xFFFFFF, 0, 0, nullptr), ZC_S_OK);
    // The public form accepts an action of up to 24 bits and sets 0x2000000 above it, so 0xFFFFFF
    // becomes 0x2FFFFFF. 0x1000000 already needs bit 24 and is refused.
    EXPECT_EQ(cam.action, 0x2FFFFFFu);
    cam.calls.clear();
    EXPECT_EQ(Zedracam_rwc_Flash(h.get(), 0x1000000, 0, 0, nullptr), ZC_E_INVALIDARG);
    EXPECT_FALSE(cam.called("rwc_Flash"));
    EXPECT_EQ(DllRwcFlash(h.get(), 0x3000004, 0, 0, nullptr), ZC_S_OK);
    EXPECT_EQ(cam.action, 0x3000004u) << "the lower-level form passes the action unchanged";

    // Only state 2 has a minimum period of 500: 100 and 499 are raised to it and 800 is kept. In
    // states 1 and 0 the period goes through as given, even when it is 0.
    const struct { uint16_t state, period, expected; } leds[] = {{2, 100, 500}, {2, 499, 500}, {2, 800, 800}, {1, 100, 100}, {0, 0, 0}};
    for (auto c : leds) {
        EXPECT_EQ(Zedracam_put_LEDState(h.get(), 1, c.state, c.period), ZC_S_OK);
        EXPECT_EQ(cam.period, c.expected) << "state " << c.state << ", period " << c.period;
    }

    // Any non-zero value is reduced to 1, here from 7. The field starts at -1, so the later 0
    // cannot be mistaken for a slot that was never called.
    Zedracam_Pause(h.get(), 7);
    EXPECT_EQ(cam.paused, 1);
    Zedracam_Pause(h.get(), 0);
    EXPECT_EQ(cam.paused, 0);

    // Both snap exports end in the same slot: Zedracam_Snap means one image with the raw flag 0,
    // while Zedracam_SnapR passes the caller's count and sets the flag to 1.
    Zedracam_Snap(h.get(), 2);
    EXPECT_EQ(cam.snapArgs[0], 2u);
    EXPECT_EQ(cam.snapArgs[1], 1u);
    EXPECT_EQ(cam.snapArgs[2], 0u);
    Zedracam_SnapR(h.get(), ZEDRACAM_SNAP_STILL, 3);
    EXPECT_EQ(cam.snapArgs[0], ZEDRACAM_SNAP_STILL);
    EXPECT_EQ(cam.snapArgs[1], 3u);
    EXPECT_EQ(cam.snapArgs[2], 1u);
}

TEST(Forwarding, RefusedBeforeTheCamera) {
    FakeCam cam;
    LiveHandle h(&cam);
    SelfTrigger st{};
    EXPECT_EQ(Zedracam_put_AutoExpoEnable(h.get(), 3), ZC_E_INVALIDARG);
    EXPECT_EQ(Zedracam_put_AutoExpoEnable(h.get(), -1), ZC_E_INVALIDARG);
    EXPECT_EQ(Zedracam_get_RawFormat(h.get(), nullptr, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(Zedracam_put_SelfTrigger(h.get(), nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(Zedracam_get_SelfTrigger(h.get(), nullptr), ZC_E_INVALIDARG);
    // Push mode has no use without a data callback, so null is refused.
    // Zedracam_StartPullModeWithCallback, in contrast, accepts a null callback and substitutes its
    // own.
    EXPECT_EQ(Zedracam_StartPushMode(h.get(), nullptr, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(Zedracam_StartPushModeV4(h.get(), nullptr, nullptr, nullptr, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(DllStartPullModeWithCallbackExt(h.get(), nullptr, nullptr), ZC_E_INVALIDARG);
    // The window and the message must both be non-zero, and each is left out in turn. The camera's
    // address merely serves as some non-null window value.
    EXPECT_EQ(Zedracam_StartPullModeWithWndMsg(h.get(), nullptr, 0x400), ZC_E_INVALIDARG);
    EXPECT_EQ(Zedracam_StartPullModeWithWndMsg(h.get(), &cam, 0), ZC_E_INVALIDARG);
    // A missing data pointer is answered with ZC_E_POINTER, unlike the ZC_E_INVALIDARG of the
    // refusals above.
    EXPECT_EQ(DllReadPtr(h.get(), "stat", 0, nullptr), ZC_E_POINTER);
    EXPECT_EQ(DllWritePtr(h.get(), "framerate", 0, nullptr), ZC_E_POINTER);
    // Every slot of this camera records its name, so one check covers all the refusals above. It
    // has to stay ahead of the accepted calls that follow.
    EXPECT_TRUE(cam.calls.empty());

    // 2 is the highest value accepted, next to the refused 3.
    EXPECT_EQ(Zedracam_put_AutoExpoEnable(h.get(), 2), ZC_S_OK);
    EXPECT_EQ(Zedracam_put_SelfTrigger(h.get(), &st), ZC_S_OK);
    EXPECT_EQ(Zedracam_put_Option(h.get(), ZEDRACAM_OPTION_GVSPLOST, 1), ZC_S_OK);
    EXPECT_TRUE(cam.called("put_Option")) << "with a handle the loss-rate option goes to the camera";
}

TEST(Forwarding, StartFormsFillTheirOwnCallbackSlots) {
    // The camera has a single start slot with a place for each callback generation. Keeping all
    // nine arguments lets the test see that a start form fills its own places and leaves the
    // others null.
    struct Cam : FakeCam {
        dataCallbackV1 v1{};
        dataCallbackV2 v2{};
        dataCallbackV4 v4{};
        void* dataCtx{};
        eventCallback evt{};
        eventCallbackExt evtExt{};
        void* evtCtx{};
        HWND window{};
        uint32_t message = 0;
        HRESULT start(dataCallbackV1 a, dataCallbackV2 b, dataCallbackV4 c, void* d, eventCallback e, eventCallbackExt f,
                      void* g, HWND w, uint32_t m) override {
            v1 = a, v2 = b, v4 = c, dataCtx = d, evt = e, evtExt = f, evtCtx = g, window = w, message = m;
            return ZC_S_OK;
        }
    } cam;
    LiveHandle h(&cam);
    int ctx = 0, ectx = 0;
    // Lambdas without captures convert to plain function pointers, so the test can compare the
    // very addresses the camera receives.
    dataCallbackV2 data2 = [](const void*, const FrameInfoV2*, int32_t, void*) {};
    eventCallback event = [](uint32_t, void*) {};

    EXPECT_EQ(Zedracam_StartPullModeWithCallback(h.get(), nullptr, &ctx), ZC_S_OK);
    EXPECT_NE(cam.evt, nullptr) << "a missing event callback is replaced by one that does nothing";
    // Called the way a camera would call it, to show that the substitute can be invoked. The
    // caller's context is still passed along although no callback came with it.
    cam.evt(4, &ctx);
    EXPECT_EQ(cam.evtCtx, &ctx);
    EXPECT_EQ(cam.v1, nullptr);

    EXPECT_EQ(Zedracam_StartPushModeV3(h.get(), data2, &ctx, event, &ectx), ZC_S_OK);
    EXPECT_EQ(cam.v2, data2);
    EXPECT_EQ(cam.dataCtx, &ctx);
    EXPECT_EQ(cam.evt, event);
    EXPECT_EQ(cam.evtCtx, &ectx);
    EXPECT_EQ(cam.v4, nullptr);

    EXPECT_EQ(Zedracam_StartPullModeWithWndMsg(h.get(), &cam, 0x401), ZC_S_OK);
    EXPECT_EQ(cam.window, &cam);
    EXPECT_EQ(cam.message, 0x401u);
    // The previous start left `event` and `data2` in these fields, so null here means the window
    // form really passed null for both.
    EXPECT_EQ(cam.evt, nullptr);
    EXPECT_EQ(cam.v2, nullptr);
}

// This camera has no `interface` set, so its QueryInterface answers ZC_E_NOINTERFACE. The layer
// must turn that into ZC_E_NOTIMPL for exports served by a secondary interface, counts included.
TEST(Forwarding, SecondaryInterfaces) {
    FakeCam cam;
    LiveHandle h(&cam);
    char text[64];
    uint16_t rev = 0;
    uint8_t block[4] = {};
    EXPECT_EQ(Zedracam_get_SerialNumber(h.get(), text), ZC_E_NOTIMPL);
    EXPECT_EQ(Zedracam_get_FwVersion(h.get(), text), ZC_E_NOTIMPL);
    EXPECT_EQ(Zedracam_get_Revision(h.get(), &rev), ZC_E_NOTIMPL);
    EXPECT_EQ(Zedracam_ST4PlusGuide(h.get(), 0, 10), ZC_E_NOTIMPL);
    EXPECT_EQ(HandleST4PlusGuideState(h.get()), ZC_E_NOTIMPL);
    EXPECT_EQ(Zedracam_get_StillResolutionNumber(h.get()), ZC_E_NOTIMPL);
    EXPECT_EQ(DllWriteFlashBlock(h.get(), 1, 0, block, 4, 0, 4), ZC_E_NOTIMPL);
}

// Texts the camera writes go through a buffer of the layer's own: a caller's
// buffer of the documented size is never overrun, whatever the device says.
TEST(Forwarding, TextsAreBoundedByTheirDocumentedSizes) {
    // The reference counts are constant because the object lives on the stack: its lifetime is the
    // test's, whatever the layer adds or releases.
    struct Version : zedra::IVersion {
        HRESULT QueryInterface(const zedra::Guid&, void**) override { return ZC_E_NOINTERFACE; }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 2; }
        // Writes 101 bytes, 100 characters and the terminator, which is more than the version
        // exports may hand to a caller.
        static HRESULT longText(char* out) {
            std::memset(out, 'v', 100);
            out[100] = '\0';
            return ZC_S_OK;
        }
        HRESULT get_FwVersion(char* out) override { return longText(out); }
        HRESULT get_HwVersion(char* out) override { return longText(out); }
        HRESULT get_ProductionDate(char* out) override { return longText(out); }
        HRESULT get_FpgaVersion(char* out) override { std::strcpy(out, "1.2"); return ZC_S_OK; }
        HRESULT get_Revision(uint16_t* out) override { *out = 300; return ZC_S_OK; }
    } version;
    struct Cam : FakeCam {
        // Ignores the size it is given and writes 201 bytes, so the limit on the name has to come
        // from the layer.
        HRESULT ReadPtr(const char* name, void* out, uint32_t) override {
            std::memset(out, 'n', 200);
            static_cast<char*>(out)[200] = '\0';
            return ZC_S_OK;
        }
    } cam;
    // Converted to the interface type before it becomes a void pointer, because the layer gets
    // back only the raw address and uses it as a zedra::IVersion.
    cam.interface = static_cast<zedra::IVersion*>(&version);
    cam.interfaceId = zedra::IID_IVersion;
    LiveHandle h(&cam);

    char buf[128];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(Zedracam_get_FwVersion(h.get(), buf), ZC_S_OK);
    EXPECT_EQ(std::strlen(buf), ZEDRACAM_MAX_VERSION - 1u);
    // With the terminator at index ZEDRACAM_MAX_VERSION - 1, this is the first byte past the
    // documented size and must keep its marker.
    EXPECT_EQ(buf[ZEDRACAM_MAX_VERSION], '#');

    EXPECT_EQ(Zedracam_get_FpgaVersion(h.get(), buf), ZC_S_OK);
    EXPECT_STREQ(buf, "1.2");
    uint16_t rev = 0;
    // 300 does not fit in one byte, so the check also shows that all 16 bits come through.
    EXPECT_EQ(Zedracam_get_Revision(h.get(), &rev), ZC_S_OK);
    EXPECT_EQ(rev, 300);
    EXPECT_EQ(Zedracam_get_FwVersion(h.get(), nullptr), ZC_E_POINTER);

    std::memset(buf, '#', sizeof buf);
    // The name comes from the camera's ReadPtr slot and is cut in the same way as the versions, to
    // its own limit.
    EXPECT_EQ(Zedracam_query_Name(h.get(), buf), ZC_S_OK);
    EXPECT_EQ(std::strlen(buf), ZEDRACAM_MAX_NAME - 1u);
    EXPECT_EQ(buf[ZEDRACAM_MAX_NAME], '#');
}

TEST(Forwarding, EnumerationCopiesAtMostTheArraySize) {
    std::vector<DeviceRecordV2> found(200);
    // The ids run through A to Z, so neighbouring records differ and a copy shifted by one would
    // be noticed.
    for (size_t i = 0; i < found.size(); ++i) found[i].id[0] = char16_t(u'A' + i % 26);
    // One record more than the layer may fill; the last one is a guard.
    std::vector<DeviceRecordV2> out(ZEDRACAM_MAX_DEVICES + 1);
    out.back().id[0] = u'#';
    EXPECT_EQ(zedra::copyDeviceRecords(found, out.data()), uint32_t(ZEDRACAM_MAX_DEVICES));
    EXPECT_EQ(out[ZEDRACAM_MAX_DEVICES - 1].id[0], found[ZEDRACAM_MAX_DEVICES - 1].id[0]);
    EXPECT_EQ(out.back().id[0], u'#') << "record 129 of the caller's memory is untouched";
    // A null array still gets the count, under the same cap: 200 found devices are reported as
    // ZEDRACAM_MAX_DEVICES.
    EXPECT_EQ(zedra::copyDeviceRecords(found, static_cast<DeviceRecordV2*>(nullptr)), uint32_t(ZEDRACAM_MAX_DEVICES));
    found.resize(3);
    EXPECT_EQ(zedra::copyDeviceRecords(found, out.data()), 3u);
}

} // namespace

// The name belongs to the process and not to a camera, and each call replaces the one before. The
// test ends with no name held, so nothing carries over to other tests.
TEST(ProcessValues, HostApplicationName) {
    DllAppName("Imager");
    EXPECT_EQ(zedra::hostAppName(), std::optional<std::string>("Imager"));
    DllAppName("Other");
    EXPECT_EQ(zedra::hostAppName(), std::optional<std::string>("Other"));
    DllAppName("");
    EXPECT_FALSE(zedra::hostAppName().has_value()) << "an empty name forgets the one held";
    // Set again so that the null call has a name to forget.
    DllAppName("Imager");
    DllAppName(nullptr);
    EXPECT_FALSE(zedra::hostAppName().has_value());
}
