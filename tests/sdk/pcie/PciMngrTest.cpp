// The PCIe manager: boards found at start, the probe that builds and drops
// their cameras, the listing, the lookup of open ids, and a board described
// again keeping its model row.
#include "PcieTestSupport.h"
#include "sdk/net/genicam/TLCamXml.h"
#include "sdk/net/pcie/PciCam.h"
#include "sdk/usb/ModelTable.h"

namespace zedra::test {
namespace {

using PciMngrTest = PcieTest;

// With no board at start the manager does not probe, so even ten intervals on the clock bring no
// camera and no hotplug call.
TEST_F(PciMngrTest, WithoutABoardNothingIsProbedOrListed)
{
    start();
    EXPECT_FALSE(mngr_->probing());
    clock_->advance(10 * PciMngr::kProbeIntervalMs);
    EXPECT_TRUE(cameras().empty());
    EXPECT_EQ(hotplugs(), 0);
    EXPECT_EQ(mngr_->find("|anything"), nullptr);
}

TEST_F(PciMngrTest, ProbeListsTheCameraAndFollowsItsRemoval)
{
    const std::u16string path = plug(1);
    start();
    EXPECT_TRUE(cameras().empty()) << "the first probe comes after the interval";
    ASSERT_TRUE(probe());
    EXPECT_EQ(hotplugs(), 1);
    auto list = cameras();
    ASSERT_EQ(list.size(), 1u);
    // The listed id is the device id behind a '|'. The lookups below take the same form in UTF-8,
    // or a serial number behind "sn:".
    EXPECT_EQ(idOf(list[0]), u"|" + plat::utf8ToUtf16(pcieDeviceId(path)));
    EXPECT_EQ(nameOf(list[0]), u"ZPC-1280C");
    ASSERT_NE(list[0].model, nullptr);
    EXPECT_EQ(list[0].model->res[0].width, 1280u);

    const std::string id = pcieDeviceId(path);
    EXPECT_NE(mngr_->find("|" + id), nullptr);
    EXPECT_NE(mngr_->find("sn:PC1280C00017"), nullptr);
    EXPECT_EQ(mngr_->find("sn:pc1280c00017"), nullptr) << "exact, case-sensitive";
    EXPECT_EQ(mngr_->find("name:"), nullptr) << "an empty user id never matches";
    EXPECT_EQ(mngr_->find(id), nullptr) << "no prefix, no camera";

    ASSERT_TRUE(probe());
    EXPECT_EQ(hotplugs(), 1) << "no change, no call";
    sim::unplugPcieBoard(path);
    ASSERT_TRUE(probe());
    EXPECT_EQ(hotplugs(), 2);
    EXPECT_TRUE(cameras().empty());
}

// Makes the camera vanish and return three times. Each return has to reuse the row found the first
// time, so both the row's address and the number of rows in use are compared.
TEST_F(PciMngrTest, ABoardDescribedAgainKeepsItsModelRow)
{
    // The monochrome camera's class name differs from its model name.
    const std::u16string path = plug(2);
    auto board = sim::pcieBoard(path);
    start();
    ASSERT_TRUE(probe());
    ASSERT_EQ(cameras().size(), 1u);
    const ModelInfoV2* model = cameras()[0].model;
    // Counts from the start of the table up to the first row without a name, and stops at
    // kModelRows if the table is full.
    auto rowsInUse = [] {
        uint32_t n = 0;
        for (uint32_t i = 0; i < kModelRows && modelTable()[i].info.name; ++i) ++n;
        return n;
    };
    const uint32_t rows = rowsInUse();
    for (int round = 0; round < 3; ++round) {
        // A board that stops acknowledging loses its camera at the next probe although it stays
        // plugged in. Clearing the fault lets the following probe build and describe the camera
        // again. A new row per round would leave three more rows at the end.
        board->faults().neverAck = true;
        ASSERT_TRUE(probe());
        ASSERT_TRUE(cameras().empty());
        board->faults().neverAck = false;
        ASSERT_TRUE(probe());
        ASSERT_EQ(cameras().size(), 1u);
        EXPECT_EQ(cameras()[0].model, model) << "round " << round;
    }
    EXPECT_EQ(rowsInUse(), rows);
}

// Two boards of the same preset carry the same serial number but have different device ids. The
// lookup has to settle on the smaller id in string order, whichever board was plugged first.
TEST_F(PciMngrTest, SerialMatchingTwoBoardsFindsTheFirstById)
{
    const std::u16string a = plug(1), b = plug(1);
    start();
    ASSERT_TRUE(probe());
    ASSERT_EQ(cameras().size(), 2u);
    EXPECT_EQ(cameras()[0].model, cameras()[1].model) << "one model, one row";
    const std::string first = std::min(pcieDeviceId(a), pcieDeviceId(b));
    const std::shared_ptr<PciCam> cam = mngr_->find("sn:PC1280C00017");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->base()->id(), first);
}

// Separates having a camera from listing it: the hotplug call comes, but neither the listing nor a
// lookup by its id returns the camera.
TEST_F(PciMngrTest, ABoardWithoutDescriptionIsNotListed)
{
    const std::u16string path = plug(1);
    sim::pcieBoard(path)->faults().noDescription = true;
    start();
    ASSERT_TRUE(probe());
    EXPECT_EQ(hotplugs(), 1) << "the board answers: it has a camera, without a model";
    EXPECT_TRUE(cameras().empty());
    EXPECT_EQ(mngr_->find("|" + pcieDeviceId(path)), nullptr);
}

} // namespace
} // namespace zedra::test
