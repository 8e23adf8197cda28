// The built camera library loaded the way a host loads it.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

class LoadedLibrary {
public:
    static std::string path() { return ZEDRA_BIN_DIR "/libzedracam.so"; }

    LoadedLibrary() : handle_(dlopen(path().c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (handle_) dlclose(handle_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    void* raw(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

    // The export `name` as a function of type Fn; fails the test when it is missing.
    template <class Fn>
    Fn fn(const char* name) const {
        void* p = raw(name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<Fn>(p);
    }

private:
    void* handle_;
};
