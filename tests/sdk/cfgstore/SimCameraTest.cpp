// The configuration record and the defect table against a simulated USB
// camera: the device's own EEPROM and defect area, reached through CUsb.
#include "sdk/core/DefectTable.h"
#include "sdk/core/ExportCfg.h"
#include "sdk/core/Implcfg.h"
#include "sdk/usb/CUsb.h"
#include "tests/sdk/usb/UsbTestSupport.h"

#include <bzlib.h>
#include <cstring>

using namespace zedra;

namespace {

// Runs the configuration record and the defect table over a CUsb that is opened on a simulated USB
// camera. The fixture plugs the camera and opens the device before each test; the tests then write
// through the library or fill the simulator's memory, and check the result from the other side or
// through a fresh object.
constexpr int32_t kRecordInUse = int32_t(0x800700B7);

class SimCameraStore : public test::SimBusTest {
protected:
    void SetUp() override
    {
        SimBusTest::SetUp();
        sim_ = std::make_shared<sim::SimUsbCamera>(kRow);
        const int port = sim::plugUsb(sim_, false);
        // The id depends on the port, so the camera has to be plugged in first.
        id_ = test::winUsbId(sim_->productId(), port);
        // Rows count from 1 while the table is indexed from 0, hence kRow - 1.
        dev_ = std::make_unique<CUsb>(&res_, 1, &modelTable()[kRow - 1].info, &cfg_, id_.c_str(), 4, false);
        ASSERT_EQ(dev_->bOpenUSB(false, false), 0);
    }
    void TearDown() override
    {
        // The device is destroyed first, while the base fixture's setup is still in place.
        dev_.reset();
        SimBusTest::TearDown();
    }

    static constexpr int kRow = 25;
    std::shared_ptr<sim::SimUsbCamera> sim_;
    std::u16string id_;
    uint8_t res_ = 0;
    UsbCfg cfg_;
    std::unique_ptr<CUsb> dev_;
};

TEST_F(SimCameraStore, SettingsGoBehindTheCameraName)
{
    ASSERT_EQ(dev_->WriteName("bench scope"), 0);
    // A copy of the EEPROM with just the name written, used below to prove that both refused
    // writes changed nothing.
    const auto named = sim_->eeprom();

    Implcfg cfg(u"Model", u"eeprom", ImplcfgDefaults{});
    cfg.putUInt("Expo", 4321);
    EXPECT_EQ(cfg.dump(dev_.get()), kRecordInUse);
    EXPECT_EQ(exportCfg(cfg, dev_.get(), "*"), kRecordInUse);
    EXPECT_EQ(sim_->eeprom(), named);

    // 0x48 is 72, the offset that the reading side names as eeprom=72. Both must agree for the
    // value to be found.
    ASSERT_GT(exportCfg(cfg, dev_.get(), "0x48"), 0);
    char name[64] = {};
    ASSERT_EQ(dev_->ReadName(name), 0);
    EXPECT_STREQ(name, "bench scope");

    // A fresh object has never been given Expo, so 4321 rather than the fallback 0 must have come
    // from the EEPROM.
    Implcfg again(u"Model", u"eeprom=72", ImplcfgDefaults{});
    again.init_eeprom(*dev_);
    EXPECT_EQ(again.getUInt("Expo", 0), 4321u);
}

TEST_F(SimCameraStore, DefectTableAndSerialComeFromTheDefectArea)
{
    // Table: version '2', one list with the pixels (300, 7) and (2040, 7).
    const std::vector<uint8_t> table = {'2', 1, 0, 2, 0, 0, 0, 1, 0, 1, 0, 7, 45, 8, 0, 1, 0, 7, 0};
    std::vector<uint8_t> packed(1024);
    // Holds the buffer's capacity going in and the compressed size coming out.
    unsigned n = unsigned(packed.size());
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &n,
                                       const_cast<char*>(reinterpret_cast<const char*>(table.data())),
                                       unsigned(table.size()), 9, 0, 30),
              BZ_OK);
    // Layout: the 4-byte length L, a version byte, the 4-byte unpacked size, the packed table from
    // offset 9, and the serial at L. The 32 spare bytes hold its 12 characters and keep zeros
    // after them.
    std::vector<uint8_t> area(9 + n + 32, 0);
    const uint32_t L = 9 + n, orig = uint32_t(table.size());
    std::memcpy(area.data(), &L, 4);
    area[4] = '2';
    std::memcpy(area.data() + 5, &orig, 4);
    std::memcpy(area.data() + 9, packed.data(), n);
    const std::string sn = "ZV250101A1B2";
    std::memcpy(area.data() + L, sn.data(), sn.size());
    sim_->setDefectArea(0, area);

    DefectModel m;
    m.listCount = 1;
    m.resolutions = {{1000, 800}};
    DefectTable defects(m);
    ASSERT_EQ(defects.PlbInitDefect(*dev_), 0);
    const DefectList* list = defects.DefectListFor(0, true);
    ASSERT_EQ(list->count, 1); // 2000 lies outside the 1000-pixel row
    EXPECT_EQ(list->entries[0].x, 300);
    EXPECT_EQ(list->entries[0].y, 7);
    EXPECT_EQ(defects.serial(), sn);

    char usbSerial[32] = {};
    // Reads the serial a second way, through the device instead of the defect table, and expects
    // the same text.
    ASSERT_EQ(dev_->ReadSN(usbSerial, sizeof usbSerial), 0);
    EXPECT_EQ(std::string(usbSerial), sn);
}

} // namespace
