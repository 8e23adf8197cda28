// Firmware update against the simulated camera's flash: every image written
// and verified with progress 0-100 and a device reset; packages that do not fit
// refused before anything is erased; retries, verify failures and a flash that
// never gets idle; the single block write of DllWriteFlashBlock.
#include "platform/time/Clock.h"
#include "sdk/core/ICam.h"
#include "sdk/core/IUpdate.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/usb/FirmwareUpdate.h"
#include "sdk/usb/UsbProtocol.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimFwPackage.h"
#include "sim/usb/SimUsbCamera.h"
#include "sdk/usb/FwPackage.h"
#include "tests/support/GenericRow.h"
#include "tests/support/ScriptedCamera.h"
#include <map>
#include <zedracam.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <numeric>
#include <unistd.h>

namespace zedra::test {
namespace {

namespace up = usbproto;
using Area = sim::SimUpdateArea;
// Runs firmware updates against a simulated USB camera and a scripted network device, then checks
// return codes, flash contents, requests and progress. The USB fixture plugs in one camera, keeps
// the id that enumeration gives it and clears the request log. Its update() turns a package spec
// into a file and hands that to Zedracam_Update, while count() and startsWith() inspect what
// reached the camera. Faults are set on the simulated camera, and waits are measured on a manual
// clock that is created before the camera and released after it.
constexpr int kRow = 9; // "ZX500A", hardware version "2.0"

// The i >> 8 term shifts each 256-byte page by one, since i * 7 alone repeats every 256 bytes.
// With seed 1, byte 0 is 1 and byte 256 is 2, so data written at a wrong block address shows up in
// a comparison.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + seed + (i >> 8));
    return v;
}

struct Progress {
    std::vector<int32_t> values;
    // Runs inside the progress callback, after the value is recorded, so a test can change the
    // camera's faults in the middle of an update.
    std::function<void(int32_t)> hook;
    static void report(int32_t percent, void* ctx)
    {
        // The callback is a plain function pointer, so the object travels through ctx and has to
        // live until the update returns.
        auto* p = static_cast<Progress*>(ctx);
        p->values.push_back(percent);
        if (p->hook) p->hook(percent);
    }
};

class FirmwareUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<plat::ManualClock>(1000);
        // Process id and test name keep parallel runs out of each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("zedra-fwupdate-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
        sim::SimUsbCamera::Options o;
        o.folderBase = dir_.string();
        o.productId = genericPid(kRow);
        o.sensorModel = false;
        sim_ = std::make_shared<sim::SimUsbCamera>(kRow, o);
        sim::plugUsb(sim_);
        // The camera must be plugged in by now: its id comes from this list, and exactly one entry
        // shows that no other device can be picked by mistake.
        const auto list = enumerateDevices(EnumForm::V2);
        ASSERT_EQ(list.size(), 1u);
        id_ = list[0].id;
        // Drops what was logged during setup, so the counts cover the test's own requests.
        sim_->clearRequests();
    }
    void TearDown() override
    {
        sim_.reset();
        sim::unplugAll();
        clock_.reset();
        // With an error_code, remove_all reports a file system error here instead of throwing out
        // of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    HRESULT update(const sim::FwPackageSpec& spec, Progress* progress = nullptr)
    {
        return updateFile(sim::fwPackageFile(sim::fwPackageBody(spec)), progress);
    }
    HRESULT updateFile(const std::vector<uint8_t>& file, Progress* progress = nullptr)
    {
        const std::string path = (dir_ / "package.zfw").string();
        EXPECT_TRUE(sim::writeFile(path, file));
        // Widens char by char, which is exact for an ASCII path.
        const std::u16string wide(path.begin(), path.end());
        return Zedracam_Update(id_.c_str(), wide.c_str(), progress ? &Progress::report : nullptr, progress);
    }
    // A negative value matches every request of that code; otherwise the value must match too,
    // which for flash requests selects the area.
    size_t count(uint8_t request, int value = -1) const
    {
        const auto log = sim_->requests();
        return size_t(std::count_if(log.begin(), log.end(), [&](const sim::SimRequest& r) {
            return r.request == request && (value < 0 || r.value == value);
        }));
    }
    // Compares only the image's own length, so padding behind it needs a check of its own.
    bool startsWith(Area::Area a, const std::vector<uint8_t>& image) const
    {
        const auto& f = sim_->updateArea().flash(a);
        return std::equal(image.begin(), image.end(), f.begin());
    }

    std::unique_ptr<plat::ManualClock> clock_;
    std::filesystem::path dir_;
    std::shared_ptr<sim::SimUsbCamera> sim_;
    std::u16string id_;
};

TEST_F(FirmwareUpdate, WritesEveryImageVerifiesAndResets)
{
    sim::FwPackageSpec spec;
    spec.models = {"ZX300A", "ZX500A"};
    // The range includes the camera's version 2.0, and ZX500A is second in the model list, so a
    // match must look past the first name.
    spec.hardware = "1.0:2.9";
    spec.sensor = pattern(70000, 1);
    spec.firmware = pattern(5000, 2);
    spec.fpga = pattern(9000, 3);
    Progress progress;
    ASSERT_EQ(update(spec, &progress), ZC_S_OK);

    Area& area = sim_->updateArea();
    EXPECT_TRUE(startsWith(Area::Sensor, spec.sensor));
    EXPECT_TRUE(startsWith(Area::Firmware, spec.firmware));
    EXPECT_TRUE(startsWith(Area::Fpga, spec.fpga));
    // The last sensor block: 70000 - 17 x 4096 = 368 bytes, padded with 0xFF.
    EXPECT_EQ(area.flash(Area::Sensor)[70000], 0xFF);
    // 17 full blocks of 4096 bytes and the padded one make 18 writes; a repeated write would raise
    // the count.
    EXPECT_EQ(count(up::kReqFlashWrite, up::kUpdateAreaSensor), 18u);
    // 70000 bytes reach past 65536, so the sensor area needs erases 0 and 1, while 5000 and 9000
    // bytes need one each. The order of the areas is compared too.
    EXPECT_EQ(area.erased(), (std::vector<std::pair<Area::Area, uint32_t>>{{Area::Sensor, 0}, {Area::Sensor, 1},
                                                                            {Area::Firmware, 0}, {Area::Fpga, 0}}));
    EXPECT_EQ(area.endRequests(), 1u);
    EXPECT_EQ(area.updateMode(), up::kUpdateModeFirmware) << "the FPGA area is left again";
    EXPECT_EQ(count(up::kReqDeviceReset), 1u);
    const auto log = sim_->requests();
    ASSERT_FALSE(log.empty());
    // Searches from the back, because only the final LED request matters; earlier ones may have
    // switched it on.
    const auto lastLed = std::find_if(log.rbegin(), log.rend(), [](const sim::SimRequest& r) { return r.request == up::kReqLed; });
    ASSERT_NE(lastLed, log.rend());
    EXPECT_EQ(lastLed->index, 0) << "the LED is off at the end";

    ASSERT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.front(), 0);
    EXPECT_EQ(progress.values.back(), 100);
    // Equal neighbours count as sorted: progress may stand still but not go back.
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
}

TEST_F(FirmwareUpdate, PackagesThatDoNotFitAreRefusedBeforeAnyErase)
{
    sim::FwPackageSpec good;
    good.models = {"ZX500A"};
    good.firmware = pattern(3000, 4);
    const std::vector<uint8_t> file = sim::fwPackageFile(sim::fwPackageBody(good));

    // Each variant starts as a copy of the good package and changes one field, so a refusal points
    // to that field.
    sim::FwPackageSpec otherModel = good, otherHardware = good, usbSuffix = good;
    otherModel.models = {"ZX300A"};
    // Starts just above the camera's 2.0.
    otherHardware.hardware = "2.1:3.0";
    usbSuffix.models = {"ZX500A(USB3.0)"}; // packages name models without the suffix
    std::vector<uint8_t> flipped = file, truncated(file.begin(), file.end() - 100);
    flipped[flipped.size() / 2] ^= 0x01;
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"another model", sim::fwPackageFile(sim::fwPackageBody(otherModel))},
        {"another hardware version", sim::fwPackageFile(sim::fwPackageBody(otherHardware))},
        {"model with its USB suffix", sim::fwPackageFile(sim::fwPackageBody(usbSuffix))},
        {"flipped byte", flipped},
        {"truncated", truncated},
        {"too short", std::vector<uint8_t>(file.begin(), file.begin() + 1040)},
    };
    for (const auto& c : cases) {
        sim_->clearRequests();
        EXPECT_EQ(updateFile(c.file), ZC_E_INVALIDARG) << c.name;
        // The log is cleared for each case, so a sum of 0 means this package caused no erase,
        // write or mode change.
        EXPECT_EQ(count(up::kReqFlashErase) + count(up::kReqFlashWrite) + count(up::kReqUpdateMode), 0u) << c.name;
    }
    EXPECT_TRUE(sim_->updateArea().erased().empty());

    const std::u16string path = u"/nonexistent/package.zfw";
    EXPECT_EQ(Zedracam_Update(id_.c_str(), path.c_str(), nullptr, nullptr), ZC_E_INVALIDARG);
    // A null id gives a pointer error, an empty one an argument error, even though the path is
    // unusable in both calls.
    EXPECT_EQ(Zedracam_Update(nullptr, path.c_str(), nullptr, nullptr), ZC_E_POINTER);
    EXPECT_EQ(Zedracam_Update(u"", path.c_str(), nullptr, nullptr), ZC_E_INVALIDARG);

    // The same firmware with a wildcard model goes through, which shows that the refusals above do
    // not come from how the files are built.
    sim::FwPackageSpec any = good;
    any.models = {"*"};
    EXPECT_EQ(update(any), ZC_S_OK) << "\"*\" fits every camera";
    EXPECT_TRUE(startsWith(Area::Firmware, good.firmware));
}

TEST_F(FirmwareUpdate, AFailedAttemptStartsAgainFromZeroAfterFiveSeconds)
{
    sim::FwPackageSpec spec;
    spec.models = {"ZX500A"};
    spec.firmware = pattern(6000, 5);
    Progress progress;
    uint64_t failedAt = 0, againAt = 0;
    int zeros = 0;
    // The firmware erase of the first attempt fails; the second attempt runs clean.
    progress.hook = [&](int32_t v) {
        // Each attempt reports 0 first, so the second 0 marks the retry; the fault is lifted
        // there, before the retry reaches its erase.
        if (v == 0 && ++zeros == 2) {
            againAt = clock_->now();
            sim_->faults().stallRequest = -1;
        } else if (v == 10 && zeros == 1) {
            // Requiring zeros == 1 keeps the 10 of the second attempt from setting the fault
            // again.
            failedAt = clock_->now();
            sim_->faults().stallRequest = up::kReqFlashErase;
        }
    };
    ASSERT_EQ(update(spec, &progress), ZC_S_OK);
    EXPECT_EQ(zeros, 2);
    EXPECT_GE(againAt - failedAt, 5000u);
    // The failed attempt contributes 0 and 10, and the retry begins with 0 and 10 again, so the
    // whole list is not sorted as it is in a clean update.
    EXPECT_EQ(std::vector<int32_t>(progress.values.begin(), progress.values.begin() + 4), (std::vector<int32_t>{0, 10, 0, 10}));
    EXPECT_TRUE(startsWith(Area::Firmware, spec.firmware));
}

TEST_F(FirmwareUpdate, VerifyFailuresAndAFlashThatStaysBusy)
{
    sim::FwPackageSpec spec;
    spec.models = {"ZX500A"};
    // Exactly one 4096-byte block, so each write counted below is a try at the same block.
    spec.sensor = pattern(4096, 6);
    Area& area = sim_->updateArea();

    // A write the flash did not take is repaired by writing the block again.
    area.dropWrites(1);
    EXPECT_EQ(update(spec), ZC_S_OK);
    EXPECT_TRUE(startsWith(Area::Sensor, spec.sensor));

    // Every write bad: five writes per attempt, two attempts.
    area.dropWrites(100);
    sim_->clearRequests();
    EXPECT_EQ(update(spec), ZC_E_WRITE_VERIFY);
    // One block x five writes x two attempts.
    EXPECT_EQ(count(up::kReqFlashWrite), 10u);
    // Ends the write fault, so the next failure can only come from the busy flash.
    area.dropWrites(0);

    // A flash that never reports idle: each block write gives up after its deadline.
    area.setStuckBusy(true);
    const uint64_t before = clock_->now();
    EXPECT_EQ(update(spec), ZC_E_TIMEOUT);
    EXPECT_GE(clock_->now() - before, 2 * 5000u);
    // The log was last cleared before the verify failure, so this covers both failed updates:
    // neither resets the camera.
    EXPECT_EQ(count(up::kReqDeviceReset), 0u);
}

TEST_F(FirmwareUpdate, SerialFirmwareAndUnverifiedFpga)
{
    sim::FwPackageSpec spec;
    spec.models = {"ZX500A"};
    spec.iic = true;
    spec.spi = true; // the FPGA image is written without reading it back
    spec.firmware = pattern(1000, 7);
    spec.fpga = pattern(5000, 8);
    ASSERT_EQ(update(spec), ZC_S_OK);
    // With iic set, the image is looked up in the separate firmware store, not in the flash area
    // the first test reads.
    const auto& fw = sim_->updateArea().firmware();
    EXPECT_TRUE(std::equal(spec.firmware.begin(), spec.firmware.end(), fw.begin()));
    EXPECT_TRUE(startsWith(Area::Fpga, spec.fpga));
    // No read at all, so neither image was verified through flash reads.
    EXPECT_EQ(count(up::kReqFlashRead), 0u);
    EXPECT_EQ(count(up::kReqFlashErase, up::kUpdateAreaMain), 1u) << "only the FPGA area is erased";
}

TEST_F(FirmwareUpdate, SingleBlockWriteIsBounded)
{
    ICam* cam = openCamera(id_.c_str());
    ASSERT_NE(cam, nullptr);
    ICam* update = cam;
    const std::vector<uint8_t> data = pattern(100, 9);
    // The address counts blocks: 0x40 x 256 is byte 0x4000. The 100 bytes are filled up to the
    // 256-byte block with 0xFF, which the checks below confirm.
    EXPECT_EQ(writeFlashBlock(update, false, 0, data.data(), 100, 0x40, 256), ZC_S_OK);
    const auto& f = sim_->updateArea().flash(Area::Sensor);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), f.begin() + 0x4000));
    EXPECT_TRUE(std::all_of(f.begin() + 0x4000 + 100, f.begin() + 0x4000 + 256, [](uint8_t b) { return b == 0xFF; }));

    // Each row breaks one limit and keeps the other arguments valid. Address 0x10000 is one more
    // than 16 bits can hold.
    const struct {
        const char* name;
        const void* data;
        int32_t length, address, block;
        HRESULT want;
    } cases[] = {
        {"longer than its block", data.data(), 100, 0, 64, ZC_E_INVALIDARG},
        {"no bytes", data.data(), 0, 0, 64, ZC_E_INVALIDARG},
        {"negative length", data.data(), -1, 0, 64, ZC_E_INVALIDARG},
        {"no block", data.data(), 10, 0, 0, ZC_E_INVALIDARG},
        {"block beyond 64 KiB", data.data(), 10, 0, 0x20000, ZC_E_INVALIDARG},
        {"negative address", data.data(), 10, -16, 64, ZC_E_INVALIDARG},
        {"address beyond the request", data.data(), 10, 0x10000, 64, ZC_E_INVALIDARG},
        {"no data", nullptr, 10, 0, 64, ZC_E_POINTER},
    };
    // Removes the good write from the log, so the count of 0 speaks for the refused calls alone.
    sim_->clearRequests();
    for (const auto& c : cases) EXPECT_EQ(writeFlashBlock(update, false, 0, c.data, c.length, c.address, c.block), c.want) << c.name;
    EXPECT_EQ(count(up::kReqFlashWrite), 0u);
    // The camera was opened through a raw pointer, so the test closes it itself.
    cam->close();
}

// Network devices take their flash through flash commands: one erase per area,
// 1024-byte blocks at byte addresses, no update mode.
TEST(FirmwareUpdateNetwork, WritesThroughFlashCommands)
{
    plat::ManualClock clock(1000);
    const ModelInfoV2* row =
        registerTestRow(usbproto::kRowPids[kRow][0], 0x3E31, [](ModelEntry& e) { e.info.flag |= mflag::bit(45); });
    std::map<uint32_t, std::vector<uint8_t>> banks;
    std::vector<std::pair<uint32_t, uint32_t>> writes; // (bank, address)
    std::vector<uint32_t> erases;
    ScriptedCamera c(row, u"", [&](ScriptedDevice& d) {
        d.flash = [&](uint32_t action, uint32_t address, uint32_t length, void* data) -> int32_t {
            // The top 8 bits carry the bank and the lower 24 the operation: 0xFF000006 is
            // operation 6 on bank 255.
            const uint32_t bank = action >> 24, op = action & 0xFFFFFF;
            std::vector<uint8_t>& f = banks[bank];
            // A bank is created on first use and starts out erased, with all bytes 0xFF.
            if (f.empty()) f.assign(0x10000, 0xFF);
            if (op == 84) return 3000;
            if (op == 3) return 0;
            if (op == 1) return 0x10000;
            if (op == 6) {
                // An erase clears the whole bank whatever the address, so `erases` gets one entry
                // per command.
                erases.push_back(bank);
                std::fill(f.begin(), f.end(), 0xFF);
                return 0;
            }
            // The sum is taken in 64 bits; in 32 bits a large address plus length could wrap round
            // and pass the check.
            if ((op == 4 || op == 5) && uint64_t(address) + length <= f.size()) {
                auto* p = static_cast<uint8_t*>(data);
                if (op == 4) std::copy_n(f.begin() + address, length, p);
                else {
                    writes.emplace_back(bank, address);
                    // Like real flash, a write can only clear bits: 0xFF & 0x5A gives 0x5A, but
                    // 0x5A & 0xA5 gives 0. Writing without an erase first would therefore spoil
                    // the comparison below.
                    for (uint32_t i = 0; i < length; ++i) f[address + i] &= p[i];
                }
                return 0;
            }
            return ZC_E_INVALIDARG;
        };
    });
    sim::FwPackageSpec spec;
    spec.models = {"*"};
    spec.sensor = pattern(3000, 10);
    spec.fpga = pattern(2500, 11);
    // The body is parsed directly and passed to updateOpenedCamera, so this test needs neither a
    // package file nor an enumerated device.
    const std::vector<uint8_t> body = sim::fwPackageBody(spec);
    FwPackage pkg;
    ASSERT_TRUE(pkg.parse(body.data(), body.size()));
    Progress progress;
    ASSERT_EQ(updateOpenedCamera(*c.cam(), pkg, &Progress::report, &progress), ZC_S_OK);
    EXPECT_EQ(erases, (std::vector<uint32_t>{up::kUpdateAreaSensor, up::kUpdateAreaMain}));
    using Writes = std::vector<std::pair<uint32_t, uint32_t>>;
    // Stops the test before begin() + 3 could run past the end.
    ASSERT_GE(writes.size(), 3u);
    // 3000 bytes split into 1024 + 1024 + 952, which gives these three addresses in bank 0.
    EXPECT_EQ(Writes(writes.begin(), writes.begin() + 3), (Writes{{0, 0}, {0, 1024}, {0, 2048}}));
    EXPECT_TRUE(std::equal(spec.sensor.begin(), spec.sensor.end(), banks[0].begin()));
    EXPECT_TRUE(std::equal(spec.fpga.begin(), spec.fpga.end(), banks[255].begin()));
    EXPECT_EQ(progress.values.back(), 100);
}

} // namespace
} // namespace zedra::test
