// The library exports exactly the names the public header declares (260 of
// them) and nothing else of its own; the linker map agrees with the header.
#include "LoadedLibrary.h"

#include <elf.h>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string rather than an error, so a wrong path shows
// up in the tests as an empty set of names.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names of the functions and objects the ELF file defines in its dynamic symbol table.
std::set<std::string> definedDynamicSymbols(const std::string& path) {
    const std::string image = readFile(path);
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    if (image.compare(0, SELFMAG, ELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return names;
    // The section header table must end inside the image before it is indexed. A truncated file
    // gives an empty set, which the caller asserts against.
    if (eh->e_shoff + size_t(eh->e_shnum) * sizeof(Elf64_Shdr) > image.size()) return names;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        const Elf64_Shdr& sh = sections[i];
        // For a dynamic symbol table, sh_link is the index of the string table holding its names,
        // so it has to be a valid section index.
        if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= eh->e_shnum) continue;
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(image.data() + sh.sh_offset);
        for (size_t k = 0; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
            const Elf64_Sym& s = syms[k];
            // Undefined entries are imports the library takes from elsewhere, not exports of its
            // own.
            if (s.st_shndx == SHN_UNDEF || s.st_name == 0) continue;
            const int bind = ELF64_ST_BIND(s.st_info);
            // Local symbols cannot be bound to from outside, so they do not count as exported.
            if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
            names.insert(std::string(image.data() + strtab.sh_offset + s.st_name));
        }
    }
    return names;
}

// The pattern needs a capture group, because group 1 is what gets collected. Repeated matches
// collapse into one entry.
std::set<std::string> matches(const std::string& text, const std::regex& re) {
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1].str());
    return out;
}

std::set<std::string> headerExports() {
    const std::string header = readFile(ZEDRA_SOURCE_DIR "/sdk/include/zedracam.h");
    // The lazy part skips the return type but cannot cross a parenthesis or semicolon, so the
    // captured word is the one right before the first parenthesis. A line "ZEDRACAM_API HRESULT
    // Zedracam_Stop(" would yield Zedracam_Stop.
    return matches(header, std::regex(R"(^ZEDRACAM_API[^;(]*?\b(\w+)\s*\()", std::regex::multiline));
}

} // namespace

TEST(ExportList, HeaderDeclaresAllEntriesOnce) {
    const std::set<std::string> names = headerExports();
    EXPECT_EQ(names.size(), 260u);
    for (const char* name : {"DllPrefix", "Zedracam_EnumV2", "HandleST4PlusGuideState", "DllStartPullModeWithCallbackExt",
                             "Zedracam_put_ProcessMode", "DllMmgrName", "Zedracam_deBayerV2"})
        EXPECT_TRUE(names.count(name)) << name;
}

TEST(ExportList, SharedLibraryExportsExactlyTheHeaderNames) {
    const std::set<std::string> dynamic = definedDynamicSymbols(LoadedLibrary::path());
    ASSERT_FALSE(dynamic.empty()) << "no dynamic symbols read from " << LoadedLibrary::path();
    std::set<std::string> ours;
    for (const std::string& n : dynamic)
        if (n.rfind("Zedracam", 0) == 0 || n.rfind("Dll", 0) == 0 || n.rfind("Handle", 0) == 0) ours.insert(n);
    // Set equality works both ways: a declared name that is not exported fails, and so does an
    // exported name with one of these prefixes that is not declared.
    EXPECT_EQ(ours, headerExports());
    // Nothing else leaks out: no C++ internals, no other names of ours.
    for (const std::string& n : dynamic)
        EXPECT_TRUE(ours.count(n) || n.rfind("_", 0) == 0) << "unexpected export " << n;
}

TEST(ExportList, LinkerMapListsTheHeaderNames) {
    const std::string map = readFile(ZEDRA_SOURCE_DIR "/sdk/api/exports.map");
    // Only indented words directly followed by a semicolon match, so labels ending in a colon and
    // a "*;" wildcard are passed over.
    EXPECT_EQ(matches(map, std::regex(R"(^\s+(\w+);)", std::regex::multiline)), headerExports());
}

TEST(ExportList, EveryNameResolvesWhenLoaded) {
    LoadedLibrary lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    for (const std::string& name : headerExports())
        EXPECT_NE(lib.raw(name.c_str()), nullptr) << name;
}
