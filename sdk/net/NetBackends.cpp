// Process-wide back-end managers and the functions the rest of the library
// reaches them through.
#include "sdk/runtime/RuntimeSeams.h"
#include "sdk/runtime/Trace.h"
#include "sdk/net/gentl/CtiMngr.h"
#include "sdk/net/GMngr.h"
#include "sdk/net/pcie/PciMngr.h"
#include "sdk/runtime/ProcessConfig.h"
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace zedra {
namespace {

// The pointers are read and replaced under the mutex, whereas the two start markers are atomic so
// that the first caller is picked without it.
struct Backends {
    std::mutex mutex; // guards the three pointers
    std::shared_ptr<GMngr> gige;
    std::shared_ptr<PciMngr> pci;
    std::shared_ptr<CtiMngr> cti;
    std::atomic<uint64_t> gigeStart{0};
    std::atomic<int> ctiCalls{0};
};

// Never destroyed: the library's tear-down (FiniDll) shuts the managers down
// after the process's static destructors have run.
Backends& backends() {
    static Backends* b = new Backends;
    return *b;
}

uint64_t nowStamp() {
    auto t = std::chrono::steady_clock::now().time_since_epoch();
    uint64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
    // Zero in gigeStart means not started, so a clock reading of 0 is stored as 1.
    return ms ? ms : 1;
}

} // namespace

// The first caller creates the manager and returns the result of start(). Later callers get 0 if
// their callback was installed and 1 otherwise, including while the first caller has not yet
// published the manager. The start marker stays set until gigeForgetStart clears it.
int gige_init(HotplugFn fn) {
    Backends& b = backends();
    uint64_t expected = 0;
    if (b.gigeStart.compare_exchange_strong(expected, nowStamp())) {
        ZTRACE_DEBUG("%s", "gige_init");
        const ProcessConfig& c = processConfig();
        ZTRACE_DEBUG("%s: resendTrigger = %hu, timeout = %hu, retry = %hu", "ginit", c.gvcpResendTrigger, c.gvcpTimeout,
                     c.gvcpRetry.load());
        auto mngr = std::make_shared<GMngr>(std::move(fn));
        {
            // Published first: the manager thread's first hot-plug call may enumerate at once.
            std::lock_guard lock(b.mutex);
            b.gige = mngr;
        }
        // Runs after the lock is released: a hot-plug callback that enumerates needs the same
        // mutex and would otherwise wait for start() to return.
        return mngr->start();
    }
    std::lock_guard lock(b.mutex);
    if (b.gige && b.gige->installHotplug(std::move(fn))) return 0;
    return 1;
}

// The first call returns the number of producers found, and later calls return 1 without looking
// at their arguments. With no producers no manager is made, yet the call still counts as the
// first.
int cticam_init(const zwchar* const* producerPaths, HotplugFn fn) {
    Backends& b = backends();
    if (b.ctiCalls.fetch_add(1) != 0) return 1;
    ZTRACE_DEBUG("%s", "cticam_init");
    std::vector<std::string> paths = CtiMngr::producerList(producerPaths);
    const int found = int(paths.size());
    if (found == 0) return 0;
    auto mngr = std::make_shared<CtiMngr>(std::move(paths), std::move(fn));
    std::lock_guard lock(b.mutex);
    b.cti = std::move(mngr);
    return found;
}

void pcicam_create(HotplugFn fn) {
    auto mngr = std::make_shared<PciMngr>(std::move(fn));
    Backends& b = backends();
    std::lock_guard lock(b.mutex);
    b.pci = std::move(mngr);
}

void gige_enum(std::vector<DeviceRecordV2>& list) {
    Backends& b = backends();
    // The lock is held for the whole enumeration, so the manager cannot be taken out of its slot
    // meanwhile. Code reached from enumerate must not call back into functions that take this
    // mutex, as it is not recursive.
    std::lock_guard lock(b.mutex);
    if (b.gige) b.gige->enumerate(list);
}

void pcicam_enum(std::vector<DeviceRecordV2>& list) {
    Backends& b = backends();
    std::lock_guard lock(b.mutex);
    if (b.pci) b.pci->enumerate(list);
}

void cticam_enum(std::vector<DeviceRecordV2>& list) {
    // Works on its own shared pointer with the mutex already released, so a shutdown during the
    // enumeration empties the slot but does not destroy the manager under it.
    if (const std::shared_ptr<CtiMngr> m = ctiManager()) m->enumerate(list);
}

std::shared_ptr<CtiMngr> ctiManager() {
    Backends& b = backends();
    std::lock_guard lock(b.mutex);
    return b.cti;
}

// Lets the next cticam_init act as the first call again; a manager still in its slot is left
// there.
void ctiForgetStart() { backends().ctiCalls = 0; }

bool cticam_started() {
    Backends& b = backends();
    std::lock_guard lock(b.mutex);
    return b.cti != nullptr;
}

std::shared_ptr<GMngr> gigeManager() {
    Backends& b = backends();
    std::lock_guard lock(b.mutex);
    return b.gige;
}

void gigeForgetStart() { backends().gigeStart = 0; }

std::shared_ptr<PciMngr> pciManager()
{
    Backends& b = backends();
    std::lock_guard lock(b.mutex);
    return b.pci;
}

namespace {

// Empties the slot under the lock but lets go of the manager after it, when gone leaves scope. A
// destructor waiting for a thread that itself wants the mutex would otherwise deadlock. If someone
// else still holds a shared pointer, the manager lives on until that is released. The result tells
// whether the slot held one.
template <class Slot>
bool destroy(Slot& slot) {
    Slot gone;
    {
        std::lock_guard lock(backends().mutex);
        gone = std::move(slot);
    }
    return gone != nullptr;
}

} // namespace

bool gigeManagerShutdown() { return destroy(backends().gige); }
bool pciManagerShutdown() { return destroy(backends().pci); }
bool ctiManagerShutdown() { return destroy(backends().cti); }

} // namespace zedra
