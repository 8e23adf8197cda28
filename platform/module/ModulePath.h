// Paths of the running code: the library's own file and the executable.
#pragma once
#include <string>

namespace zedra::plat {

// Absolute path of the shared object (or executable) that holds `address`;
// empty when it cannot be found.
std::string modulePathOf(const void* address);
// Path of this library's own file (the module that holds this function).
std::string ownModulePath();
// Path of the process's executable (/proc/self/exe); empty when unreadable.
std::string executablePath();

// Splits a path's last component into name and extension (with its dot):
// "/a/libzedracam.so" -> {"libzedracam", ".so"}.
struct FileNameParts {
    std::string name;
    std::string ext;
};
FileNameParts splitFileName(const std::string& path);

} // namespace zedra::plat

namespace zedra::plat {

// The file beside a library named like it with another extension: everything
// after the last "." of the file name is replaced by `ext`, after trailing
// version numbers are dropped ("libzedracam.so.59.1" -> "libzedracam.<ext>").
// Empty when the file name has no extension to replace.
std::string siblingWithExtension(const std::string& path, const std::string& ext);

} // namespace zedra::plat
