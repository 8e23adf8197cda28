// FPGA programming over the simulated camera's JTAG bridge: every data frame
// reaches the FPGA with progress per component; bad images, a foreign IDCODE,
// unknown actions, bridge errors and refusals end in E_FAIL with the bridge's
// programming mode left; the firmware update hands its FPGA image over.
#include "platform/time/Clock.h"
#include "sdk/core/ICam.h"
#include "sdk/core/IUpdate.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/usb/JtagProtocol.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimFpgaImage.h"
#include "sim/usb/SimFwPackage.h"
#include "sim/usb/SimUsbCamera.h"
#include "tests/support/GenericRow.h"
#include <zedracam.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zedra::test {
namespace {

// Runs FPGA programming and the firmware update against one simulated USB camera whose JTAG bridge
// records opcodes, frames and keys. The fixture plugs the camera in and enumerates it; the camera
// is opened on the first need of its update interface and then kept. The request log is cleared
// just before a programming call, so the check that the bridge was left sees only the latest
// attempt. Injected faults live in the simulator and persist, so a test that goes on with the same
// camera puts them back first.
constexpr int kRow = 9;

// Repeatable bytes, cut to 8 bits: seed 1 gives 1, 14, 27 and so on, so frames that are lost or
// out of order show up in a comparison.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 13 + seed);
    return v;
}

// ctx must point to the vector that receives the values; program() passes no callback at all when
// it has no vector.
void collect(int32_t percent, void* ctx) { static_cast<std::vector<int32_t>*>(ctx)->push_back(percent); }

class FpgaProgramming : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual clock exists before the simulated camera and is released after it in
        // TearDown.
        clock_ = std::make_unique<plat::ManualClock>(1000);
        // Process id and test name keep the directories of parallel and successive tests apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("zedra-fpga-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Creates the parent dir_ as well, which the package test later writes its file into.
        std::filesystem::create_directories(dir_ / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
        sim::SimUsbCamera::Options o;
        o.folderBase = dir_.string();
        o.productId = genericPid(kRow);
        o.sensorModel = false;
        o.jtagFpga = true;
        sim_ = std::make_shared<sim::SimUsbCamera>(kRow, o);
        sim::plugUsb(sim_);
        const auto list = enumerateDevices(EnumForm::V2);
        // A fatal failure in SetUp keeps the test body from running, so no test starts without a
        // device id.
        ASSERT_EQ(list.size(), 1u);
        id_ = list[0].id;
        // Two components of 3 and 2 frames; the data below must therefore hold exactly 3 + 2 = 5
        // frames.
        spec_.frameCounts = {3, 2};
        spec_.data = pattern(5 * jtag::kFrameBytes, 1);
    }
    void TearDown() override
    {
        // The camera is closed while the simulated device is still there. It is null in tests that
        // never call update().
        if (cam_) cam_->close();
        sim_.reset();
        sim::unplugAll();
        clock_.reset();
        // The overload with an error code does not throw, so a failed cleanup cannot break the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Opens the camera on the first call and reuses it afterwards. Returns null when opening or
    // the interface query fails; callers have to check.
    IUpdate* update()
    {
        if (!cam_) cam_ = openCamera(id_.c_str());
        void* p = nullptr;
        if (!cam_ || cam_->QueryInterface(IID_IUpdate, &p) < 0) return nullptr;
        return static_cast<IUpdate*>(p);
    }
    HRESULT program(const std::vector<uint8_t>& image, int32_t action = 4, std::vector<int32_t>* progress = nullptr)
    {
        IUpdate* u = update();
        EXPECT_NE(u, nullptr);
        // Cleared after update(), because opening the camera may send requests that do not belong
        // to the programming run.
        sim_->clearRequests();
        // EXPECT_NE above does not stop the function, so a null interface is caught here and
        // reported as a failure code.
        return u ? u->ProgramFpga(action, image.data(), uint32_t(image.size()), progress ? &collect : nullptr, progress) : ZC_E_FAIL;
    }
    size_t count(uint8_t op) const
    {
        const auto& ops = sim_->jtagBridge()->opcodes();
        return size_t(std::count(ops.begin(), ops.end(), op));
    }
    // The bridge's programming mode was entered once and left again.
    void expectBridgeLeft() const
    {
        const auto log = sim_->requests();
        // front() and back() need a non-empty log. ASSERT only leaves this helper; the calling
        // test goes on.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front().request, jtag::kReqMode);
        EXPECT_EQ(log.front().index, 1);
        EXPECT_EQ(log.back().request, jtag::kReqMode);
        EXPECT_EQ(log.back().index, 0);
        EXPECT_FALSE(sim_->jtagBridge()->bridgeOn());
    }

    std::unique_ptr<plat::ManualClock> clock_;
    std::filesystem::path dir_;
    std::shared_ptr<sim::SimUsbCamera> sim_;
    std::u16string id_;
    ICam* cam_ = nullptr;
    sim::FpgaImageSpec spec_;
};

TEST_F(FpgaProgramming, EveryFrameReachesTheFpgaWithProgress)
{
    spec_.key6 = pattern(32, 2);
    sim_->jtagBridge()->pageByte7 = 0x02; // the FPGA asks for block 6
    std::vector<int32_t> progress;
    ASSERT_EQ(program(sim::buildFpgaImage(spec_), 4, &progress), ZC_S_OK);
    sim::SimJtagBridge& b = *sim_->jtagBridge();
    EXPECT_EQ(b.frames(), spec_.data);
    EXPECT_EQ(b.keys(), spec_.key6);
    EXPECT_EQ(b.modeSelected(), 1);
    EXPECT_TRUE(b.programmed());
    // The values follow 99 * frame / frames, cut to an integer: 99 * 2 / 3 = 66 and 99 * 1 / 2 =
    // 49. The count restarts with the second component.
    EXPECT_EQ(progress, (std::vector<int32_t>{33, 66, 99, 49, 99})) << "per component: 3 frames, then 2";
    // One release for each of the two components.
    EXPECT_EQ(count(jtag::kRelease), 2u);
    expectBridgeLeft();

    // Action 5 selects mode 2 and shifts the same frames.
    ASSERT_EQ(program(sim::buildFpgaImage(spec_), 5), ZC_S_OK);
    EXPECT_EQ(b.modeSelected(), 2);
}

TEST_F(FpgaProgramming, FailuresEndInEFailWithTheBridgeLeft)
{
    const std::vector<uint8_t> good = sim::buildFpgaImage(spec_);
    sim::FpgaImageSpec badTag = spec_, otherDevice = spec_;
    badTag.tag = "Xcte";
    otherDevice.idcode = 0x0F8201CF;
    // With a full mask every IDCODE bit has to agree, so 0x0F8201CF cannot match the 0x1F8101CF of
    // the simulated FPGA.
    otherDevice.idMask = 0xFFFFFFFF;
    std::vector<uint8_t> flipped = good;
    // One flipped bit leaves the image's size as it was, so the buffer length cannot give the
    // damage away.
    flipped[80] ^= 0x04;
    std::vector<uint8_t> longLength = good; // states one byte more than it has
    longLength[jtag::image::kLength] += 1;
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        // 0 stands for the full image size. The cut-short case passes size - 1 while the buffer
        // stays whole.
        uint32_t length;
        int32_t action;
    } cases[] = {
        {"unknown tag", sim::buildFpgaImage(badTag), 0, 4},
        {"changed byte", flipped, 0, 4},
        {"image cut short", good, uint32_t(good.size() - 1), 4},
        {"stated length beyond the buffer", longLength, 0, 4},
        {"another device's image", sim::buildFpgaImage(otherDevice), 0, 4},
        {"action 0", good, 0, 0},
        {"action 8", good, 0, 8},
    };
    for (const auto& c : cases) {
        // Calls ProgramFpga directly, since program() always passes the vector's own size as the
        // length.
        IUpdate* u = update();
        ASSERT_NE(u, nullptr);
        sim_->clearRequests();
        const size_t framesBefore = sim_->jtagBridge()->frames().size();
        const uint32_t length = c.length ? c.length : uint32_t(c.image.size());
        EXPECT_EQ(u->ProgramFpga(c.action, c.image.data(), length, nullptr, nullptr), ZC_E_FAIL) << c.name;
        EXPECT_EQ(sim_->jtagBridge()->frames().size(), framesBefore) << c.name;
        // The refusal has to come before the FPGA enters programming mode. The bridge's own mode
        // is still entered and left, as the last check shows.
        EXPECT_EQ(count(jtag::kEnterProgramming), 0u) << c.name;
        expectBridgeLeft();
    }
    EXPECT_EQ(count(jtag::kFrame), 0u);
}

TEST_F(FpgaProgramming, DeviceFailures)
{
    const std::vector<uint8_t> image = sim::buildFpgaImage(spec_);
    sim::SimJtagBridge& b = *sim_->jtagBridge();

    // Another FPGA family: nothing after the IDCODE read but the leave.
    b.idcode = 0x1F8101C0;
    EXPECT_EQ(program(image), ZC_E_FAIL);
    EXPECT_EQ(b.opcodes().front(), jtag::kIdCode);
    EXPECT_EQ(count(jtag::kStatusPrepare), 0u);
    expectBridgeLeft();
    b.idcode = 0x1F8101CF;

    // The FPGA refuses programming mode: it is left all the same.
    b.refuseProgramming = true;
    EXPECT_EQ(program(image), ZC_E_FAIL);
    EXPECT_EQ(count(jtag::kLeaveProgramming), 1u);
    EXPECT_EQ(count(jtag::kFrame), 0u);
    b.refuseProgramming = false;

    // A frame the FPGA does not take: the error is asked for and no frame follows.
    b.failFrame = 2;
    EXPECT_EQ(program(image), ZC_E_FAIL);
    // failFrame counts from 1: with 2, the first frame is stored and the second is not.
    EXPECT_EQ(b.frames().size(), jtag::kFrameBytes);
    // Three more opcodes follow the error query, which makes it the fourth from the end.
    EXPECT_EQ(b.opcodes()[b.opcodes().size() - 4], jtag::kFrameError);
    b.failFrame = 0;

    // A bridge that reports an error.
    b.bridgeStatus = 0x99;
    EXPECT_EQ(program(image), ZC_E_FAIL);
    expectBridgeLeft();
}

TEST_F(FpgaProgramming, FirmwareUpdateProgramsThePackagesImage)
{
    sim::FwPackageSpec pkg;
    pkg.models = {"ZX500A"};
    pkg.mpfspi = true;
    pkg.fpga = sim::buildFpgaImage(spec_);
    const std::string path = (dir_ / "fpga.zfw").string();
    ASSERT_TRUE(sim::writeFile(path, sim::fwPackageFile(sim::fwPackageBody(pkg))));
    // Widens char by char, which is right for an ASCII path.
    const std::u16string wide(path.begin(), path.end());
    std::vector<int32_t> progress;
    ASSERT_EQ(Zedracam_Update(id_.c_str(), wide.c_str(), &collect, &progress), ZC_S_OK);
    EXPECT_EQ(sim_->jtagBridge()->frames(), spec_.data);
    // The update ends at 100, whereas the direct call above stops at 99.
    EXPECT_EQ(progress.back(), 100);

    // A damaged image is not tried twice.
    pkg.fpga[70] ^= 1;
    ASSERT_TRUE(sim::writeFile(path, sim::fwPackageFile(sim::fwPackageBody(pkg))));
    // The counter is compared with its earlier value because the successful update has already
    // entered the mode.
    const uint32_t entries = sim_->jtagBridge()->modeEntries();
    EXPECT_EQ(Zedracam_Update(id_.c_str(), wide.c_str(), nullptr, nullptr), ZC_E_FAIL);
    EXPECT_EQ(sim_->jtagBridge()->modeEntries(), entries + 1);
}

} // namespace
} // namespace zedra::test
