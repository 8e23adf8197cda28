// The GenTL manager against the simulated producer: producers started,
// cameras listed from their descriptions (every URL form), hot-plug through
// the scans, devices that cannot be described, Camera Link interfaces, and
// the manager thread's own scan.
#include "tests/sdk/gentl/GentlTestSupport.h"
#include <fstream>

namespace zedra::test {
namespace {

// Counts the places where what occurs in the log and returns the number as text, so the tests
// compare it with "1" or "0". The match is a plain substring: "IFOpenDevice BAD" would also count
// a call for a device named BAD2.
std::string line(const std::string& log, const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return std::to_string(n);
}

TEST_F(GentlTest, StartsProducerAndListsCameraAfterFirstScan) {
    start("iface IF0 CXP\niface IF1 CXP\ncam IF0 DEV0\ncam IF1 DEV1 colour=mono model=Mono");
    // start() does not clear the log, so it still holds the calls made while the producer was
    // loaded.
    const std::string log = producer_->log();
    // The log is cut at the first TLGetInterfaceID. Were that call missing, find() would give npos
    // and the whole log would be compared.
    EXPECT_EQ(log.substr(0, log.find("TLGetInterfaceID")),
              "GCInitLib\nTLOpen\nTLUpdateInterfaceList\nTLGetNumInterfaces\n");
    EXPECT_TRUE(cameras().empty()) << "cameras are listed from the first scan on";

    EXPECT_TRUE(scan());
    const auto list = cameras();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(idOf(list[0]), "^0^DEV0");
    // DEV1 sits on the second interface and still gets 0, so the number in an id does not count
    // interfaces.
    EXPECT_EQ(idOf(list[1]), "^0^DEV1");
    EXPECT_EQ(std::u16string(list[0].displayname), u"Sim GenTL 1280x960 RG");
    EXPECT_EQ(std::u16string(list[1].displayname), u"Mono");
    ASSERT_TRUE(list[0].model && list[1].model);
    EXPECT_EQ(list[0].model->res[0].width, 1280u);
    EXPECT_FALSE(list[1].model->flag == list[0].model->flag) << "a colour and a monochrome model";
    EXPECT_TRUE(mngr_->find("^0^DEV1"));
    // The last four name DEV0, which exists, so their refusal has to come from the part before the
    // name.
    for (const char* bad : {"^", "^0", "^x^DEV0", "^7^DEV0", "^00000000^DEV0", "~0^DEV0"})
        EXPECT_FALSE(mngr_->find(bad)) << bad;

    EXPECT_FALSE(scan()) << "nothing changed";
    EXPECT_EQ(cameras().size(), 2u);
}

TEST_F(GentlTest, DescriptionFromEveryUrlForm) {
    start("iface IF0 CXP\n"
          "cam IF0 LOCAL url=local\n"
          "cam IF0 ZIPPED url=localzip\n"
          "cam IF0 FILE url=file\n"
          "cam IF0 FILEZIP url=filezip\n");
    scan();
    std::vector<std::string> ids;
    for (const auto& r : cameras()) ids.push_back(idOf(r));
    // The world names LOCAL, ZIPPED, FILE, FILEZIP in that order; the list is expected in the
    // order of the ids.
    EXPECT_EQ(ids, (std::vector<std::string>{"^0^FILE", "^0^FILEZIP", "^0^LOCAL", "^0^ZIPPED"}));
}

TEST_F(GentlTest, DescriptionsTheDeviceCannotGiveAreRefused) {
    // A file outside the producer's folder (a path the device names), a
    // length beyond any description, an address that is no number, no URL,
    // and a camera without the class node.
    std::ofstream(dir_ / "outside.xml") << "<RegisterDescription/>";
    // The file exists one level above the producer's cti folder, and both OUT (absolute path) and
    // UP (through ..) point at it, so neither can fail merely because nothing is there.
    const std::string outside = (dir_ / "outside.xml").string();
    start("iface IF0 CXP\n"
          "cam IF0 OUT url=file://" + outside + "\n"
          "cam IF0 UP url=file:../outside.xml\n"
          "cam IF0 HUGE url=local:camera.xml;10000;7FFFFFFFFFFF\n"
          "cam IF0 NAN url=local:camera.xml;zz;100\n"
          "cam IF0 NONE url=none\n"
          "cam IF0 NOCLS cls=-\n"
          "cam IF0 GOOD\n");
    producer_->clearLog();
    scan();
    ASSERT_EQ(cameras().size(), 1u);
    // GOOD shares its interface with six refused devices, so its listing shows that a refusal does
    // not end the scan.
    EXPECT_EQ(idOf(cameras()[0]), "^0^GOOD");
    const std::string log = producer_->log();
    EXPECT_EQ(log.find("GCReadPort HUGE"), std::string::npos) << "no read of a length from the device unchecked";
}

TEST_F(GentlTest, DeviceThatCannotBeDescribedIsTriedOnce) {
    start("iface IF0 CXP\ncam IF0 BAD url=none\n");
    producer_->clearLog();
    EXPECT_FALSE(scan());
    EXPECT_FALSE(scan()) << "no change is reported for it, scan after scan";
    EXPECT_FALSE(scan());
    // Three scans but one open: a failed device is remembered for as long as it stays plugged.
    EXPECT_EQ(line(producer_->log(), "IFOpenDevice BAD"), "1");
    EXPECT_TRUE(cameras().empty());

    // Unplugged and plugged again, it is tried anew.
    producer_->unplug("BAD");
    // This scan gives the manager a pass in which BAD is absent. It reports no change because BAD
    // was never listed.
    EXPECT_FALSE(scan());
    // The new line has no url=none, so the device can be described this time.
    producer_->plug("cam IF0 BAD");
    EXPECT_TRUE(scan());
    EXPECT_EQ(cameras().size(), 1u);
}

TEST_F(GentlTest, UnplugLeavesTheListAfterOneScan) {
    start("iface IF0 CXP\ncam IF0 DEV0\ncam IF0 DEV1\n");
    scan();
    ASSERT_EQ(cameras().size(), 2u);
    producer_->unplug("DEV0");
    EXPECT_EQ(cameras().size(), 2u) << "until the next scan";
    EXPECT_TRUE(scan());
    ASSERT_EQ(cameras().size(), 1u);
    EXPECT_EQ(idOf(cameras()[0]), "^0^DEV1");
    EXPECT_FALSE(scan());
}

TEST_F(GentlTest, CameraLinkInterfacesAreAskedOnce) {
    start("iface CL0 CL\niface CX0 CXP\ncam CL0 A\n");
    scan();
    producer_->plug("cam CL0 B");
    producer_->plug("cam CX0 C");
    // Drops the first scan's calls, so the count of 0 below is about the second scan alone.
    producer_->clearLog();
    EXPECT_TRUE(scan());
    std::vector<std::string> ids;
    for (const auto& r : cameras()) ids.push_back(idOf(r));
    EXPECT_EQ(ids, (std::vector<std::string>{"^0^A", "^0^C"})) << "B on the Camera Link interface is not found";
    EXPECT_EQ(line(producer_->log(), "IFUpdateDeviceList CL0"), "0");
}

TEST_F(GentlTest, ManagerThreadScansEveryThreeSeconds) {
    start("iface IF0 CXP\ncam IF0 DEV0\n");
    // The clock moves once the thread sleeps, so the whole interval is seen to pass.
    clock_->waitForBlocked(1);
    clock_->advance(CtiMngr::kScanIntervalMs - 1);
    // Waiting until the thread is asleep again gives a scan that came too early the time to show;
    // otherwise the 0 below could be read before the thread had woken.
    clock_->waitForBlocked(1);
    EXPECT_EQ(hotplugs(), 0) << "no scan before the interval is over";
    clock_->advance(1);
    ASSERT_TRUE(waitUntil([this] { return hotplugs_ == 1; })) << "the first scan found the camera";
    EXPECT_EQ(cameras().size(), 1u);
    producer_->unplug("DEV0");
    // The thread must be asleep again before the clock moves, or its next interval would start
    // from the time already advanced and the second scan would not come.
    clock_->waitForBlocked(1);
    clock_->advance(CtiMngr::kScanIntervalMs);
    ASSERT_TRUE(waitUntil([this] { return hotplugs_ == 2; }));
    EXPECT_TRUE(cameras().empty());
}

TEST_F(GentlTest, ShutdownClosesTheProducer) {
    start("iface IF0 CXP\niface IF1 CL\ncam IF0 DEV0\n");
    scan();
    producer_->clearLog();
    // The fixture's own reference goes first, as in TearDown, which repeats both steps; they
    // therefore have to work when already done.
    mngr_.reset();
    EXPECT_TRUE(ctiManagerShutdown());
    // Children close before their parents: interfaces, then the system, then the library. The log
    // is still readable because producer_ holds its own handle on the library.
    EXPECT_EQ(producer_->log(), "IFClose IF0\nIFClose IF1\nTLClose\nGCCloseLib\n");
}

TEST_F(GentlTest, NeverClosedProducerWritesAnEmptyProtocolMap) {
    std::filesystem::create_directories(dir_ / "clp");
    std::ofstream(dir_ / "clp" / "CLProtocolMap.txt").close();
    ::setenv("GENICAM_CLPROTOCOL", (dir_ / "clp").c_str(), 1);
    // This is the same simulator binary as elsewhere under another file name. start() returns only
    // after loading has finished, so the variable can be unset right after it.
    start("iface IF0 CL\ncam IF0 DEV0\n", "TLActiveSilicon_FBD02.cti");
    ::unsetenv("GENICAM_CLPROTOCOL");
    std::ifstream in(dir_ / "clp" / "CLProtocolMap.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Active Silicon#PHX001.1.1:GenICam#GenCP_01_00");
    producer_->clearLog();
    mngr_.reset();
    ctiManagerShutdown();
    EXPECT_EQ(producer_->log(), "") << "this producer is never closed";
}

} // namespace
} // namespace zedra::test
