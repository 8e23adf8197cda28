// Producer files through dlopen: loaded at once (RTLD_NOW, so a producer with
// unresolved symbols fails here, not in the middle of a call) and local.
#include "platform/gentl/ProducerLibrary.h"
#include <dlfcn.h>

namespace zedra::plat::gentl {

const char* const kFunctionNames[kFunctionCount] = {
#define ZEDRA_GENTL_NAME(name) #name,
    ZEDRA_GENTL_FUNCTIONS(ZEDRA_GENTL_NAME)
#undef ZEDRA_GENTL_NAME
};

ProducerLibrary::~ProducerLibrary() {
    if (!kept_) unload();
}

bool ProducerLibrary::load(const std::string& path, std::string& error) {
    unload();
    if (path.empty()) {
        error = "empty path";
        return false;
    }
    // dlopen searches the library paths for a bare name; a producer is only
    // ever the file the configuration names.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error = e ? e : "dlopen failed";
        return false;
    }
    return true;
}

bool ProducerLibrary::bind(Functions& out, const char** missing) const {
    if (!handle_) {
        if (missing) *missing = kFunctionNames[0];
        return false;
    }
    Functions f;
    size_t i = 0;
    void* sym = nullptr;
#define ZEDRA_GENTL_BIND(name)                                  \
    sym = dlsym(handle_, #name);                                \
    if (!sym) {                                                 \
        if (missing) *missing = kFunctionNames[i];              \
        return false;                                           \
    }                                                           \
    f.name = reinterpret_cast<name##Fn>(sym);                   \
    ++i;
    ZEDRA_GENTL_FUNCTIONS(ZEDRA_GENTL_BIND)
#undef ZEDRA_GENTL_BIND
    out = f;
    return true;
}

void ProducerLibrary::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

} // namespace zedra::plat::gentl
