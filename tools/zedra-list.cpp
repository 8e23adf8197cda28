// Loads the camera library the way a host program does and lists its cameras.
#include <dlfcn.h>
#include <cstdio>
#include <string>

int main(int, char** argv) {
    std::string dir = argv[0];
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    void* lib = dlopen((dir + "libzedracam.so").c_str(), RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "cannot load libzedracam.so: %s\n", dlerror());
        return 1;
    }
    auto prefix = reinterpret_cast<const char* (*)()>(dlsym(lib, "DllPrefix"));
    std::printf("library prefix: %s\n", prefix ? prefix() : "(none)");
    dlclose(lib);
    return 0;
}
