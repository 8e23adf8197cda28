// The camera description of a discovery reply: decoding (short texts, lists,
// revisions, truncation), the identity completion and the validation that
// accepts, fixes or refuses a camera.
#include "sdk/net/GDesc.h"
#include "sdk/runtime/Trace.h"
#include "sim/gige/SimGigeDescription.h"
#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>

namespace zedra::test {
namespace {

// The return value of unpack_info must equal the payload size, so a decoder that stops early fails
// here even when the fields it did read are right. The check is an EXPECT: the caller still gets
// whatever was decoded.
GInfo decoded(const sim::SimGigeModel& m)
{
    const auto p = sim::encodeDescription(m);
    GInfo info;
    EXPECT_EQ(unpack_info(p.data(), p.size(), info), int(p.size()));
    return info;
}

TEST(GDesc, DecodesWhatTheCameraDescribes)
{
    sim::SimGigeModel m = sim::simGigePreset(2, 4);
    m.name = "bench";
    m.bytelist = {7, 8};
    const GInfo info = decoded(m);
    EXPECT_EQ(info.revision, 4);
    EXPECT_EQ(info.sn, m.sn);
    EXPECT_EQ(info.name, "bench");
    EXPECT_TRUE(info.sid.empty()) << "an unset text decodes empty";
    EXPECT_EQ(std::vector<uint8_t>(info.mac, info.mac + 6), std::vector<uint8_t>(m.mac, m.mac + 6));
    EXPECT_EQ(info.mask, "255.255.255.0");
    EXPECT_TRUE(info.gateway.empty());
    const GDesc& d = info.desc;
    EXPECT_EQ(d.flags, m.flags);
    EXPECT_EQ(d.model, "ZGE-780M");
    EXPECT_EQ(d.headerKind, 1);
    EXPECT_EQ(d.flashZones, m.flashZones);
    ASSERT_EQ(d.resolutions.size(), 1u);
    EXPECT_EQ(d.resolutions[0].width, 1024u);
    EXPECT_EQ(d.paras.size(), m.paras.size());
    ASSERT_EQ(d.trailer.size(), 3u);
    EXPECT_EQ(d.trailer[2].kind, 13);
    EXPECT_EQ(d.pixelFormats, m.pixelFormats);
    EXPECT_EQ(d.bytelist, m.bytelist);
    // The shift binds tighter than the or, so the word is 0x5758: 'X' (0x58) is the low byte and
    // 'W' (0x57) the high one.
    EXPECT_EQ(info.trailerWord, uint16_t('X' | 'W' << 8));
    GInfo head;
    const auto p = sim::encodeDescription(m);
    EXPECT_GT(unpack_header(p.data(), p.size(), head), 0);
    EXPECT_EQ(head.sn, m.sn);
}

// Runs over every proper prefix, from 0 bytes to one byte less than the whole, so each bounds
// check in the decoder meets a payload that ends just before it. The ASSERT stops at the first
// length accepted by mistake, which names the field at fault without hundreds of follow-up
// failures.
TEST(GDesc, EveryShortPayloadIsRejected)
{
    const auto p = sim::encodeDescription(sim::simGigePreset(1, 1));
    for (size_t n = 0; n < p.size(); ++n) {
        GInfo info;
        ASSERT_EQ(unpack_info(p.data(), n, info), -1) << "length " << n;
    }
}

TEST(GDesc, ShortTextsMustKeepTheirRules)
{
    const auto good = sim::encodeDescription(sim::simGigePreset(1, 1));
    // Field 2 (sid) is unset: capacity 32, length 0xFF, 32 bytes of 0xFF.
    ASSERT_EQ(good[1], 32);
    // The cases edit fixed offsets: p[2] is the length and the text starts at p[3]. These
    // assertions stop the test if the layout moves, before an edit could land in another field.
    ASSERT_EQ(good[2], 0xFF);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"unset text", [](std::vector<uint8_t>&) {}, true},
        {"unset text with a stray byte", [](std::vector<uint8_t>& p) { p[3 + 5] = 0; }, false},
        {"length above the capacity", [](std::vector<uint8_t>& p) { p[2] = 33; }, false},
        {"length within the capacity", [](std::vector<uint8_t>& p) {
             // Only the first 3 of the 32 bytes are text; the other 29 keep their 0xFF filling,
             // and the decoder must accept that and return "abc".
             p[2] = 3;
             p[3] = 'a', p[4] = 'b', p[5] = 'c';
         }, true},
    };
    for (const Case& c : cases) {
        auto p = good;
        c.change(p);
        GInfo info;
        EXPECT_EQ(unpack_info(p.data(), p.size(), info) > 0, c.accepted) << c.what;
        if (c.accepted && p[2] == 3) {
            EXPECT_EQ(info.sid, "abc");
        }
    }
}

// Only revision 3 may leave the list out. The same cut in a revision 4 payload must be refused, or
// a truncated newer description would pass for a complete one.
TEST(GDesc, RevisionThreeMayEndWithoutItsPixelFormats)
{
    for (uint8_t rev : {3, 4}) {
        sim::SimGigeModel m = sim::simGigePreset(3, 1);
        m.revision = rev;
        m.pixelFormats.clear();
        auto p = sim::encodeDescription(m);
        // Cut the empty pixel-format list (3 bytes) and, in revision 4, the
        // byte list behind it: the trailer word stands where the list was.
        p.erase(p.end() - 2 - (rev == 4 ? 6 : 3), p.end() - 2);
        GInfo info;
        EXPECT_EQ(unpack_info(p.data(), p.size(), info) > 0, rev == 3) << "revision " << int(rev);
    }
}

TEST(GDesc, IdentityIsCompletedFromTheMacAndAdapter)
{
    // The address is in network byte order, so its bytes are 7F 00 01 05 on any host and it reads
    // 127.0.1.5.
    const uint32_t sender = htonl(0x7F000105);
    GInfo a;
    const uint8_t mac[6] = {0x02, 0x5a, 0xAB, 0x00, 0x10, 0xFF};
    std::copy(mac, mac + 6, a.mac);
    // With no serial number given, the MAC becomes one, as two lower-case hex digits per byte
    // (0x00 stays "00"). The sid is then that serial number, a tilde and the adapter number 7.
    fix_identity(a, sender, 7);
    EXPECT_EQ(a.ip, "127.0.1.5");
    EXPECT_EQ(a.sn, "025aab0010ff");
    EXPECT_EQ(a.sid, "025aab0010ff~7");
    GInfo b;
    // No MAC is set here, so there is nothing to make a serial number from: it stays empty, and
    // the sid is only the tilde and the adapter number.
    fix_identity(b, sender, 12);
    EXPECT_TRUE(b.sn.empty());
    EXPECT_EQ(b.sid, "~12");
    GInfo c;
    c.sid = "given";
    c.sn = "SN1";
    // A sid that the camera sent is kept as it is; adapter 3 is not appended.
    fix_identity(c, sender, 3);
    EXPECT_EQ(c.sid, "given");
}

TEST(GDesc, ValidationAcceptsFixesOrRefuses)
{
    constexpr uint64_t bit4 = uint64_t(1) << 4;
    struct Case {
        const char* what;
        std::function<void(GInfo&)> change;
        bool accepted;
        std::function<void(const GInfo&)> check;
    };
    // The sensor kind sits in the low three bits of flags, and a second bit or none is refused. A
    // trailer item is a kind and an offset: {0, 8} and {1, 10} start only 2 apart and overlap. An
    // erase block of 4096 is raised to 65536, but 66000 is 64 * 1024 + 464 and is refused.
    const Case cases[] = {
        {"the preset", [](GInfo&) {}, true, nullptr},
        {"small erase block raised", [](GInfo& i) { i.desc.eraseBlock = 4096; }, true,
         [](const GInfo& i) { EXPECT_EQ(i.desc.eraseBlock, 65536u); }},
        {"erase block not of 1024", [](GInfo& i) { i.desc.eraseBlock = 66000; }, false, nullptr},
        {"date of 7 characters", [](GInfo& i) { i.pdate = "2505291"; }, false, nullptr},
        {"date with a letter", [](GInfo& i) { i.pdate = "25a529"; }, false, nullptr},
        {"no date", [](GInfo& i) { i.pdate.clear(); }, true, nullptr},
        {"two sensor kinds", [](GInfo& i) { i.desc.flags |= 2; }, false, nullptr},
        {"no sensor kind", [](GInfo& i) { i.desc.flags &= ~uint64_t(7); }, false, nullptr},
        {"model name with a blank", [](GInfo& i) { i.desc.model = "A B"; }, false, nullptr},
        {"colour camera with the mono pattern", [](GInfo& i) { i.desc.bayer = 4; }, false, nullptr},
        {"mono camera with a colour pattern", [](GInfo& i) { i.desc.flags |= bit4; i.desc.bayer = 1; }, true,
         [](const GInfo& i) { EXPECT_EQ(i.desc.bayer, 4); }},
        {"no resolution", [](GInfo& i) { i.desc.resolutions.clear(); }, false, nullptr},
        {"exposure default outside its range", [](GInfo& i) { i.desc.paras[0].def = i.desc.paras[0].max + 1; },
         false, nullptr},
        {"no exposure time", [](GInfo& i) { i.desc.paras.erase(i.desc.paras.begin()); }, false, nullptr},
        {"overlapping trailer items", [](GInfo& i) { i.desc.trailer = {{0, 8}, {1, 10}}; }, false, nullptr},
        {"two items of one kind", [](GInfo& i) { i.desc.trailer = {{0, 8}, {0, 40}}; }, false, nullptr},
        {"items at offset 0 dropped", [](GInfo& i) { i.desc.trailer = {{0, 0}, {1, 16}, {2, -4}}; }, true,
         [](const GInfo& i) {
             ASSERT_EQ(i.desc.trailer.size(), 1u);
             EXPECT_EQ(i.desc.trailer[0].kind, 1);
         }},
        {"trailer too long", [](GInfo& i) { i.desc.extrabytes = 8193; }, false, nullptr},
        {"unknown default format", [](GInfo& i) { i.desc.deffmt = 9; }, true,
         [](const GInfo& i) { EXPECT_EQ(i.desc.deffmt, 0); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a freshly decoded preset, because fix_camera changes the
        // description in place and one case must not see the repairs of another.
        GInfo info = decoded(sim::simGigePreset(1, 1));
        c.change(info);
        EXPECT_EQ(fix_camera(info, htonl(0x7F000102), 4), c.accepted) << c.what;
        // Most cases have no check, and calling an empty std::function would throw.
        if (c.accepted && c.check) c.check(info);
    }
    // The maintenance flag stops the checks after the erase block.
    const uint32_t flags = g_traceFlags.exchange(kTraceMaintenance);
    GInfo lax = decoded(sim::simGigePreset(1, 1));
    // The table above has this same name refused; here it must pass.
    lax.desc.model = "A B";
    EXPECT_TRUE(fix_camera(lax, htonl(0x7F000102), 4));
    // The trace flags are global, so the old value goes back for the tests that follow. Nothing
    // since the exchange leaves the function early, as the checks in between are EXPECTs.
    g_traceFlags = flags;
}

} // namespace
} // namespace zedra::test
