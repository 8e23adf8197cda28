// Shared fixture of the GenTL tests: each test copies the simulated producer
// into a folder of its own (its own instance, its own description files),
// describes the producer's world through the producer's controls, and starts
// a GenTL manager on it under a manual clock. Scans are run by the test
// (scan()), so nothing waits for the manager's 3 s interval.
#pragma once
#include "platform/time/Clock.h"
#include "sdk/net/NetServices.h"
#include "sdk/net/gentl/CtiMngr.h"
#include "sdk/net/gentl/CtiModule.h"
#include "sdk/runtime/RuntimeSeams.h"
#include "sdk/runtime/Trace.h"
#include "sim/gentl/SimGentlControl.h"
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace zedra::test {

// The controls of one copy of the simulated producer.
class SimProducer {
public:
    // Opens the same file that the manager loads later. The loader keeps one instance for each
    // file, so these controls act on the producer the manager uses, while a copy under another
    // path has its own state. RTLD_LOCAL keeps the equal symbol names of several copies apart.
    explicit SimProducer(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) return;
        configure_ = reinterpret_cast<decltype(configure_)>(dlsym(handle_, "zsim_gentl_configure"));
        plug_ = reinterpret_cast<decltype(plug_)>(dlsym(handle_, "zsim_gentl_plug"));
        unplug_ = reinterpret_cast<decltype(unplug_)>(dlsym(handle_, "zsim_gentl_unplug"));
        log_ = reinterpret_cast<decltype(log_)>(dlsym(handle_, "zsim_gentl_log"));
        clear_ = reinterpret_cast<decltype(clear_)>(dlsym(handle_, "zsim_gentl_clear_log"));
        read_ = reinterpret_cast<decltype(read_)>(dlsym(handle_, "zsim_gentl_read"));
        frames_ = reinterpret_cast<decltype(frames_)>(dlsym(handle_, "zsim_gentl_frames"));
        grabber_ = reinterpret_cast<decltype(grabber_)>(dlsym(handle_, "zsim_gentl_read_grabber"));
    }
    ~SimProducer() {
        // Gives up only this object's reference; the library stays loaded while another handle on
        // it is open.
        if (handle_) dlclose(handle_);
    }
    // To be checked before any other call: when dlopen failed, all the function pointers are still
    // null.
    bool ok() const { return handle_ && configure_ && log_; }
    int configure(const std::string& world) { return configure_(world.c_str()); }
    int plug(const std::string& line) { return plug_(line.c_str()); }
    int unplug(const std::string& id) { return unplug_(id.c_str()); }
    std::string log() {
        // The first call passes no buffer and only asks for the length; the extra byte is room for
        // the terminator. A log of "TLClose\n" has 8 characters, is read into 9 bytes and is
        // trimmed to 8 by the next line.
        std::string s(log_(nullptr, 0) + 1, '\0');
        s.resize(log_(s.data(), s.size()));
        return s;
    }
    void clearLog() { clear_(); }
    uint32_t reg(const std::string& id, uint64_t address) {
        uint32_t v = 0;
        // A failed read marks the test as failed but does not end it, so the caller still gets a
        // value.
        EXPECT_EQ(read_(id.c_str(), address, &v, 4), 0) << id << " 0x" << std::hex << address;
        return v;
    }
    uint32_t grabberReg(const std::string& id, uint64_t address) {
        uint32_t v = 0;
        EXPECT_EQ(grabber_(id.c_str(), address, &v, 4), 0) << id << " grabber 0x" << std::hex << address;
        return v;
    }
    std::string text(const std::string& id, uint64_t address) {
        // Zeroed and one byte longer than the read, so the text is terminated even when the device
        // fills the whole length.
        char b[sim::gentl::kStringLength + 1] = {};
        read_(id.c_str(), address, b, sim::gentl::kStringLength);
        return b;
    }
    uint32_t frames(const std::string& id) { return frames_(id.c_str()); }

private:
    void* handle_;
    // These signatures must match the simulator's exports exactly: dlsym returns untyped pointers
    // and the casts above check nothing.
    int (*configure_)(const char*) = nullptr;
    int (*plug_)(const char*) = nullptr;
    int (*unplug_)(const char*) = nullptr;
    size_t (*log_)(char*, size_t) = nullptr;
    void (*clear_)() = nullptr;
    int (*read_)(const char*, uint64_t, void*, size_t) = nullptr;
    uint32_t (*frames_)(const char*) = nullptr;
    int (*grabber_)(const char*, uint64_t, void*, size_t) = nullptr;
};

class GentlTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("ZEDRA_GENTL_TRACE")) g_traceFlags = 0x8300;
        // Made before any manager, so that the manager thread sleeps on this clock from its first
        // wait.
        clock_ = std::make_unique<plat::ManualClock>(100000);
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("zedra-gentl-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_ / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    }

    void TearDown() override {
        // The order matters: the manager goes while the producer's controls and the clock its
        // thread sleeps on still exist, and the folder with the loaded copy goes last.
        // ctiForgetStart() lets the next test start anew, since a second start otherwise only
        // answers 1.
        mngr_.reset();
        ctiManagerShutdown();
        ctiForgetStart();
        producer_.reset();
        clock_.reset();
        g_traceFlags = 0;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A copy of a built producer in this test's folder (sub/name).
    std::string copyProducer(const std::string& built = "zedra-sim.cti", const std::string& name = "MvFGProducerCXP.cti",
                             const std::string& sub = "cti") {
        std::filesystem::create_directories(dir_ / sub);
        const std::filesystem::path to = dir_ / sub / name;
        // A real copy and not a link, because the loader recognises a file it has already loaded
        // and would hand out the same instance again.
        std::filesystem::copy_file(std::filesystem::path(ZEDRA_BIN_DIR) / "gentl" / built, to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to.string();
    }

    // Copies the producer, describes its world and starts the back end on it.
    void start(const std::string& world, const std::string& name = "MvFGProducerCXP.cti") {
        path_ = copyProducer("zedra-sim.cti", name);
        // The controls are opened first so that the world is in place before the manager loads the
        // producer and asks for its interfaces.
        producer_ = std::make_unique<SimProducer>(path_);
        ASSERT_TRUE(producer_->ok());
        ASSERT_GE(producer_->configure(world), 0) << world;
        // Widens char by char, which is right for ASCII paths.
        const std::u16string wide(path_.begin(), path_.end());
        const zwchar* list[] = {wide.c_str(), nullptr};
        ctiForgetStart();
        // The result is the number of producer paths taken from the list, here one. The callback
        // runs on the library's side and so goes through onHotplug(), which locks.
        ASSERT_EQ(cticam_init(list, [this] { onHotplug(); }), 1);
        mngr_ = ctiManager();
        ASSERT_TRUE(mngr_);
        ASSERT_TRUE(mngr_->waitLoaded(20000));
    }

    // One scan of every producer, as the manager thread runs it every 3 s.
    bool scan() {
        bool changed = false;
        // The |= calls loopiface() on each module even after one has reported a change; a
        // short-circuiting || would leave the later producers unscanned.
        for (const auto& m : mngr_->modules()) changed |= m->loopiface();
        return changed;
    }

    std::vector<DeviceRecordV2> cameras() {
        std::vector<DeviceRecordV2> list;
        // Answers from the last scan and does not scan itself, so a plug or unplug shows only
        // after scan().
        cticam_enum(list);
        return list;
    }

    static std::string idOf(const DeviceRecordV2& r) {
        std::string s;
        for (const zwchar* p = r.id; *p; ++p) s.push_back(char(*p));
        return s;
    }
    static std::u16string wideId(const DeviceRecordV2& r) { return std::u16string(r.id); }

    void onHotplug() {
        std::lock_guard lock(m_);
        ++hotplugs_;
        cv_.notify_all();
    }
    int hotplugs() {
        std::lock_guard lock(m_);
        return hotplugs_;
    }
    // Waits until pred holds, at most 20 s of real time (a bound, never a pace).
    template <class P> bool waitUntil(P pred, int ms = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock lock(m_);
        // pred runs with m_ held, so it must read hotplugs_ directly; calling hotplugs() would
        // lock the same non-recursive mutex twice.
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            // Releases m_ while waiting, so onHotplug() can get in. The short timeout also catches
            // conditions that change without a notify.
            cv_.wait_for(lock, std::chrono::milliseconds(2));
        }
        return true;
    }

    std::unique_ptr<plat::ManualClock> clock_;
    std::filesystem::path dir_;
    std::string path_;
    std::unique_ptr<SimProducer> producer_;
    std::shared_ptr<CtiMngr> mngr_;
    std::mutex m_;
    std::condition_variable cv_;
    // Guarded by m_, as the manager thread writes it while the test reads it.
    int hotplugs_ = 0;
};

} // namespace zedra::test
