#include "platform/backend/Backends.h"
#include "platform/backend/HostLink.h"
#include "platform/backend/RealBackends.h"
#include "platform/backend/Simulator.h"
#include "platform/hid/HidBus.h"
#include "platform/module/ModulePath.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace zedra::plat {

namespace {

std::atomic<SimulatorFactory> g_linked{nullptr};
// Set only once a module load has been tried, so releaseSimulator can find the module without
// causing a load.
std::atomic<Simulator*> g_module{nullptr};

Simulator* loadModule() {
    const std::string self = ownModulePath();
    // The slash is kept: /opt/a/libx.so gives /opt/a/ plus the module name. Without a slash the
    // bare name is left, which dlopen looks up on the library search path.
    const size_t slash = self.find_last_of('/');
    const std::string beside = (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + kSimulatorModule;
    // Never unloaded: its devices and threads live as long as the process.
    void* module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) module = dlopen(kSimulatorModule, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        std::fprintf(stderr, "ZEDRA_SIM: no simulated devices: %s\n", dlerror());
        return nullptr;
    }
    auto attach = reinterpret_cast<SimulatorAttach>(dlsym(module, kSimulatorAttach));
    // A null from attach means the module declined this host's link; it is handled like a missing
    // entry point.
    Simulator* sim = attach ? attach(&ownHostLink()) : nullptr;
    if (!sim) std::fprintf(stderr, "ZEDRA_SIM: no simulated devices: %s refused this process\n", beside.c_str());
    return sim;
}

} // namespace

void registerSimulator(SimulatorFactory factory) { g_linked.store(factory); }

bool simulationRequested() { return std::getenv("ZEDRA_SIM") != nullptr; }

Simulator* simulator() {
    if (!simulationRequested()) return nullptr;
    if (SimulatorFactory linked = g_linked.load()) return linked();
    // The static initialiser runs once even with concurrent callers, and a null result is kept
    // too, so a failed load is neither retried nor reported again.
    static Simulator* const module = [] {
        Simulator* s = loadModule();
        g_module.store(s);
        return s;
    }();
    return module;
}

UsbBus& defaultUsbBus() {
    if (simulationRequested()) return simulator() ? simulator()->usbBus() : noUsbBus();
    return realUsbBus();
}

DevNodeTree& defaultDevNodeTree() {
    if (simulationRequested()) return simulator() ? simulator()->devNodeTree() : noDevNodeTree();
    return realDevNodeTree();
}

uvc::UvcBus& defaultUvcBus() {
    if (simulationRequested()) return simulator() ? simulator()->uvcBus() : noUvcBus();
    return realUvcBus();
}

// The simulated guide adapter is a device of the simulated USB bus, reached
// as the system's HID library reaches one.
HidBus& defaultHidBus() { return simulationRequested() ? usbCarriedHidBus() : realHidBus(); }

void plugSimulatedDevices() {
    if (Simulator* s = simulator()) s->plugFromEnvironment();
}

void refreshSimulatedDevices() {
    if (Simulator* s = simulator()) {
        s->plugFromEnvironment();
        s->syncFromControlFile();
    }
}

void prepareSimulatedNetwork() {
    if (Simulator* s = simulator()) s->prepareNetwork();
}

std::vector<std::string> simulatedGentlProducers() {
    Simulator* s = simulator();
    return s ? s->gentlProducers() : std::vector<std::string>{};
}

void refreshSimulatedUvcDevices() {
    if (Simulator* s = simulator()) {
        s->plugUvcFromEnvironment();
        s->syncUvcFromControlFile();
    }
}

void releaseSimulator() {
    // Reads g_module rather than calling simulator(), which could load a module during unload. A
    // linked simulator is not told.
    if (Simulator* s = g_module.load()) s->hostLeaving();
}

} // namespace zedra::plat
