/*
 * Checks the model table after its rows have been finalised: the order of the public list, the
 * sizes and flags derived from what a row registers, and the lookups by product id and class. Most
 * checks read the shared table; the flag test also passes entries of its own through
 * finalizeModel. Rows are numbered from one, with the accessories in rows 1 to 4 and the cameras
 * in rows 5 to 43.
 */
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/ModelTable.h"
#include <gtest/gtest.h>
#include <string>

using namespace zedra;

namespace {

const ModelEntry& row(int n) { return modelTable()[n - 1]; }
std::u16string name(const ModelEntry& e) { return e.info.name; }

TEST(ModelTable, ListsTheRegisteredRowsInOrderThenNull) {
    // The list carries no count; callers walk it up to the null pointer.
    const ModelInfoV2* const* list = modelList();
    int n = 0;
    while (list[n]) ++n;
    EXPECT_EQ(n, 43);
    EXPECT_EQ(std::u16string(list[0]->name), u"LEDLightSource");
    EXPECT_EQ(std::u16string(list[3]->name), u"FILTERWHEEL");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(list[i]->flag & mflag::kAccessory) << i;
    for (int i = 4; i < 43; ++i) EXPECT_FALSE(list[i]->flag & mflag::kAccessory) << i;
    // The list points into the table itself, so a model can be compared by address.
    EXPECT_EQ(list[10], &row(11).info);
    // Index 43 is the first entry after the registered rows and has no name.
    EXPECT_EQ(modelTable()[43].info.name, nullptr);
}

TEST(ModelTable, FinalisationComputesSizesFromTheResolutions) {
    struct Case {
        int row;
        uint32_t maxw, maxh, framebytes, blocksize;
        uint8_t bits;
        uint32_t defectnum;
    };
    // The 12-bit rows take two bytes per pixel plus 0x4000, the 8-bit rows one byte plus 8192. Row
    // 35 thus gives 1280 x 1024 + 8192 = 1318912 bytes.
    const Case cases[] = {
        {36, 5440, 3648, 2u * 5440 * 3648 + 0x4000, 0x80000, 12, 4},
        {37, 5440, 3648, 2u * 5440 * 3648 + 0x4000, 0x40000, 12, 4}, // its USB 2.0 twin
        {35, 1280, 1024, 1280u * 1024 + 8192, 0x40000, 8, 1},
        {7, 2560, 1922, 2560u * 1922 + 8192, 0x80000, 8, 5},          // bin and skip: 2 x 3 - 1
        {13, 3328, 2548, 3328u * 2548 + 8192, 0x80000, 8, 2},
        {21, 1280, 960, 1280u * 960 + 8192, 0x40000, 8, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const ModelEntry& e = row(c.row);
        EXPECT_EQ(e.maxwidth, c.maxw);
        EXPECT_EQ(e.maxheight, c.maxh);
        EXPECT_EQ(e.framebytes, c.framebytes);
        EXPECT_EQ(e.blocksize, c.blocksize);
        EXPECT_EQ(e.maxbitdepth, c.bits);
        EXPECT_EQ(e.defectnum, c.defectnum);
        // preview is the number of resolutions in use; the entries behind it must stay zero up to
        // the array's end.
        for (uint32_t i = 0; i < e.info.preview; ++i) EXPECT_EQ(e.info.res[i].width, e.restable[i].width);
        for (uint32_t i = e.info.preview; i < ZEDRACAM_MAX_RES; ++i) EXPECT_EQ(e.info.res[i].width, 0u);
    }
    EXPECT_EQ(row(35).bayer, 4);
    EXPECT_EQ(row(35).curve, 0);
}

TEST(ModelTable, AccessoryRowsGetNoSizes) {
    for (int r = 1; r <= 4; ++r) {
        const ModelEntry& e = row(r);
        EXPECT_EQ(e.maxwidth + e.maxheight + e.framebytes + e.blocksize + e.maxbitdepth, 0u) << r;
        EXPECT_EQ(e.info.preview, 0u);
        EXPECT_EQ(e.bayer, 4);
        // The minimum lies above the maximum here, so code that walks all rows cannot rely on
        // gainmin <= gainmax.
        EXPECT_EQ(e.gainmin, 100);
        EXPECT_EQ(e.gainmax, 0);
    }
}

TEST(ModelTable, Usb2TwinsCarryTheNameSuffixAndTheirOwnIds) {
    for (int r = 5; r <= 43; ++r) {
        const ModelEntry& e = row(r);
        const bool twin = e.info.flag & mflag::kUsb3OverUsb2;
        if (!twin) continue;
        SCOPED_TRACE(r);
        // A twin has to stand directly behind its USB 3.0 row, since its name and class are
        // compared with row r - 1. Inserting a row between the two breaks this.
        EXPECT_EQ(name(e), name(row(r - 1)) + u"(USB2.0)");
        EXPECT_FALSE(e.info.flag & mflag::kUsb3);
        EXPECT_NE(e.pid[0], row(r - 1).pid[0]);
        EXPECT_EQ(e.cls, row(r - 1).cls);
    }
}

TEST(ModelTable, ImpliedFlagsReachTheOlderRecord) {
    const ModelEntry& e = row(36); // registers bit 25
    EXPECT_TRUE(e.info.flag & mflag::bit(24));
    EXPECT_TRUE(e.recordv1.flag & (1u << 24));
    // The older record has only 32 flag bits, so bits from 32 upwards are cut off.
    EXPECT_EQ(e.recordv1.flag, uint32_t(e.info.flag));
    EXPECT_EQ(e.recordv1.preview, e.info.preview);

    // x registers bits 2 and 35 and gains 26 and 36. y has bit 35 without bit 2, is finalised with
    // true, and must not gain bit 26.
    ModelEntry x{};
    x.info.name = u"x";
    x.info.flag = mflag::bit(2) | mflag::bit(35);
    finalizeModel(x, false);
    EXPECT_TRUE(x.info.flag & mflag::bit(36));
    EXPECT_TRUE(x.info.flag & mflag::bit(26));
    ModelEntry y{};
    y.info.flag = mflag::bit(35);
    finalizeModel(y, true);
    EXPECT_FALSE(y.info.flag & mflag::bit(26));
    EXPECT_EQ(y.maxbitdepth, 16);
    // With bit 45, the flag of the network cameras, no USB block size is set.
    ModelEntry net{};
    net.info.flag = mflag::bit(45);
    finalizeModel(net, false);
    EXPECT_EQ(net.blocksize, 0u);
}

TEST(ModelTable, FindsRowsByProductId) {
    // A row can hold more than one product id; the second one has to lead to the same row.
    EXPECT_EQ(findModelByPid(0x0547, usbproto::kRowPids[19][1]), &row(19));
    EXPECT_EQ(findModelByPid(0x0547, usbproto::kRowPids[35][0]), &row(35));
    EXPECT_EQ(findModelByPid(0x0547, 0xBF10), &row(4));
    EXPECT_EQ(findModelByPid(0x0547, 0), nullptr); // free rows hold zero ids
    // 0x3005 is a known product id, so these two lookups fail on the vendor id alone.
    EXPECT_EQ(findModelByPid(0, 0x3005), nullptr);
    EXPECT_EQ(findModelByPid(0x1234, 0x3005), nullptr);
    EXPECT_EQ(findModelByPid(0x0547, 0x7777), nullptr);
    EXPECT_EQ(findModelByClass("FILTERWHEEL"), &row(4));
    EXPECT_EQ(findModelByClass("nope"), nullptr);
}

TEST(ModelTable, BlockSizeScaling) {
    // The second argument is a percentage; the third selects rounding up to 1024 (true) or 512
    // (false).
    EXPECT_EQ(scaledBlockSize(0x80000, 50, true), 0x40000u);
    EXPECT_EQ(scaledBlockSize(0x80000, 100, true), 0x80000u);
    EXPECT_EQ(scaledBlockSize(0x40000, 33, false), 86528u); // 86507.52 rounded up to 512
    EXPECT_EQ(scaledBlockSize(0x40000, 33, true), 87040u);  // to 1024
    // 10 percent of 1000 is 100, which is rounded up to a whole unit, so the result can exceed the
    // size passed in.
    EXPECT_EQ(scaledBlockSize(1000, 10, true), 1024u);
    EXPECT_EQ(scaledBlockSize(0x40000, 0, true), 0x40000u); // below one unit: unchanged
}

} // namespace
