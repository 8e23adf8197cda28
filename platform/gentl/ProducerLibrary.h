// Loading a GenTL producer file and binding its entry points. A producer is
// loaded only from the path given (never searched for along the system's
// library paths), and its table is filled only when all 29 entries exist.
#pragma once
#include "platform/gentl/GenTl.h"
#include <string>

namespace zedra::plat::gentl {

class ProducerLibrary {
public:
    ProducerLibrary() = default;
    ~ProducerLibrary(); // unloads unless kept
    ProducerLibrary(const ProducerLibrary&) = delete;
    ProducerLibrary& operator=(const ProducerLibrary&) = delete;

    // Loads the file at path (a name without '/' is taken from the current
    // folder); false with the loader's message in error.
    bool load(const std::string& path, std::string& error);
    // Binds every entry in table order; false, with the first missing name
    // in missing, leaves out untouched.
    bool bind(Functions& out, const char** missing) const;
    // The library stays loaded until the process ends.
    void keep() { kept_ = true; }
    void unload();
    bool loaded() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
    bool kept_ = false;
};

} // namespace zedra::plat::gentl
