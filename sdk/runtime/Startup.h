// What runs when a process loads and unloads the library.
#pragma once
#include <string>

namespace zedra {

// Start-up and tear-down of the library (called by the shared library's
// constructor and destructor; unit tests call them directly).
void InitDll();
void FiniDll();

// Start-up with the library and executable paths given (InitDll takes them
// from the running process).
void runStartup(const std::string& libraryPath, const std::string& executablePath);

// The capture programs that switch raw2 on, matched by file name without its
// extension, case significant.
bool isRaw2Host(const std::string& executablePath);

// The banner's memory text from installed KiB: "16G" for whole GiB, else "1536M".
std::string memoryText(unsigned long long kib);
// The banner's computer text from maker, model and family; empty without a model.
std::string computerText(const std::string& maker, const std::string& product, const std::string& family);

} // namespace zedra
