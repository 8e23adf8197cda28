/*
 * Finds the files behind loaded code through dladdr and /proc/self/exe, and takes path strings
 * apart to name related files. The string helpers never touch the disk.
 */
#include "platform/module/ModulePath.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace zedra::plat {

std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
    // dladdr gives the name the module was loaded by; make it absolute.
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved)) return resolved;
    return info.dli_fname;
}

std::string ownModulePath() {
    // The address of a static in this module is enough for dladdr to name this module.
    static const int anchor = 0;
    return modulePathOf(&anchor);
}

std::string executablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminator, so the length comes from n.
    return std::string(buf, static_cast<size_t>(n));
}

FileNameParts splitFileName(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is the file name.
    std::string file = path.substr(path.find_last_of('/') + 1);
    size_t dot = file.find_last_of('.');
    if (dot == std::string::npos) return {file, {}};
    return {file.substr(0, dot), file.substr(dot)};
}

} // namespace zedra::plat

namespace zedra::plat {

std::string siblingWithExtension(const std::string& path, const std::string& ext) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string stem = path;
    for (;;) {
        size_t dot = stem.find_last_of('.');
        // A dot at or before the name's start belongs to a folder or a hidden file: "/a.b/lib" has
        // its dot at 2 and its name at 5, so the result is empty.
        if (dot == std::string::npos || dot <= nameStart) return {};
        std::string last = stem.substr(dot + 1);
        bool numeric = !last.empty() && last.find_first_not_of("0123456789") == std::string::npos;
        if (!numeric) return stem.substr(0, dot + 1) + ext;
        stem.resize(dot);
    }
}

} // namespace zedra::plat
