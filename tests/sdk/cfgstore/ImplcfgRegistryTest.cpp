// The registry medium of the configuration store.
#include "platform/registry/Registry.h"
#include "sdk/runtime/HostAppName.h"
#include "sdk/core/Implcfg.h"

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace zedra;
using plat::Hive;
namespace fs = std::filesystem;

namespace {

// Runs the store against a registry kept in a test directory, checking which key it picks, how
// tree text becomes registry values and how reads fetch them back. The fixture points the registry
// at that directory, derives a model name from the running test and deletes the matching key
// before and after. Tests then either write values directly and read them through a store, or fill
// a store, dump it and inspect the key. Values reach the tree on first read, so the order of reads
// within a test matters.
class ImplcfgRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("ZEDRA_TEST_TMP");
        dir = fs::path(base ? base : fs::temp_directory_path().string()) / "cfgstore-registry";
        fs::create_directories(dir);
        // The directory must be set before the first registry call below, or that call could work
        // on a different registry.
        setenv("ZEDRA_REGISTRY_DIR", dir.c_str(), 1);
        // Taking the model from the test name gives each test its own default key. The characters
        // are widened one by one, which is enough for the ASCII names used here.
        model = std::u16string(u"Model ") +
                std::u16string(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                   std::strlen(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        key = "Software\\Zedra\\capi\\" + std::string(model.begin(), model.end());
        // An earlier run that stopped before TearDown may have left values behind.
        plat::regDeleteKey(Hive::CurrentUser, key);
    }
    void TearDown() override { plat::regDeleteKey(Hive::CurrentUser, key); }

    std::unique_ptr<Implcfg> open(const char16_t* options = u"registry")
    {
        return std::make_unique<Implcfg>(model.c_str(), options, ImplcfgDefaults{});
    }

    fs::path dir;
    std::u16string model;
    std::string key;
};

TEST_F(ImplcfgRegistry, BareKeyUsesTheDefaultPath)
{
    auto cfg = open();
    ASSERT_TRUE(cfg->hasTree());
    EXPECT_EQ(cfg->registryKey(), key);

    // The host application name is process-wide. It replaces the capi part of the default path and
    // is cleared right after the open, before any check can fail.
    setHostAppName("Lab App");
    auto withApp = open();
    setHostAppName(nullptr);
    EXPECT_EQ(withApp->registryKey(), "Software\\Zedra\\Lab App\\" + std::string(model.begin(), model.end()));

    auto named = open(u"registry=Software\\Lab\\Scope");
    EXPECT_EQ(named->registryKey(), "Software\\Lab\\Scope");

    // A model name that makes the path overlong leaves the store without a tree.
    Implcfg longName(std::u16string(300, u'M').c_str(), u"registry", ImplcfgDefaults{});
    EXPECT_FALSE(longName.hasTree());
    EXPECT_EQ(longName.dump(nullptr), int32_t(0x80070057));
}

TEST_F(ImplcfgRegistry, WriteBackEncodesValuesByTheirText)
{
    // This value never enters the tree before the dump, so it shows that writing back leaves other
    // values under the key alone.
    ASSERT_TRUE(plat::regWriteDword(Hive::CurrentUser, key, "Untouched", 5));
    {
        auto cfg = open();
        cfg->putUInt("Max", 4294967295u);
        cfg->putBlob("Blob", std::vector<uint8_t>{0x0a, 0x0b}.data(), 2);
        cfg->putInt("Neg", -5);
        // The put methods produce well-formed text, so the tree is edited directly to plant
        // strings that are neither a number nor valid hex.
        boost::property_tree::ptree& tree = const_cast<boost::property_tree::ptree&>(*cfg->tree());
        tree.put("Mixed", std::string("12abc"));
        tree.put("BadHex", std::string("xq1"));
        ASSERT_EQ(cfg->dump(nullptr), 0);
    }
    EXPECT_EQ(plat::regReadDword(Hive::CurrentUser, key, "Max"), 4294967295u);
    EXPECT_EQ(plat::regReadBinary(Hive::CurrentUser, key, "Blob"), (std::vector<uint8_t>{0x0a, 0x0b}));
    // The leading x marks a blob, and as q1 is not hex an empty binary value is written. Mixed is
    // neither number nor blob and is left out altogether.
    EXPECT_EQ(plat::regReadBinary(Hive::CurrentUser, key, "BadHex"), std::vector<uint8_t>{});
    EXPECT_FALSE(plat::regReadDword(Hive::CurrentUser, key, "Mixed").has_value());
    EXPECT_FALSE(plat::regReadString(Hive::CurrentUser, key, "Mixed").has_value());
    EXPECT_EQ(plat::regReadDword(Hive::CurrentUser, key, "Untouched"), 5u);

    auto cfg = open();
    EXPECT_EQ(cfg->getInt("Neg", 0), -5); // a negative setting survives the round trip
    EXPECT_EQ(cfg->getUInt("Max", 0), 4294967295u);
    EXPECT_EQ(cfg->getBlob("Blob"), (std::vector<uint8_t>{0x0a, 0x0b}));
    EXPECT_EQ(cfg->getUInt("Untouched", 0), 5u);
}

TEST_F(ImplcfgRegistry, ReadsComeFromTheKeyValueByValue)
{
    plat::regWriteDword(Hive::CurrentUser, key, "Big", 0x1234);
    plat::regWriteDword(Hive::CurrentUser, key, "Low", 0x1234);
    plat::regWriteBinary(Hive::CurrentUser, key, "pgt", {1, 2, 3});
    plat::regWriteBinary(Hive::CurrentUser, key, "empty", {});
    plat::regWriteString(Hive::CurrentUser, key, "Text", "77");
    auto cfg = open();
    EXPECT_TRUE(cfg->tree()->empty()); // nothing is loaded up front
    // The stored 0x1234 is 4660, which the range cuts to 100. That clamped result is what the tree
    // keeps, so the plain read further down gives 100 as well, although the key still holds 4660.
    EXPECT_EQ(cfg->getUIntRange("Big", 0, 0, 100), 100u);
    EXPECT_EQ(cfg->tree()->get<std::string>("Big"), "100"); // the first read is kept
    EXPECT_EQ(cfg->getUInt("Big", 0), 100u);
    EXPECT_EQ(cfg->getByte("Low"), 0x34); // narrow forms take the low bits
    EXPECT_EQ(cfg->getUInt("Text", 9), 9u);                 // only a DWORD serves typed reads
    // The typed read that just failed does not block this one: a string value serves as a blob of
    // its characters, without a terminator.
    EXPECT_EQ(cfg->getBlob("Text"), (std::vector<uint8_t>{'7', '7'}));
    EXPECT_EQ(cfg->getBlob("pgt"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(cfg->tree()->get<std::string>("pgt"), "x010203");
    EXPECT_TRUE(cfg->getBlob("empty").empty());
    // An empty binary value is recorded as a bare x, which keeps it distinct from a value that
    // does not exist.
    EXPECT_EQ(cfg->tree()->get<std::string>("empty"), "x");
    EXPECT_TRUE(cfg->getBlob("absent").empty());
    EXPECT_EQ(cfg->getUInt("absent", 3), 3u);
}

} // namespace
