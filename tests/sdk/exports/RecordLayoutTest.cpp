// Records of the public header keep the sizes and offsets hosts rely on.
#include <zedracam.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

// Pins byte sizes and offsets of the public records at compile time, so a layout change stops the
// build before a test can run. The run-time test then copies the front of a FrameInfo into a
// FrameInfoV4 and reads the fields back through the shorter type.
static_assert(sizeof(DeviceRecordV2) == 264 && offsetof(DeviceRecordV2, id) == 128 && offsetof(DeviceRecordV2, model) == 256);
static_assert(sizeof(DeviceRecordV1) == 264 && offsetof(DeviceRecordV1, model) == 256);
static_assert(sizeof(FrameInfo) == 112 && sizeof(FrameInfoV2) == 24 && sizeof(FrameInfoV3) == 40 && sizeof(FrameInfoV4) == 104);
static_assert(offsetof(FrameInfo, timestamp) == 16 && offsetof(FrameInfo, luminance) == 44 && offsetof(FrameInfo, focus) == 48);
static_assert(offsetof(FrameInfo, utcStart) == 72 && offsetof(FrameInfo, longitude) == 88 && offsetof(FrameInfo, satellites) == 100);
static_assert(offsetof(FrameInfoV4, satellites) == offsetof(FrameInfo, satellites) &&
              offsetof(FrameInfoV3, transport) == offsetof(FrameInfo, transport));
static_assert(sizeof(LensInfo) == 48 && offsetof(LensInfo, focusTarget) == 24 && offsetof(LensInfo, apertureNames) == 32 &&
              offsetof(LensInfo, lensName) == 40);
static_assert(sizeof(SelfTrigger) == 36 && offsetof(SelfTrigger, expoGain) == 28);
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(sizeof(RECT) == 16);
static_assert(offsetof(ModelInfoV2, flag) == 8 && offsetof(ModelInfoV2, xpixsz) == 36 && offsetof(ModelInfoV2, res) == 44);

// The prefixes of the full record are the shorter forms, field for field.
TEST(RecordLayout, ShortFormsArePrefixesOfTheFullRecord) {
    FrameInfo full{};
    full.width = 1;
    full.seq = 7;
    // Eight different bytes, so a copy shifted or cut short would give another value.
    full.timestamp = 0x0102030405060708ull;
    full.transport[15] = 9;
    full.satellites = 12;
    FrameInfoV4 v4;
    // Copies 104 of the 112 bytes, so the read stays inside the full record; satellites, at offset
    // 100, is still within the copied part.
    std::memcpy(&v4, &full, sizeof v4);
    EXPECT_EQ(v4.seq, 7u);
    EXPECT_EQ(v4.timestamp, full.timestamp);
    EXPECT_EQ(v4.transport[15], 9);
    EXPECT_EQ(v4.satellites, 12);
}
