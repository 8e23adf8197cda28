/*
 * Checks the path and text helpers on fixed inputs, including those with no usable extension and
 * those that are not valid UTF-8 or UTF-16.
 */
#include "platform/module/ModulePath.h"
#include "platform/text/TextCodec.h"

#include <gtest/gtest.h>

using namespace zedra::plat;

// Numeric tails are passed over first: in "libzedracam.so.59.28598" both numbers go, then ".so"
// becomes ".ini". "lib.59" has nothing left to replace and gives an empty string.
TEST(SiblingWithExtension, ReplacesTheLastExtensionAfterVersionNumbers) {
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"/opt/z/libzedracam.so", "/opt/z/libzedracam.ini"},
        {"/opt/z/libzedracam.so.59", "/opt/z/libzedracam.ini"},
        {"/opt/z/libzedracam.so.59.28598", "/opt/z/libzedracam.ini"},
        {"/opt/v1.2/libzedracam", ""}, // the dot of a folder is not the file's
        {"/opt/z/lib.59", ""},
        {"/opt/z/.hidden", ""},
        {"relative.dll", "relative.ini"},
    };
    for (const auto& c : cases) EXPECT_EQ(siblingWithExtension(c.path, "ini"), c.want) << c.path;
}

TEST(SplitFileName, NameAndExtensionWithItsDot) {
    auto p = splitFileName("/usr/bin/zorvista.bin");
    EXPECT_EQ(p.name, "zorvista");
    EXPECT_EQ(p.ext, ".bin");
    p = splitFileName("/usr/bin/prog");
    EXPECT_EQ(p.name, "prog");
    EXPECT_EQ(p.ext, "");
}

TEST(TextCodec, RoundTripsAndReplacesMalformedInput) {
    // The characters need one, two, three and four UTF-8 bytes; the last is a surrogate pair in
    // UTF-16.
    const std::u16string wide = u"Gr\u00fc\u00dfe \u6f22 \U0001F600";
    EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(wide)), wide);
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD") << "lone surrogate";
    EXPECT_EQ(utf8ToUtf16("a\xC3"), u"a\uFFFD") << "cut sequence";
    EXPECT_EQ(utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD") << "overlong form";
}
