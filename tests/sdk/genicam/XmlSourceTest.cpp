// Description sources: whole files and the first file of a zip archive, with
// damaged archives refused rather than half-read.
#include "sdk/net/genicam/TLXml.h"
#include "tests/support/TempDir.h"
#include <gtest/gtest.h>
#include <fstream>
#include <zip.h>

namespace zedra::test {
namespace {

void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files)
{
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, data] : files) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), unsigned(data.size())), ZIP_OK);
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
}

std::string slurp(const std::string& path)
{
    std::string s;
    readFile(path, s);
    return s;
}

TEST(XmlSource, FilesAndZippedFiles)
{
    TempDir dir;
    const std::string xml = "<RegisterDescription>" + std::string(5000, ' ') + "</RegisterDescription>";
    const std::string plain = dir.str() + "/cam.xml";
    std::ofstream(plain, std::ios::binary) << xml;
    EXPECT_EQ(slurp(plain), xml);
    EXPECT_EQ(slurp(dir.str() + "/missing.xml"), "");
    std::ofstream(dir.str() + "/empty.xml").close();
    EXPECT_EQ(slurp(dir.str() + "/empty.xml"), "");

    // Only the first file of an archive counts.
    const std::string zipped = dir.str() + "/cam.zip";
    writeZip(zipped, {{"cam.xml", xml}, {"other.xml", "<other/>"}});
    std::string out = "stale";
    readZipFile(zipped, out);
    EXPECT_EQ(out, xml);

    const std::string bytes = slurp(zipped);
    EXPECT_TRUE(unzip(bytes, out));
    EXPECT_EQ(out, xml);

    // A damaged archive gives nothing: not a zip, cut short, a flipped byte
    // in the compressed data (caught by the CRC), an empty first file.
    std::string flipped = bytes;
    flipped[30 + 7 + 10] ^= 0x55; // inside the first file's data, after its local header and name
    const std::string emptyZip = dir.str() + "/empty.zip";
    writeZip(emptyZip, {{"a.xml", ""}, {"b.xml", xml}});
    for (const std::string& bad : {std::string("not a zip at all"), bytes.substr(0, bytes.size() / 2), flipped, slurp(emptyZip)}) {
        out = "stale";
        EXPECT_FALSE(unzip(bad, out));
        EXPECT_EQ(out, "");
    }
    readZipFile(plain, out);
    EXPECT_EQ(out, "");
}

} // namespace
} // namespace zedra::test
