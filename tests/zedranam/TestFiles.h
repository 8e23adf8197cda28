#pragma once
// Scratch files of the stand-in library's tests.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zntest {

inline std::filesystem::path scratchDir(const std::string& name)
{
    const char* base = std::getenv("ZEDRA_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp/zedranam-tests") / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace zntest
