// The shared rules of put_Option / get_Option on an opened, stopped camera:
// id decoding, the result codes of ids without a put or a get, ranges,
// S_FALSE for an unchanged value, and the trace lines.
#include "OptionsTestSupport.h"
#include "sdk/usb/ModelTable.h"

namespace zedra::test {
namespace {

struct Case {
    uint32_t id;
    int32_t value;
    HRESULT expected;
};

TEST_F(OptionsTest, IdDecodingAndResultCodes)
{
    open();
    // Puts: ids with no put, missing ids, families, accessory-only ids.
    const Case puts[] = {
        {0x08000000, 1, ZC_E_INVALIDARG},  // no such family
        {0x80000000, 1, ZC_E_INVALIDARG},  // top byte set, not 0x80000015
        {0x1002, 1, ZC_E_INVALIDARG},      // read-only
        {3, 0, ZC_E_INVALIDARG},           {59, 0, ZC_E_INVALIDARG}, {62, 0, ZC_E_INVALIDARG},
        {132, 0, ZC_E_INVALIDARG},         {133, 0, ZC_E_INVALIDARG}, {135, 0, ZC_E_INVALIDARG},
        {0x1009, 0, ZC_E_INVALIDARG},      {0, 0, ZC_E_INVALIDARG},
        {69, 0, ZC_E_NOTIMPL},             {70, 0, ZC_E_NOTIMPL},     {131, 0, ZC_E_NOTIMPL},
        {72, 1, ZC_E_NOTIMPL},             // filter-wheel slot on a camera
        {0x04000000, 1, ZC_E_NOTIMPL},     // hardware events need model flag 42
        {0x01000001, 100, ZC_E_NOTIMPL},   // sequencer: no device capability
        {0x01000001, 1, ZC_E_INVALIDARG},  // below the shortest exposure
        {28, 2, ZC_E_INVALIDARG},          // frame-memory depth -1..1
    };
    for (const Case& c : puts) EXPECT_EQ(put(c.id, c.value), c.expected) << std::hex << "put 0x" << c.id;

    // Gets.
    const Case gets[] = {
        {3, 0, ZC_E_INVALIDARG},  {31, 0, ZC_E_INVALIDARG}, {34, 0, ZC_E_INVALIDARG},  {61, 0, ZC_E_INVALIDARG},
        {94, 0, ZC_E_INVALIDARG}, {72, 0, ZC_E_INVALIDARG}, {73, 0, ZC_E_INVALIDARG},  {500, 0, ZC_E_INVALIDARG},
        {0x08000001, 0, ZC_E_INVALIDARG},                   {0x1002, 0, ZC_E_NOTIMPL}, {121, 0, ZC_E_NOTIMPL},
        {0x04000000, 0, ZC_E_NOTIMPL},
    };
    for (const Case& c : gets) {
        int32_t v = 0;
        EXPECT_EQ(cam_->get_Option(c.id, &v), c.expected) << std::hex << "get 0x" << c.id;
    }
    // A null out-pointer on a readable id, and the open result of first open.
    EXPECT_EQ(cam_->get_Option(1, nullptr), ZC_E_POINTER);
    EXPECT_EQ(cam_->get_Option(59, nullptr), ZC_E_POINTER);
    EXPECT_GE(get(59), 0);
    // A get writes a whole 32-bit integer.
    int32_t whole = -1;
    ASSERT_EQ(cam_->get_Option(5, &whole), ZC_S_OK);
    EXPECT_EQ(whole, 0);
}

TEST_F(OptionsTest, RangesAndUnchangedValues)
{
    open();
    // Each row: put, expected result, then (when the put succeeded) the get.
    struct Step {
        uint32_t id;
        int32_t value;
        HRESULT expected;
        int32_t read; // expected get after the put
    };
    const Step steps[] = {
        // No-frame time-out: 0 off, 1 automatic, 500 ms or more.
        {1, 1, ZC_S_OK, 1},           {1, 2, ZC_E_INVALIDARG, 1}, {1, 499, ZC_E_INVALIDARG, 1},
        {1, -1, ZC_E_INVALIDARG, 1},  {1, 500, ZC_S_OK, 500},     {1, 500, ZC_S_FALSE, 500},
        // Thread priority 0..3 (default 1).
        {2, 1, ZC_S_FALSE, 1},        {2, 4, ZC_E_INVALIDARG, 1}, {2, 3, ZC_S_OK, 3},
        // Histogram mode: any non-zero is on, always S_OK.
        {5, 7, ZC_S_OK, 1},           {5, 7, ZC_S_OK, 1},
        // Frame-rate limit 0..63.
        {17, 64, ZC_E_INVALIDARG, 0}, {17, 30, ZC_S_OK, 30},
        // Queue lengths 2..1024.
        {49, 1025, ZC_E_INVALIDARG, 4}, {49, 1, ZC_E_INVALIDARG, 4}, {65, 2, ZC_S_OK, 2}, {65, 2, ZC_S_FALSE, 2},
        // Callback thread (off for USB models).
        {48, 1, ZC_S_OK, 1},          {48, 1, ZC_S_FALSE, 1},
        // Output layout: 3 and 4 are monochrome layouts.
        {12, 6, ZC_E_INVALIDARG, 0},  {12, 3, ZC_E_NOTIMPL, 0},  {12, 2, ZC_S_OK, 2},
        // Byte order (default BGR), upside down (default on), multithread (default on).
        {42, 1, ZC_S_FALSE, 1},       {42, 0, ZC_S_OK, 0},       {35, 0, ZC_S_OK, 0}, {22, 1, ZC_S_FALSE, 1},
        // Rotation: the four right angles only, no S_FALSE test.
        {24, 45, ZC_E_INVALIDARG, 0}, {24, 90, ZC_S_OK, 90},     {24, 90, ZC_S_OK, 90}, {24, 0, ZC_S_OK, 0},
        // Zero padding.
        {120, 1, ZC_S_OK, 1},
        // Trigger: this model has neither trigger flag, so software trigger is simulated.
        {11, 5, ZC_E_INVALIDARG, 0},  {11, 4, ZC_E_INVALIDARG, 0}, {11, 3, ZC_E_NOTIMPL, 0},
        {11, 2, ZC_E_NOTIMPL, 0},     {11, 1, ZC_S_OK, 1},       {11, 1, ZC_S_FALSE, 1}, {11, 0, ZC_S_OK, 0},
        // Frame-memory depth: stored, reaches the device at the next start.
        {28, 1, ZC_S_FALSE, 1},       {28, 1, ZC_S_FALSE, 1},
        // Save-on-stop.
        {63, 2, ZC_E_INVALIDARG, 1},  {63, 0, ZC_S_OK, 0},       {63, 0, ZC_S_FALSE, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(put(s.id, s.value), s.expected) << "put " << s.id << " with " << s.value;
        EXPECT_EQ(get(s.id), s.read) << "get " << s.id << " after put with " << s.value;
    }
}

TEST_F(OptionsTest, RawOutputClampsAndFollowsRaw2)
{
    open();
    EXPECT_EQ(put(4, 5), ZC_S_OK);
    EXPECT_EQ(get(4), 1);
    EXPECT_EQ(put(4, -7), ZC_S_OK); // only the variant changes
    EXPECT_EQ(get(4), -1);
    EXPECT_EQ(put(4, -1), ZC_S_FALSE);
    EXPECT_EQ(put(4, 0), ZC_S_OK);
    processConfig().raw2 = true;
    EXPECT_EQ(put(4, 1), ZC_S_OK);
    EXPECT_EQ(get(4), -1) << "with raw2 a positive value becomes the variant that runs the pipeline";
}

TEST_F(OptionsTest, BinningByte)
{
    open();
    const struct {
        int32_t value;
        HRESULT expected;
    } cases[] = {
        {0x42, ZC_E_NOTIMPL},     // plain sums need raw output
        {0x12, ZC_E_INVALIDARG},  // no such method
        {0x109, ZC_E_INVALIDARG}, // factor 9
        {0x00, ZC_E_INVALIDARG},  // factor 0
        {0xF1, ZC_S_FALSE},       // factor 1 ignores the method: the byte stays 1
        {0x82, ZC_S_OK},
        {0x01, ZC_S_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(put(23, c.value), c.expected) << std::hex << "put 23 with 0x" << c.value;
    EXPECT_EQ(get(23), 1);
    ASSERT_EQ(put(4, 1), ZC_S_OK);
    EXPECT_EQ(put(23, 0x43), ZC_S_OK);
    EXPECT_EQ(get(23), 0x43);
}

TEST_F(OptionsTest, MonochromeModel)
{
    open(kMonoRow);
    EXPECT_EQ(put(42, 0), ZC_S_FALSE) << "no colour order on a monochrome camera";
    EXPECT_EQ(put(13, 0), ZC_E_NOTIMPL);
    EXPECT_EQ(put(18, 1), ZC_E_NOTIMPL);
    int32_t v = 0;
    EXPECT_EQ(cam_->get_Option(19, &v), ZC_E_NOTIMPL);
    EXPECT_EQ(put(12, 3), ZC_S_OK) << "8-bit grey layout";
    const HRESULT deep = cam_->get_MaxBitDepth() > 8 ? ZC_S_OK : ZC_E_NOTIMPL;
    EXPECT_EQ(put(12, 4), deep) << "16-bit grey layout needs more than 8 bits";
}

TEST_F(OptionsTest, SaveNowWritesTheStore)
{
    open();
    std::filesystem::remove(ini());
    EXPECT_EQ(put(63, -1), ZC_S_OK);
    EXPECT_TRUE(std::filesystem::exists(ini())) << "save now writes the store to its backing";
}

TEST_F(OptionsTest, SaveOnStopNeedsAStore)
{
    open(kColourRow, false);
    EXPECT_EQ(put(63, 1), ZC_E_NOTIMPL);
    EXPECT_EQ(put(63, -1), ZC_E_NOTIMPL);
    int32_t v = 0;
    EXPECT_EQ(cam_->get_Option(63, &v), ZC_E_NOTIMPL);
}

TEST_F(OptionsTest, HardwareEventFamily)
{
    open(kEventRow);
    EXPECT_EQ(put(0x04000000 | 0x4005, 1), ZC_E_INVALIDARG);
    EXPECT_EQ(put(0x04000000, 1), ZC_S_OK);
    EXPECT_EQ(get(0x04000000), 1);
    // An event code goes to the device as an enable request.
    const auto before = sim_->requests().size();
    EXPECT_EQ(put(0x04000000 | 0x4001, 1), ZC_S_OK);
    const auto log = sim_->requests();
    ASSERT_GT(log.size(), before);
    EXPECT_EQ(log.back().request, 0x94);
    EXPECT_EQ(get(0x04000000 | 0xF001), 0) << "the device's enable state";
}

TEST_F(OptionsTest, TraceLines)
{
    open();
    collectTrace();
    put(1, 500);
    put(23, 0x82);
    put(11, 9);
    put(4, 0);
    put(99, 0x00FF0000);
    put(100, 0x000000FF);
    put(101, 255);
    EXPECT_TRUE(traced("putOption: pseudo color start = 16711680"));
    EXPECT_TRUE(traced("putOption: pseudo color end = 255"));
    EXPECT_TRUE(traced("putOption: pseudo color enable = 255"));
    EXPECT_TRUE(traced("putOption: noframe timeout = 500"));
    EXPECT_TRUE(traced("putOption: binning = 0x00000082"));
    EXPECT_TRUE(traced("putOption: binning, ok"));
    EXPECT_TRUE(traced("putOption: trigger, invalidarg, 9"));
    EXPECT_TRUE(traced("putOption: raw = 0"));
}

TEST_F(OptionsTest, EngineSettingsRoundTrip)
{
    open();
    // Engine values: demosaic methods, thresholds, damping.
    EXPECT_EQ(put(18, 5), ZC_E_INVALIDARG);
    EXPECT_EQ(put(19, 2), ZC_S_OK);
    int32_t v = 0;
    if (cam_->query_Model()->still > 0) {
        EXPECT_EQ(cam_->get_Option(18, &v), ZC_E_INVALIDARG) << "the methods differ";
    }
    EXPECT_EQ(put(18, 3), ZC_S_OK);
    EXPECT_EQ(get(18), 3);
    EXPECT_EQ(get(20), 3);
    EXPECT_EQ(put(41, 16), ZC_E_INVALIDARG);
    EXPECT_EQ(put(41, 9), ZC_S_OK);
    EXPECT_EQ(put(41, 9), ZC_S_FALSE);
    EXPECT_EQ(get(41), 9);
    EXPECT_EQ(get(125), 9) << "the threshold also sets the trigger threshold";
    EXPECT_EQ(put(96, 1001), ZC_E_INVALIDARG);
    EXPECT_EQ(put(96, 300), ZC_S_OK);
    EXPECT_EQ(get(96), 300);
    EXPECT_EQ(put(86, (101 << 16) | 5), ZC_E_INVALIDARG);
    EXPECT_EQ(put(86, (20 << 16) | 5), ZC_S_OK);
    EXPECT_EQ(get(86), (20 << 16) | 5);
}

TEST_F(OptionsTest, TriggerFollowsTheModelsTriggerFlags)
{
    open(kEventRow); // software trigger only
    collectTrace();
    EXPECT_EQ(put(11, 2), ZC_E_NOTIMPL);
    EXPECT_TRUE(traced("putOption: trigger, external not support"));
    EXPECT_EQ(put(11, 3), ZC_E_NOTIMPL);
    EXPECT_TRUE(traced("putOption: trigger, mix not support"));
    EXPECT_EQ(put(11, 1), ZC_S_OK);
    EXPECT_FALSE(traced("putOption: simulated trigger")) << "the device triggers itself";
    EXPECT_EQ(get(11), 1);
}

TEST_F(OptionsTest, QueueLengthsStartFromTheProcessConfiguration)
{
    processConfig().frontEnd = 6;
    processConfig().backEnd = 5;
    open();
    EXPECT_EQ(get(49), 6);
    EXPECT_EQ(get(65), 5);
}

} // namespace
} // namespace zedra::test
