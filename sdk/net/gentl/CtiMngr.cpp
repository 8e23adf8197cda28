// Producer discovery and loading, the scan thread, enumeration and lookup.
#include "sdk/net/gentl/CtiMngr.h"
#include "platform/gentl/ProducerLibrary.h"
#include "platform/text/TextCodec.h"
#include "sdk/net/gentl/CtiModule.h"
#include "sdk/runtime/Trace.h"
#include "platform/backend/Backends.h"
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <sys/stat.h>

namespace zedra {

namespace tl = plat::gentl;

namespace {

// The producer files looked for in each folder, in this order; no other file counts.
const char* const kProbedNames[] = {
    "MvFGProducerCML.cti",  "MvFGProducerCXP.cti",   "TLActiveSilicon_FBD02.cti", "coaxlink.cti",
    "cxplink_gentl.cti",    "cameralink_gentl.cti",  "ItkCXPBoardTL.cti",
};

// A path that cannot be examined counts as no folder, so producerList passes over a stale entry of
// the variable without an error.
bool isDirectory(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0;
}

// Loads, binds and starts one producer; null when it is skipped.
std::shared_ptr<CtiModule> startProducer(const std::string& path, uint32_t index) {
    tl::ProducerLibrary lib;
    std::string error;
    if (!lib.load(path, error)) {
        ZTRACE_DEBUG("%s: load failed, %s, err = %s", "init", path.c_str(), error.c_str());
        return nullptr;
    }
    ZTRACE_DEBUG("%s: load ok, %s", "init", path.c_str());
    // Decided from the file name before anything is called, because it governs the failure paths
    // too: such a producer is kept even when binding or starting it fails.
    const bool keep = CtiModule::neverClosed(path);
    if (keep) lib.keep();
    tl::Functions fn;
    if (!lib.bind(fn, nullptr)) {
        // Nothing of an incomplete producer is ever called.
        ZTRACE_ERROR("%s: load fun failed", "init");
        return nullptr;
    }
    tl::Handle system = nullptr;
    std::vector<std::shared_ptr<CtiInterface>> ifaces;
    // Undoes a partial start in reverse order: the interfaces opened so far, the system, then the
    // library. It returns nothing, so callers pair it with nullptr through the comma operator.
    auto fail = [&](const char* call, tl::Status st) {
        ZTRACE_ERROR("%s: %s, err = %d", "init", call, st);
        if (keep) return;
        for (const auto& i : ifaces) fn.IFClose(i->handle);
        if (system) fn.TLClose(system);
        fn.GCCloseLib();
    };
    tl::Status st = fn.GCInitLib();
    if (st < 0) return fail("GCInitLib", st), nullptr;
    // The handle is reset before fail runs, so TLClose is not called on whatever a failed TLOpen
    // left there.
    if ((st = fn.TLOpen(&system)) < 0) return system = nullptr, fail("TLOpen", st), nullptr;
    if ((st = fn.TLUpdateInterfaceList(system, nullptr, tl::kInfinite)) < 0)
        return fail("TLUpdateInterfaceList", st), nullptr;
    uint32_t n = 0;
    if ((st = fn.TLGetNumInterfaces(system, &n)) < 0) return fail("TLGetNumInterfaces", st), nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        char id[1024] = {};
        size_t size = sizeof id;
        if ((st = fn.TLGetInterfaceID(system, i, id, &size)) < 0) return fail("TLGetInterfaceID", st), nullptr;
        auto iface = std::make_shared<CtiInterface>();
        // The length is bounded by the buffer, so an id that fills all 1024 bytes with no
        // terminator is still read within it.
        iface->id.assign(id, strnlen(id, sizeof id));
        char type[1024] = {};
        size = sizeof type;
        int32_t kind = 0;
        st = fn.TLGetInterfaceInfo(system, iface->id.c_str(), tl::kInterfaceInfoTlType, &kind, type, &size);
        if (st < 0) return fail("TLGetInterfaceInfo", st), nullptr;
        iface->tlType.assign(type, strnlen(type, sizeof type));
        if ((st = fn.TLOpenInterface(system, iface->id.c_str(), &iface->handle)) < 0)
            return fail("TLOpenInterface", st), nullptr;
        // Added only once it is open, so the interfaces fail closes are those with a valid handle.
        ifaces.push_back(std::move(iface));
    }
    // A producer without interfaces is dropped like a failed one, though no error is traced.
    if (ifaces.empty()) {
        if (!keep) {
            fn.TLClose(system);
            fn.GCCloseLib();
        }
        return nullptr;
    }
    ZTRACE_DEBUG("%s: ok, %s, %u", "init", path.c_str(), uint32_t(ifaces.size()));
    // A started producer stays loaded until the process ends.
    lib.keep();
    return std::make_shared<CtiModule>(index, path, fn, system, std::move(ifaces));
}

} // namespace

// A given list replaces the search altogether: if its first entry is null or empty, the result is
// empty and the environment is not consulted. Otherwise simulated producers come first, then the
// files found folder by folder. The order matters, since init loads in it and module indexes
// follow it.
std::vector<std::string> CtiMngr::producerList(const zwchar* const* paths) {
    std::vector<std::string> list;
    if (paths) {
        for (; *paths && **paths; ++paths) list.push_back(plat::utf16ToUtf8(*paths));
        return list;
    }
    // A simulated run ("gentl" in ZEDRA_SIM) adds the simulated producer.
    for (const std::string& p : plat::simulatedGentlProducers()) list.push_back(p);
    const char* env = std::getenv("GENICAM_GENTL64_PATH");
    if (!env) return list;
    // Folders are separated by ':' on this system; ';' is accepted as well.
    std::string folder;
    for (const char* p = env;; ++p) {
        // The end of the text is handled as a separator too, so the last folder is also searched.
        // "/a;/b/" gives "/a", which gets a slash added, and "/b/", which does not; empty pieces
        // are skipped.
        if (*p == ':' || *p == ';' || *p == '\0') {
            if (!folder.empty() && isDirectory(folder))
                for (const char* name : kProbedNames) {
                    const std::string file = folder + (folder.back() == '/' ? "" : "/") + name;
                    if (exists(file)) list.push_back(file);
                }
            folder.clear();
            if (*p == '\0') break;
        } else {
            folder.push_back(*p);
        }
    }
    return list;
}

CtiMngr::CtiMngr(std::vector<std::string> producerPaths, HotplugFn fn)
    : paths_(std::move(producerPaths)), hotplug_(std::move(fn)) {
    thread_ = std::thread([this] { run(); });
}

CtiMngr::~CtiMngr() {
    // The event ends the wait in run, so the join lasts no longer than the load or scan in
    // progress. The hot-plug function runs on that thread and so must not destroy the manager,
    // which would make the thread join itself.
    stop_.set();
    if (thread_.joinable()) thread_.join();
    std::vector<std::shared_ptr<CtiModule>> gone;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock and released after it, because a module's destructor calls
        // into the producer.
        gone.swap(modules_);
    }
    for (auto& m : gone) m.reset(); // in load order
}

void CtiMngr::init() {
    for (const std::string& path : paths_) {
        uint32_t index;
        {
            std::lock_guard lock(mutex_);
            // The index is the place the module will take in modules_, which find relies on. A
            // skipped producer uses none: if the second of three fails, the third gets index 1.
            // Only this thread appends, so the size cannot change while startProducer runs
            // unlocked.
            index = uint32_t(modules_.size());
        }
        std::shared_ptr<CtiModule> m = startProducer(path, index);
        if (!m) continue;
        std::lock_guard lock(mutex_);
        modules_.push_back(std::move(m));
    }
}

void CtiMngr::run() {
    init();
    bool any;
    {
        std::lock_guard lock(mutex_);
        loaded_ = true;
        any = !modules_.empty();
    }
    loadedCv_.notify_all();
    // With nothing loaded the thread ends here, and no scan ever takes place.
    if (!any) return;
    // The wait comes before the scan, so the first scan starts one interval after loading, not at
    // once.
    while (!stop_.wait(kScanIntervalMs)) {
        bool changed = false;
        // The |= calls loopiface on every module even after one reported a change, and the
        // function below is called once per round with mutex_ free.
        for (const auto& m : modules()) changed |= m->loopiface();
        if (changed && hotplug_) hotplug_();
    }
}

bool CtiMngr::waitLoaded(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    return loadedCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return loaded_; });
}

// Returns a copy, so callers can work through the modules without the lock, and the shared
// pointers keep them alive meanwhile.
std::vector<std::shared_ptr<CtiModule>> CtiMngr::modules() {
    std::lock_guard lock(mutex_);
    return modules_;
}

void CtiMngr::enumerate(std::vector<DeviceRecordV2>& list) {
    for (const auto& m : modules()) m->enumerate(list);
}

std::shared_ptr<CtiCam> CtiMngr::find(const std::string& id) {
    // "^<index>^...": the index is at most 7 characters.
    if (id.size() < 2) return nullptr;
    const size_t second = id.find('^', 1);
    // Seven digits give at most 9999999, which cannot overflow the index. For "^12^cam" the second
    // mark is at 3 and the index is 12; "^^cam" is refused for having no digits.
    if (second == std::string::npos || second == 1 || second > 8) return nullptr;
    uint32_t index = 0;
    for (size_t i = 1; i < second; ++i) {
        if (id[i] < '0' || id[i] > '9') return nullptr;
        index = index * 10 + uint32_t(id[i] - '0');
    }
    const std::vector<std::shared_ptr<CtiModule>> list = modules();
    // The module looks up the whole id, so "^007^cam" reaches module 7 but finds nothing there, as
    // ids are made without leading zeros.
    return index < list.size() ? list[index]->find(id) : nullptr;
}

} // namespace zedra
