// Loading producers: all 29 entry points or none, producer lists from the
// caller or from GENICAM_GENTL64_PATH, the status table, and the "file:"
// description URL decoding.
#include "platform/gentl/ProducerLibrary.h"
#include "tests/sdk/gentl/GentlTestSupport.h"
#include <fstream>

namespace zedra::test {
namespace {

namespace tl = plat::gentl;

TEST_F(GentlTest, ProducerBindsAllEntryPointsOrNone) {
    tl::ProducerLibrary full;
    std::string error;
    ASSERT_TRUE(full.load(copyProducer(), error)) << error;
    tl::Functions fn;
    const char* missing = nullptr;
    ASSERT_TRUE(full.bind(fn, &missing));
    EXPECT_NE(fn.GCInitLib, nullptr);
    EXPECT_NE(fn.GCGetPortURLInfo, nullptr);

    // Goes into a folder of its own: copyProducer() overwrites, and the copy in "cti" is still
    // loaded by full.
    const std::string incomplete = copyProducer("zedra-sim-incomplete.cti", "MvFGProducerCXP.cti", "incomplete");
    tl::ProducerLibrary part;
    ASSERT_TRUE(part.load(incomplete, error)) << error;
    tl::Functions none;
    EXPECT_FALSE(part.bind(none, &missing));
    // A failed bind names the entry point it could not find.
    EXPECT_STREQ(missing, "GCGetPortURLInfo");
    EXPECT_EQ(none.GCInitLib, nullptr) << "nothing is bound from an incomplete producer";

    // A bare name is never looked up along the system's library paths.
    tl::ProducerLibrary bare;
    // The system loader would find this name, so the refusal has to come from load() itself.
    EXPECT_FALSE(bare.load("libc.so.6", error));
}

TEST_F(GentlTest, IncompleteProducerIsNeverCalled) {
    const std::string path = copyProducer("zedra-sim-incomplete.cti");
    // The incomplete copy still exports the simulator's controls, which makes it possible to read
    // from the log whether the manager called it.
    SimProducer controls(path);
    ASSERT_TRUE(controls.ok());
    const std::u16string wide(path.begin(), path.end());
    const zwchar* list[] = {wide.c_str(), nullptr};
    // The count is of paths given, not of producers that could be used; this one is dropped later,
    // while loading.
    ASSERT_EQ(cticam_init(list, nullptr), 1) << "one producer path";
    mngr_ = ctiManager();
    // Loading counts as finished even when no producer was usable, so this does not run into the
    // timeout.
    ASSERT_TRUE(mngr_ && mngr_->waitLoaded(20000));
    EXPECT_TRUE(mngr_->modules().empty());
    EXPECT_EQ(controls.log(), "");
    EXPECT_EQ(cticam_init(list, nullptr), 1) << "a second start only answers 1";
}

TEST_F(GentlTest, ProducerListFromCallerOrEnvironment) {
    const zwchar* given[] = {u"/opt/a.cti", u"relative/b.cti", u"", u"/never.cti", nullptr};
    // Neither file exists here, and the path after the empty entry is left out.
    EXPECT_EQ(CtiMngr::producerList(given), (std::vector<std::string>{"/opt/a.cti", "relative/b.cti"}))
        << "the list ends at an empty entry; entries are taken unchecked";

    const std::string first = copyProducer("zedra-sim.cti", "coaxlink.cti", "one");
    const std::string second = copyProducer("zedra-sim.cti", "coaxlink.cti", "two");
    copyProducer("zedra-sim.cti", "other.cti", "two"); // not a probed name
    copyProducer("zedra-sim.cti", "MvFGProducerCML.cti", "two");
    // Mixes both separators, ':' and ';', and adds a missing folder and an empty last entry;
    // neither of these two may add a path or stop the search.
    const std::string env = (dir_ / "one").string() + ":" + (dir_ / "missing").string() + ";" + (dir_ / "two").string() + ":";
    ::setenv("GENICAM_GENTL64_PATH", env.c_str(), 1);
    // coaxlink.cti is listed once for each folder that has it, so equal names are not merged. In
    // "two" the CML producer comes first although it was copied later.
    EXPECT_EQ(CtiMngr::producerList(nullptr),
              (std::vector<std::string>{first, (dir_ / "two" / "MvFGProducerCML.cti").string(), second}))
        << "folder by folder, probed names in their order";
    ::unsetenv("GENICAM_GENTL64_PATH");
    EXPECT_TRUE(CtiMngr::producerList(nullptr).empty());
    EXPECT_EQ(cticam_init(nullptr, nullptr), 0) << "no producer: no manager";
    EXPECT_FALSE(ctiManager());
}

// Values from 0 up pass through unchanged (5 stays 5). Several errors share one result, and -7,
// far from the other codes, gets the same general failure as -1001.
TEST(GentlStatus, MapsToHresults) {
    const struct {
        int32_t status;
        uint32_t hr;
    } cases[] = {
        {0, 0},           {5, 5},           {-1022, 0x800700AA}, {-1004, 0x800700AA}, {-1021, 0x8007000E},
        {-1020, 0x8007000E}, {-1019, 0x80070057}, {-1006, 0x80070057}, {-1016, 0x80070057}, {-1014, 0x8000000A},
        {-1008, 0x8000000A}, {-1011, 0x8001011F}, {-1010, 0x8007001F}, {-1005, 0x80070005}, {-1003, 0x80004001},
        {-1002, 0x8000FFFF}, {-1001, 0x80004005}, {-1012, 0x80004005}, {-1018, 0x80004005}, {-7, 0x80004005},
    };
    // HRESULT is signed, so it is cast before being compared with the unsigned constants.
    for (const auto& c : cases) EXPECT_EQ(uint32_t(cticam_hresult(c.status)), c.hr) << c.status;
}

TEST(GentlDescriptionUrl, FileUrlPaths) {
    const struct {
        const char* url;
        const char* path;
    } cases[] = {
        {"file:///opt/cti/camera.xml", "/opt/cti/camera.xml"},
        {"file:///C|/cti/my%20camera.xml?SchemaVersion=1.0.0", "/C:/cti/my camera.xml"},
        {"file:camera.zip", "camera.zip"},
        {"file:///a%2Fb%00%41.xml", "/a/b%00%41.xml"}, // decoding ends at an escape of 0
        {"file:///odd%4", "/odd\x04"},
    };
    // In the second case the empty host's two slashes go, "C|" becomes "C:", "%20" a space, and
    // everything from '?' on is cut. In the fourth "%2F" becomes '/', but "%00" ends the decoding
    // and "%41" stays as written instead of becoming 'A'. In the last, the single digit of "%4"
    // counts as the value 4.
    for (const auto& c : cases) EXPECT_EQ(ctiFileUrlPath(c.url), c.path) << c.url;
}

} // namespace
} // namespace zedra::test
