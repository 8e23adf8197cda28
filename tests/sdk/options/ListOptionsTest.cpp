// The indexed option families and their counts on a scripted device (no USB
// camera of this library has the sequencer, motors or timed triggers):
// list lengths, index bounds, capability tests, what reaches the device and
// that an entry is kept only once the device took it.
#include "tests/support/ScriptedCamera.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/UsbProtocol.h"
#include <gtest/gtest.h>
#include <memory>

namespace zedra::test {
namespace {

constexpr uint32_t kCapSequencer = 0x10000000, kCapTimedTrigger = 0x80000000, kCapTimedRead = 0x800000;

class ListOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Row 9: exposure 50 us .. 2 s, gain 100..500.
        const ModelInfoV2* model = registerTestRow(usbproto::kRowPids[9][0], 0x30E1, [](ModelEntry&) {});
        cam_ = std::make_unique<ScriptedCamera>(model);
    }
    HRESULT put(uint32_t id, int32_t v) { return cam_->cam()->put_Option(id, v); }
    HRESULT get(uint32_t id, int32_t* v) { return cam_->cam()->get_Option(id, v); }
    std::vector<std::string>& calls() { return cam_->calls; }

    std::unique_ptr<ScriptedCamera> cam_;
};

TEST_F(ListOptions, SequencerSteps)
{
    int32_t v = 0;
    // Without the capability every step but the count is refused.
    EXPECT_EQ(put(0x01000001, 100), ZC_E_NOTIMPL);
    EXPECT_EQ(put(51, 1), ZC_E_NOTIMPL);
    cam_->caps = kCapSequencer;

    EXPECT_EQ(put(52, 0), ZC_E_INVALIDARG);
    EXPECT_EQ(put(52, 256), ZC_E_INVALIDARG);
    EXPECT_EQ(put(52, 4), ZC_S_OK);
    EXPECT_EQ(calls().back(), "put_SequencerNumber 4");
    EXPECT_EQ(get(52, &v), ZC_S_OK);
    EXPECT_EQ(v, 4);

    // Steps 1..3 are the list; step 0 the ordinary exposure.
    struct Case {
        uint32_t id;
        int32_t value;
        HRESULT expected;
    };
    const Case cases[] = {
        {0x01000003, 1000, ZC_S_OK},        {0x01000004, 1000, ZC_E_INVALIDARG}, // beyond the three entries
        {0x01000100, 1000, ZC_E_INVALIDARG}, {0x01000001, 49, ZC_E_INVALIDARG},   // below the shortest exposure
        {0x02000002, 300, ZC_S_OK},          {0x02000002, 99, ZC_E_INVALIDARG},   // below the gain range
        {0x02000004, 300, ZC_E_INVALIDARG},  {0x01000000, 20000, ZC_S_OK},        // step 0
    };
    for (const Case& c : cases) EXPECT_EQ(put(c.id, c.value), c.expected) << std::hex << c.id << " " << std::dec << c.value;
    EXPECT_EQ(get(0x01000003, &v), ZC_S_OK);
    EXPECT_EQ(v, 1000);
    EXPECT_EQ(get(0x02000002, &v), ZC_S_OK);
    EXPECT_EQ(v, 300);
    EXPECT_EQ(get(0x01000000, &v), ZC_S_OK);
    EXPECT_EQ(v, 20000) << "step 0 is the camera's exposure time";
    EXPECT_EQ(get(0x01000004, &v), ZC_E_INVALIDARG);
    EXPECT_EQ(get(0x01000100, &v), ZC_E_INVALIDARG);
    // Stopped, the entries wait for the start: nothing went to the device.
    for (const std::string& c : calls()) EXPECT_EQ(c.rfind("put_SequencerExpoTime", 0), std::string::npos) << c;

    // Started, an entry reaches the device and is kept only when it took it.
    cam_->settings().started = true;
    EXPECT_EQ(put(0x01000002, 2000), ZC_S_OK);
    EXPECT_EQ(calls().back(), "put_SequencerExpoTime 2 2000");
    cam_->result = ZC_E_FAIL;
    EXPECT_EQ(put(0x01000002, 3000), ZC_E_FAIL);
    EXPECT_EQ(put(0x02000001, 400), ZC_E_FAIL);
    EXPECT_EQ(get(0x01000002, &v), ZC_S_OK);
    EXPECT_EQ(v, 2000);
    EXPECT_EQ(get(0x02000001, &v), ZC_S_OK);
    EXPECT_EQ(v, 0);
    cam_->settings().started = false;

    // The sequencer switch is the device's.
    cam_->result = ZC_S_OK;
    cam_->sequencerMode = 7;
    EXPECT_EQ(put(51, 5), ZC_S_OK);
    EXPECT_EQ(calls().back(), "put_SequencerMode2 1");
    EXPECT_EQ(get(51, &v), ZC_S_OK);
    EXPECT_EQ(v, 1);
    // A shorter sequence drops the entries beyond it.
    EXPECT_EQ(put(52, 2), ZC_S_OK);
    EXPECT_EQ(put(0x01000002, 1000), ZC_E_INVALIDARG);
}

TEST_F(ListOptions, MotorPositions)
{
    int32_t v = 0;
    EXPECT_EQ(put(98, 21), ZC_E_INVALIDARG);
    EXPECT_EQ(put(98, 3), ZC_S_OK);
    EXPECT_EQ(calls().back(), "motors 3");
    EXPECT_EQ(get(98, &v), ZC_S_OK);
    EXPECT_EQ(v, 3);
    const struct {
        uint32_t id;
        int32_t value;
        HRESULT expected;
    } cases[] = {
        {0x10000002, 100, ZC_S_OK},         {0x10000003, 100, ZC_E_INVALIDARG}, // index beyond the list
        {0x10000000, 0, ZC_E_INVALIDARG},   {0x10000000, 703, ZC_E_INVALIDARG},
        {0x10000015, 100, ZC_E_INVALIDARG}, {0x10000000, 702, ZC_S_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(put(c.id, c.value), c.expected) << std::hex << c.id << " " << std::dec << c.value;
    EXPECT_EQ(get(0x10000002, &v), ZC_S_OK);
    EXPECT_EQ(v, 100);
    EXPECT_EQ(get(0x10000003, &v), ZC_E_INVALIDARG);

    // A refused position or count changes nothing.
    cam_->result = ZC_E_FAIL;
    EXPECT_EQ(put(0x10000002, 200), ZC_E_FAIL);
    EXPECT_EQ(put(98, 5), ZC_E_FAIL);
    EXPECT_EQ(get(0x10000002, &v), ZC_S_OK);
    EXPECT_EQ(v, 100);
    EXPECT_EQ(get(98, &v), ZC_S_OK);
    EXPECT_EQ(v, 3);
}

TEST_F(ListOptions, TimedTriggers)
{
    int32_t v = 0;
    EXPECT_EQ(put(124, 2), ZC_E_NOTIMPL);
    EXPECT_EQ(get(124, &v), ZC_E_NOTIMPL);
    cam_->caps = kCapTimedTrigger | kCapTimedRead;
    EXPECT_EQ(put(124, -1), ZC_E_INVALIDARG);
    EXPECT_EQ(put(124, 2), ZC_S_OK);
    EXPECT_EQ(calls().back(), "put_TimedTriggerNum 2");
    EXPECT_EQ(put(0x20000002, 1), ZC_E_INVALIDARG);
    EXPECT_EQ(put(0x40000002, 1), ZC_E_INVALIDARG);

    // An all-zero time gives the all-zero record; its year field, less 2000
    // in 16 bits, is 63536.
    EXPECT_EQ(put(0x20000001, 12345), ZC_S_OK);
    EXPECT_EQ(put(0x20000001, 0), ZC_S_OK);
    EXPECT_EQ(put(0x40000001, 0), ZC_S_OK);
    EXPECT_EQ(calls().back(), "put_TimedTriggerHigh 1");
    const uint16_t zero[9] = {63536, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(cam_->lastRecord, zero, sizeof zero), 0);

    // 2021-03-04 05:06:07.008009010 UTC, written as low then high half.
    const uint64_t ns = 1614834367008009010ull;
    EXPECT_EQ(put(0x20000000, int32_t(uint32_t(ns))), ZC_S_OK);
    EXPECT_EQ(put(0x40000000, int32_t(uint32_t(ns >> 32))), ZC_S_OK);
    const uint16_t when[9] = {21, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(std::memcmp(cam_->lastRecord, when, sizeof when), 0);
    EXPECT_EQ(get(0x20000000, &v), ZC_S_OK);
    EXPECT_EQ(uint32_t(v), uint32_t(ns));
    EXPECT_EQ(get(0x40000000, &v), ZC_S_OK);
    EXPECT_EQ(uint32_t(v), uint32_t(ns >> 32));
    EXPECT_EQ(get(124, &v), ZC_S_OK);
    EXPECT_EQ(v, 2);
}

} // namespace
} // namespace zedra::test
