// The settings tree: typed reads and writes, blobs, and the file media.
#include "MemEeprom.h"
#include "sdk/core/ExportCfg.h"
#include "sdk/core/Implcfg.h"
#include "tests/support/KillDuringSave.h"

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace zedra;
namespace fs = std::filesystem;

namespace {

// Exercises the settings tree through real files: values are put, dumped, and read back by a
// second store opened on the same path. The fixture gives each test an empty directory plus
// helpers to write and read raw text, so tests can plant malformed input or compare a file before
// and after a dump. A store loads its file when it is constructed, so a changed file needs a new
// open to be seen. The last tests cover the choice of format by file name and the export to file
// or EEPROM.
constexpr int32_t kInvalidArg = int32_t(0x80070057);
constexpr int32_t kFail = int32_t(0x80004005);

// Widens byte by byte without decoding, so it suits ASCII option text and paths.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class ImplcfgFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("ZEDRA_TEST_TMP");
        dir = fs::path(base ? base : fs::temp_directory_path().string()) /
              ("cfgstore-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Leftovers of an interrupted run would otherwise be loaded by the first open.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // test opens it. Binary mode keeps line ends as given.
    static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    // A file that cannot be opened reads as an empty string.
    static std::string read(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::unique_ptr<Implcfg> open(const std::string& options)
    {
        // The widened text is a temporary that lives until the constructor returns.
        return std::make_unique<Implcfg>(u"Model", wide(options).c_str(), ImplcfgDefaults{});
    }

    fs::path dir;
};

TEST_F(ImplcfgFiles, EachFileMediumRoundTripsATree)
{
    for (const char* medium : {"ini", "json"}) {
        SCOPED_TRACE(medium);
        const std::string file = path(std::string("cam.") + medium);
        const std::string opts = std::string(medium) + "=" + file;
        {
            auto cfg = open(opts);
            ASSERT_TRUE(cfg->hasTree()); // a missing file leaves an empty tree
            cfg->putUInt("Expo", 4294967295u);
            cfg->putInt("Offset", -12);
            cfg->putByte("Gain", 200);
            cfg->putUShort("Level", 65535);
            const uint8_t blob[] = {0x00, 0x0a, 0xff};
            cfg->putBlob("pgt", blob, sizeof blob);
            // The temporary arrays last until the end of this statement, long enough for the call
            // to read four values from each.
            cfg->putLevelRange(2, std::array<uint16_t, 4>{1, 2, 3, 4}.data(),
                               std::array<uint16_t, 4>{250, 251, 252, 253}.data());
            ASSERT_EQ(cfg->dump(nullptr), 0);
        }
        auto cfg = open(opts);
        EXPECT_EQ(cfg->getUInt("Expo", 0), 4294967295u);
        EXPECT_EQ(cfg->getInt("Offset", 0), -12);
        EXPECT_EQ(cfg->getByte("Gain"), 200);
        EXPECT_EQ(cfg->getUShortRange("Level", 0, 0, 65535), 65535);
        EXPECT_EQ(cfg->getBlob("pgt"), (std::vector<uint8_t>{0x00, 0x0a, 0xff}));
        EXPECT_EQ(cfg->getUInt("LevelRange", 0), 2u);
        // The four levels are packed one byte each with the first lowest: 1, 2, 3, 4 give
        // 0x04030201, and 250 to 253, which are 0xFA to 0xFD, give 0xFDFCFBFA.
        EXPECT_EQ(cfg->getUInt("LevelRangeLow", 0), 0x04030201u);
        EXPECT_EQ(cfg->getUInt("LevelRangeHigh", 0), 0xFDFCFBFAu);
    }
}

TEST_F(ImplcfgFiles, TypedReadsConvertAndClamp)
{
    const std::string file = path("t.ini");
    write(file, "neg=-5\nbig=20000000\nword=abc\npse1=-7\npse2=40\nwide=300\nspaced= 17 \n");
    auto cfg = open("ini=" + file);
    // Rectangle values are held between 0 and 10000000: -5 is raised to the lower end and 20000000
    // cut to the upper. The default of 3 plays no part, since both texts are numbers.
    EXPECT_EQ(cfg->getRectValue("neg", 3), 0);
    EXPECT_EQ(cfg->getRectValue("big", 3), 10000000);
    // Text that is not a number gives the default, unclamped.
    EXPECT_EQ(cfg->getIntRange("word", 99, 0, 10), 99);
    EXPECT_EQ(cfg->getIntRange("neg", 0, -3, 3), -3);
    EXPECT_EQ(cfg->getUIntRange("neg", 42, 0, 100), 42u); // negative is not unsigned
    EXPECT_EQ(cfg->getByteRange("wide", 7, 0, 255), 7);  // 300 is no byte
    // The same 300 fits 16 bits, so here it is parsed and then clamped to 100, where the byte read
    // fell back to its default.
    EXPECT_EQ(cfg->getUShortRange("wide", 0, 0, 100), 100);
    EXPECT_EQ(cfg->getInt("spaced", 0), 17);
    EXPECT_EQ(cfg->getUInt("missing", 5), 5u);

    write(file, "PseudoEnable=-7\n");
    // The result is held between -1 and 26, so -7 gives -1 and 40 gives 26. A fresh store is
    // opened because cfg still holds the tree from the first text.
    EXPECT_EQ(open("ini=" + file)->getPseudoEnable(), -1);
    write(file, "PseudoEnable=40\n");
    EXPECT_EQ(open("ini=" + file)->getPseudoEnable(), 26);

    uint32_t precise = 11;
    cfg->getPrecise(precise, 2, 1);
    // A missing value leaves the caller's variable as it was, so callers must set it beforehand.
    EXPECT_EQ(precise, 11u);
    cfg->putPrecise(1234, 2, 1);
    cfg->getPrecise(precise, 2, 1);
    EXPECT_EQ(precise, 1234u);
    // The key ends in the two arguments in reverse order: 2, 1 makes Precise12.
    EXPECT_EQ(cfg->tree()->get<std::string>("Precise12"), "1234");
}

TEST_F(ImplcfgFiles, BlobTextForms)
{
    const std::string file = path("b.ini");
    write(file, "a=x\nb=0a0B\nc=abc\nd=xzz\ne=x0\n");
    auto cfg = open("ini=" + file);
    EXPECT_TRUE(cfg->getBlob("a").empty());
    EXPECT_EQ(cfg->getBlob("b"), (std::vector<uint8_t>{0x0a, 0x0b})); // bare hex of even length
    // Bad hex yields an empty blob, not a partial one: abc has an odd length, zz is not hex, and
    // x0 has a single digit after the marker.
    EXPECT_TRUE(cfg->getBlob("c").empty());
    EXPECT_TRUE(cfg->getBlob("d").empty());
    EXPECT_TRUE(cfg->getBlob("e").empty());
    cfg->putBlob("z", nullptr, 0);
    // A null pointer with length zero is accepted and stored as the bare marker.
    EXPECT_EQ(cfg->tree()->get<std::string>("z"), "x");
    EXPECT_TRUE(cfg->getBlob("z").empty());
}

TEST_F(ImplcfgFiles, MalformedFilesLeaveAnEmptyTree)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ini", "[sec\nkey=1\n"},
        {"ini", "a=1\na=2\n"},                 // duplicate key
        {"ini", "just text without equals\n"},
        {"json", "{\"a\": 1,"},
        {"json", "[1, 2"},
        {"json", "\xff\xfe{}"},
    };
    for (auto [medium, text] : cases) {
        SCOPED_TRACE(text);
        const std::string file = path(std::string("m.") + medium);
        write(file, text);
        auto cfg = open(std::string(medium) + "=" + file);
        // A file that fails to parse still leaves a usable, empty tree, unlike a store without a
        // location, which has none.
        ASSERT_TRUE(cfg->hasTree());
        EXPECT_TRUE(cfg->tree()->empty());
        EXPECT_EQ(cfg->getUInt("a", 8), 8u);
        EXPECT_EQ(read(file), text); // nothing is written back on its own
    }
}

// The JSON reader recurses per level: a file nested far deeper than any
// settings file is refused before it is read, not allowed to overflow the stack.
TEST_F(ImplcfgFiles, DeeplyNestedJsonIsRefusedBeforeReading)
{
    const std::string file = path("deep.json");
    // Two levels around 1, for example, give {"a":{"a":1}}.
    auto nested = [](int levels, const std::string& inner) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += "{\"a\":";
        s += inner;
        s.append(size_t(levels), '}');
        return s;
    };
    write(file, nested(100000, "1"));
    auto deep = open("json=" + file);
    ASSERT_TRUE(deep->hasTree());
    EXPECT_TRUE(deep->tree()->empty());

    write(file, "[" + nested(100000, "1"));
    EXPECT_TRUE(open("json=" + file)->tree()->empty()) << "arrays count as levels too";

    // Brackets inside strings are text, and a modest depth reads as before.
    write(file, "{\"Note\": \"" + std::string(200000, '[') + "\\\"{\", \"Expo\": \"7\", \"b\": " +
                    nested(20, "\"x\"") + "}");
    // The long string also holds an escaped quote followed by a brace. A depth check that took
    // that quote for the end of the string would count brackets wrongly. The real nesting is 21
    // levels, the outer object and 20 inside it.
    auto fine = open("json=" + file);
    EXPECT_EQ(fine->getUInt("Expo", 0), 7u);
}

TEST_F(ImplcfgFiles, DumpErrorsKeepTheFile)
{
    auto noLocation = open("ini");
    EXPECT_FALSE(noLocation->hasTree());
    EXPECT_EQ(noLocation->dump(nullptr), kInvalidArg);

    // A tree INI cannot hold (three levels) fails before the file is touched.
    const std::string file = path("keep.ini");
    write(file, "a=1\n");
    auto cfg = open("ini=" + file);
    // Dots in a key separate tree levels, so this makes s, then t, then u, while INI has room for
    // a section and a key.
    cfg->putUInt("s.t.u", 1);
    EXPECT_EQ(cfg->dump(nullptr), kInvalidArg);
    EXPECT_EQ(read(file), "a=1\n");

    auto unwritable = open("json=" + path("no/such/dir/x.json"));
    // The same missing directory is reported differently by the two calls: dump returns the
    // invalid argument code and dump_to_file the general failure.
    EXPECT_EQ(unwritable->dump(nullptr), kInvalidArg);
    EXPECT_EQ(unwritable->dump_to_file(path("no/such/dir/y.ini")), kFail);
}

// Settings saved again and again and killed at random moments: the file is
// always one whole save, the one before or the new one.
TEST_F(ImplcfgFiles, ASaveCutOffByAKillLeavesTheOldOrTheNewFile)
{
    const std::string file = path("cam.ini");
    std::unique_ptr<Implcfg> versions[2];
    std::string texts[2];
    for (int v = 0; v < 2; ++v) {
        versions[v] = open("ini=" + file);
        // Version 0 holds 0 to 19999 and version 1 holds 100000 to 119999 under the same keys, so
        // no line is equal in both and a mixed file would match neither text.
        for (int i = 0; i < 20000; ++i) // a store large enough for kills to land in its writing
            versions[v]->putUInt("Key" + std::to_string(i), uint32_t(v * 100000 + i));
        ASSERT_EQ(versions[v]->dump(nullptr), 0);
        // The reference text has to be read now, before the other version is dumped over the same
        // file.
        texts[v] = read(file);
    }
    const bool ran = zedra::test::killDuringSave(
        10, [&](unsigned k) { versions[k % 2]->dump(nullptr); },
        [&](int round) {
            const std::string text = read(file);
            EXPECT_TRUE(text == texts[0] || text == texts[1]) << "round " << round << ": " << text.size() << " bytes";
        });
    EXPECT_TRUE(ran);
}

TEST_F(ImplcfgFiles, DumpToFileChoosesTheFormatByExtension)
{
    auto cfg = open("json=" + path("src.json"));
    cfg->putUInt("Expo", 77);
    const std::pair<const char*, bool> cases[] = {
        {"out.JSON", true}, {"out.json.bak", false}, {"noext", false}, {"dir.json/../x.ini", false}};
    for (auto [name, json] : cases) {
        SCOPED_TRACE(name);
        const std::string p = path(name);
        // The path goes through dir.json and back out, so that directory must exist for the file
        // to be created. Its name must not count as the extension.
        if (std::string(name).find('/') != std::string::npos)
            fs::create_directories(dir / "dir.json");
        ASSERT_EQ(cfg->dump_to_file(p), 0);
        const std::string text = read(p);
        // A brace tells the formats apart, as the INI text for this single number contains none.
        EXPECT_EQ(text.find('{') != std::string::npos, json) << text;
        // Whichever format, the same reader takes it back.
        auto back = open(std::string(json ? "json=" : "ini=") + p);
        EXPECT_EQ(back->getUInt("Expo", 0), 77u);
    }
}

TEST_F(ImplcfgFiles, ExportGoesToFileOrEepromByName)
{
    test::MemEeprom mem;
    auto cfg = open("eeprom=128");
    cfg->putUInt("Expo", 9);

    EXPECT_EQ(exportCfg(*cfg, &mem, nullptr), int32_t(0x80004003));
    EXPECT_EQ(exportCfg(*cfg, &mem, ""), kInvalidArg);
    // The 0x prefix already marks an EEPROM address, so bad digits are an error and not a file
    // name.
    EXPECT_EQ(exportCfg(*cfg, &mem, "0xZZ"), kInvalidArg);
    EXPECT_EQ(exportCfg(*cfg, nullptr, "*"), kInvalidArg);
    EXPECT_EQ(mem.writes, 0);

    // EEPROM exports return a positive result on success, where file exports return 0. The prefix
    // is accepted in either case.
    EXPECT_GT(exportCfg(*cfg, &mem, "0X40"), 0);
    EXPECT_EQ(std::string(mem.mem.begin() + 0x40, mem.mem.begin() + 0x44), "CFBZ");
    EXPECT_GT(exportCfg(*cfg, &mem, "0x200.json"), 0); // the prefix decides
    EXPECT_EQ(std::string(mem.mem.begin() + 0x200, mem.mem.begin() + 0x204), "CFBZ");
    // The star stands for the store's own location, 128 from its options.
    EXPECT_GT(exportCfg(*cfg, &mem, "*"), 0);
    EXPECT_EQ(std::string(mem.mem.begin() + 128, mem.mem.begin() + 132), "CFBZ");

    ASSERT_EQ(exportCfg(*cfg, &mem, path("out.json").c_str()), 0);
    ASSERT_EQ(exportCfg(*cfg, &mem, path("out.ini").c_str()), 0);
    EXPECT_EQ(open("json=" + path("out.json"))->getUInt("Expo", 0), 9u);
    EXPECT_EQ(open("ini=" + path("out.ini"))->getUInt("Expo", 0), 9u);

    auto none = open("");
    // A store opened without a medium cannot be exported, even to a valid file name.
    EXPECT_EQ(exportCfg(*none, &mem, "x.ini"), int32_t(0x80004001));
}

} // namespace
