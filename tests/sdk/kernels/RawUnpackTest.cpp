/*
 * Packs known samples into 10-bit and 12-bit frames, unpacks them in place and expects the same
 * samples back. A trailer of marker bytes is placed behind the packed frame, at rawFrameBytes, and
 * must be found behind the 16-bit samples afterwards. Format 19 goes with the 10-bit packing and
 * format 12 with the 12-bit one throughout. The last test covers ReadRawSamples, which fills a
 * separate buffer and leaves the frame as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "sdk/pipeline/RawUnpack.h"
#include "tests/support/GuardedBuffer.h"

using namespace zedra;

namespace {

// Packs samples the way the cameras send them.
std::vector<uint8_t> pack12(const std::vector<uint16_t>& s) {
    // Two samples share three bytes, with their low nibbles first: 0x234 and 0xAB1 become 34 12
    // AB. Samples must already fit 12 bits, or the first one's excess would spill into the second
    // one's nibble. An odd last sample is dropped.
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        b.push_back(uint8_t(s[i]));
        b.push_back(uint8_t((s[i] >> 8) | (s[i + 1] & 0x0F) << 4));
        b.push_back(uint8_t(s[i + 1] >> 4));
    }
    return b;
}

std::vector<uint8_t> pack10(const std::vector<uint16_t>& s) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 3 < s.size(); i += 4) {
        // Four samples fill 40 bits, the first in the lowest ten, and the five bytes go out
        // highest first. So 0x3FF followed by three zeros becomes 00 00 00 03 FF. Up to three
        // leftover samples are dropped.
        uint64_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint64_t(s[i + k] & 0x3FF) << (10 * k);
        for (int k = 4; k >= 0; --k) b.push_back(uint8_t(v >> (8 * k)));
    }
    return b;
}

std::vector<uint16_t> asSamples(const std::vector<uint8_t>& buf, size_t n) {
    std::vector<uint16_t> s(n);
    std::memcpy(s.data(), buf.data(), 2 * n);
    return s;
}

} // namespace

TEST(RawUnpack, KnownGroups) {
    std::vector<uint8_t> b12 = {0x34, 0x12, 0xAB, 0, 0, 0, 0, 0};
    Unpack12BitPacked(b12.data(), 0, 2, 1);
    EXPECT_EQ(asSamples(b12, 2), (std::vector<uint16_t>{0x234, 0xAB1}));
    std::vector<uint8_t> b10 = {0x00, 0x00, 0x00, 0x03, 0xFF, 0, 0, 0};
    Unpack10BitPacked(b10.data(), 0, 4, 1);
    EXPECT_EQ(asSamples(b10, 4), (std::vector<uint16_t>{0x3FF, 0, 0, 0}));
}

TEST(RawUnpack, InPlaceRoundTripMovesTrailer) {
    const uint32_t w = 36, h = 5, n = w * h, trailer = 24;
    std::vector<uint16_t> s(n);
    // The 32-bit product wraps, and the shift keeps its top 12 bits, which gives scattered values
    // from 0 to 4095 without a random generator.
    for (uint32_t i = 0; i < n; ++i) s[i] = uint16_t((i * 2654435761u) >> 20);
    for (int bits : {10, 12}) {
        std::vector<uint16_t> src(s);
        for (auto& v : src) v &= bits == 10 ? 0x3FF : 0xFFF;
        std::vector<uint8_t> packed = bits == 10 ? pack10(src) : pack12(src);
        const size_t at = rawFrameBytes(bits == 10 ? 19 : 12, w, h);
        std::vector<uint8_t> buf(2 * n + trailer, 0);
        std::memcpy(buf.data(), packed.data(), packed.size());
        // The samples grow to 2 * n = 360 bytes and cover the place where the trailer starts out,
        // so an unpacker that does not move it first destroys it.
        for (uint32_t i = 0; i < trailer; ++i) buf[at + i] = uint8_t(0xC0 + i);
        (bits == 10 ? Unpack10BitPacked : Unpack12BitPacked)(buf.data(), trailer, w, h);
        EXPECT_EQ(asSamples(buf, n), src) << bits;
        for (uint32_t i = 0; i < trailer; ++i) ASSERT_EQ(buf[2 * n + i], 0xC0 + i) << bits;
    }
}

// For frames of a few pixels the packed data rounded up to 16 bytes is longer
// than the unpacked samples: a buffer of the size the contract names, ending
// at a guard page, holds the frame as sent and the result, trailer included.
TEST(RawUnpack, TinyFramesStayInsideTheContractsBuffer) {
    const uint32_t trailer = 8;
    for (uint32_t n = 1; n <= 40; ++n) {
        for (int bits : {10, 12}) {
            SCOPED_TRACE(testing::Message() << bits << "-bit, " << n << " pixels");
            const uint32_t format = bits == 10 ? 19 : 12;
            std::vector<uint16_t> src(n);
            for (uint32_t i = 0; i < n; ++i) src[i] = uint16_t((i * 37 + 5) & (bits == 10 ? 0x3FF : 0xFFF));
            const std::vector<uint8_t> packed = bits == 10 ? pack10(src) : pack12(src);
            // The size comes from unpackBufferBytes alone, so an answer that is too small makes
            // the unpacker, or the setup below, touch the guard page and crash.
            GuardedBuffer buf(unpackBufferBytes(format, n, 1, trailer));
            ASSERT_NE(buf.data(), nullptr);
            ASSERT_GE(buf.size(), 2 * size_t(n) + trailer);
            std::memcpy(buf.data(), packed.data(), packed.size());
            // In the smallest frames the trailer moves down, not up, and old and new place can
            // overlap: 7 pixels of 12 bits put it at byte 16, and it must end at byte 14.
            for (uint32_t i = 0; i < trailer; ++i) buf.data()[rawFrameBytes(format, n, 1) + i] = uint8_t(0xA0 + i);
            (bits == 10 ? Unpack10BitPacked : Unpack12BitPacked)(buf.data(), trailer, n, 1);
            // The packers drop an incomplete last group, so only samples of whole groups have a
            // known value: 7 pixels give 4 to compare at 10 bits and 6 at 12 bits. The trailer
            // still belongs after all n samples.
            const size_t whole = bits == 10 ? n / 4 * 4 : n / 2 * 2;
            std::vector<uint16_t> got(whole);
            std::memcpy(got.data(), buf.data(), 2 * whole);
            EXPECT_EQ(got, std::vector<uint16_t>(src.begin(), src.begin() + long(whole)));
            for (uint32_t i = 0; i < trailer; ++i) ASSERT_EQ(buf.data()[2 * n + i], 0xA0 + i);
        }
    }
    EXPECT_EQ(unpackBufferBytes(1, 4, 4, 8), 0u) << "not a packed format";
}

TEST(RawUnpack, MeasurementsReadPackedFramesAsTheirSamples) {
    // A flat mid-grey 12-bit frame: read as unpacked samples the mean is the
    // grey level; read as 16-bit words of packed bytes it would be nonsense.
    const uint32_t w = 16, h = 4, n = w * h;
    const std::vector<uint16_t> grey(n, 2048);
    for (uint32_t format : {12u, 19u}) {
        std::vector<uint16_t> src(grey);
        if (format == 19)
            for (auto& v : src) v = 512;
        const auto packed = format == 12 ? pack12(src) : pack10(src);
        std::vector<uint8_t> frame(rawFrameBytes(format, w, h), 0);
        std::memcpy(frame.data(), packed.data(), packed.size());
        const std::vector<uint8_t> before(frame);
        std::vector<uint16_t> out(n);
        ASSERT_TRUE(ReadRawSamples(frame.data(), format, w, h, out.data()));
        EXPECT_EQ(out, src);
        EXPECT_EQ(frame, before);  // the frame itself is untouched
        uint64_t naive = 0;
        // The wrong reading is computed to show that the test can tell the two apart. At 12 bits,
        // grey 2048 packs to 00 08 80, whose words run 2048, 128, 32776; their sum over n is 8738,
        // far from 2048.
        for (size_t i = 0; i + 1 < frame.size() && i / 2 < n; i += 2) naive += frame[i] | frame[i + 1] << 8;
        EXPECT_NE(naive / n, src[0]);
    }
    std::vector<uint8_t> raw8(n, 77);
    std::vector<uint16_t> out(n);
    ASSERT_TRUE(ReadRawSamples(raw8.data(), 0, w, h, out.data()));
    // Format 0 holds one byte per sample, which is widened without scaling: 77 stays 77.
    EXPECT_EQ(out[5], 77);
    EXPECT_FALSE(ReadRawSamples(raw8.data(), 8, w, h, out.data()));  // RGB888 is not raw
}
