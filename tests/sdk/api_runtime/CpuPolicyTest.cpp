/*
 * Checks the CPU policy through camera starts and stops, made as cpu_powrprof(1, ...) and
 * cpu_powrprof(0, ...). Under policy 1 the first start changes the power scheme and the last stop
 * puts the old values back; under policy 2 a monitor runs while the count of cameras is above
 * zero. A test that needs a power scheme installs the in-memory fake before cpuPolicySetup(),
 * because without one the setup turns policy 1 into 2.
 */
#include "sdk/runtime/CpuPolicy.h"
#include "platform/power/PowerScheme.h"
#include "RuntimeFixture.h"

#include <map>

using namespace zedra;

namespace {

// A power scheme in memory that records what the policy writes.
struct FakeScheme : plat::PowerScheme {
    plat::Guid scheme = plat::guidFromString("{11111111-2222-3333-4444-555555555555}");
    std::map<std::pair<bool, int>, uint32_t> values; // (ac, setting index) -> value
    // These count calls, not changes: writing a value that is already there would still add one,
    // so a setting that should be skipped shows up here.
    int writes = 0, activations = 0;

    // The position in the list is the setting index in the map key, so {true, 1} is the second
    // GUID on AC. A GUID outside the list gives -1.
    static int index(const plat::Guid& setting) {
        const char* ids[] = {"{6C2993B0-8F48-481F-BCC6-00DD2742AA06}", "{4B92D758-5A24-4851-A470-815D78AEE119}",
                             "{7B224883-B3CC-4D79-819F-8374152CBE7C}"};
        for (int i = 0; i < 3; ++i)
            if (plat::guidFromString(ids[i]) == setting) return i;
        return -1;
    }
    std::optional<plat::Guid> activeScheme() override { return scheme; }
    // A setting without an entry reads as nullopt, so a test can make one unreadable by leaving it
    // out of the map.
    std::optional<uint32_t> read(bool ac, const plat::Guid& setting) {
        auto it = values.find({ac, index(setting)});
        return it == values.end() ? std::nullopt : std::optional<uint32_t>(it->second);
    }
    // The first two GUIDs are ignored here and in the writes; values are told apart by AC or DC
    // and the setting alone.
    std::optional<uint32_t> readAc(const plat::Guid&, const plat::Guid&, const plat::Guid& s) override { return read(true, s); }
    std::optional<uint32_t> readDc(const plat::Guid&, const plat::Guid&, const plat::Guid& s) override { return read(false, s); }
    bool writeAc(const plat::Guid&, const plat::Guid&, const plat::Guid& s, uint32_t v) override {
        ++writes;
        values[{true, index(s)}] = v;
        return true;
    }
    bool writeDc(const plat::Guid&, const plat::Guid&, const plat::Guid& s, uint32_t v) override {
        ++writes;
        values[{false, index(s)}] = v;
        return true;
    }
    bool setActive(const plat::Guid&) override {
        ++activations;
        return true;
    }
};

class CpuPolicyTest : public RuntimeFixture {
protected:
    FakeScheme fake;
    // The fake is a member and dies with the test, so the pointer to it is withdrawn first. This
    // also gives the next test a start without a power scheme.
    void TearDown() override {
        plat::setPowerScheme(nullptr);
        RuntimeFixture::TearDown();
    }
};

} // namespace

TEST_F(CpuPolicyTest, PowerSchemeChangedByTheFirstCameraRestoredByTheLast) {
    // Three of these are off target: AC 0 (1, wants 0), AC 1 (50, wants 100) and DC 0 (2, wants
    // 0). AC 2 and DC 1 are at 100 already, and DC 2 has no entry, which makes three writes.
    fake.values = {{{true, 0}, 1}, {{true, 1}, 50}, {{true, 2}, 100}, {{false, 0}, 2}, {{false, 1}, 100}};
    const auto original = fake.values;
    plat::setPowerScheme(&fake);
    cpuPolicySetup();
    ASSERT_EQ(processConfig().cpuPolicy, 1u);

    cpu_powrprof(1, 0, 0);
    EXPECT_EQ(fake.writes, 3) << "only settings not already at their target";
    EXPECT_EQ(fake.activations, 1);
    EXPECT_EQ((fake.values[{true, 0}]), 0u);
    EXPECT_EQ((fake.values[{true, 1}]), 100u);
    EXPECT_EQ((fake.values[{false, 0}]), 0u);

    cpu_powrprof(1, 0, 0);
    cpu_powrprof(0, 0, 0);
    EXPECT_EQ(fake.writes, 3) << "a second camera changes nothing, nor does its stop";
    EXPECT_EQ(cpuPolicyRunningCameras(), 1);

    cpu_powrprof(0, 0, 0);
    // The restore writes back just the three changed settings, 3 + 3 = 6, and activates the scheme
    // a second time.
    EXPECT_EQ(fake.writes, 6);
    EXPECT_EQ(fake.activations, 2);
    // Comparing the whole map also shows that no entry was added for DC 2, which could not be read
    // at the start.
    EXPECT_EQ(fake.values, original);
}

TEST_F(CpuPolicyTest, SchemeAlreadyAtItsTargetsIsLeftAlone) {
    // DC 1 and DC 2 are left out: an unreadable setting must not cause a write or an activation
    // either.
    fake.values = {{{true, 0}, 0}, {{true, 1}, 100}, {{true, 2}, 100}, {{false, 0}, 0}};
    plat::setPowerScheme(&fake);
    cpuPolicySetup();
    cpu_powrprof(1, 0, 0);
    cpu_powrprof(0, 0, 0);
    EXPECT_EQ(fake.writes, 0);
    EXPECT_EQ(fake.activations, 0);
}

TEST_F(CpuPolicyTest, CamerasOutsideThePolicyAreNotCounted) {
    plat::setPowerScheme(&fake);
    cpuPolicySetup();
    // The policy is set after cpuPolicySetup(), so one setup serves both rounds. Four processors
    // keep the processor count from being the reason that the monitor stays off.
    for (uint32_t policy : {1u, 2u}) {
        processConfig().cpuPolicy = policy;
        processConfig().numberOfProcessors = 4;
        cpu_powrprof(1, 0x2000000, 0); // frame memory in the camera
        cpu_powrprof(1, 0, -1);        // negative CPU latency
        EXPECT_EQ(cpuPolicyRunningCameras(), 0) << "policy " << policy;
        EXPECT_FALSE(cpuPolicyMonitorRunning());
    }
}

// No fake is installed here, so the setup finds no power functions. The error level must be on
// beforehand for the message to be caught.
TEST_F(CpuPolicyTest, WithoutPowerFunctionsPolicyOneBecomesTheMonitor) {
    g_traceFlags = kTraceError;
    cpuPolicySetup();
    EXPECT_EQ(processConfig().cpuPolicy, 2u);
    EXPECT_TRUE(caught("InitDll: failed to init powrprof, force cpu policy to usage"));
}

TEST_F(CpuPolicyTest, MonitorRunsWhileAnyCameraStreams) {
    processConfig().cpuPolicy = 2;
    processConfig().numberOfProcessors = 4;
    g_traceFlags = kTraceDebug | kTraceDetail;
    cpuPolicySetup();
    // Two starts need two stops: the monitor must outlive the first stop, when the count goes from
    // 2 to 1, and end with the second.
    cpu_powrprof(1, 0, 0);
    cpu_powrprof(1, 0, 0);
    EXPECT_TRUE(cpuPolicyMonitorRunning());
    cpu_powrprof(0, 0, 0);
    EXPECT_TRUE(cpuPolicyMonitorRunning());
    cpu_powrprof(0, 0, 0);
    EXPECT_FALSE(cpuPolicyMonitorRunning());
    EXPECT_TRUE(caught("thread_cpu_usage: <--"));
    EXPECT_TRUE(caught("thread_cpu_usage: -->"));
    EXPECT_TRUE(caught("cleanup_cpu_usage"));

    // Unload stops a monitor that cameras left running.
    cpu_powrprof(1, 0, 0);
    cpuPolicyShutdown();
    EXPECT_FALSE(cpuPolicyMonitorRunning());
    EXPECT_EQ(cpuPolicyRunningCameras(), 0);
}

TEST_F(CpuPolicyTest, MonitorNeedsTwoProcessorsAndAModelThatWantsIt) {
    processConfig().cpuPolicy = 2;
    cpuPolicySetup();
    // One processor rules the monitor out whatever the model. With eight, the flag in the second
    // argument is what rules it out, so each call tests one condition.
    processConfig().numberOfProcessors = 1;
    cpu_powrprof(1, 0, 0);
    processConfig().numberOfProcessors = 8;
    cpu_powrprof(1, 0x1000000, 0);
    EXPECT_EQ(cpuPolicyRunningCameras(), 0);
    EXPECT_FALSE(cpuPolicyMonitorRunning());
}

TEST_F(CpuPolicyTest, UnloadRestoresThePowerSchemeOfCamerasStillRunning) {
    fake.values = {{{true, 0}, 1}, {{true, 1}, 50}, {{false, 2}, 20}};
    const auto original = fake.values;
    plat::setPowerScheme(&fake);
    cpuPolicySetup();
    cpu_powrprof(1, 0, 0);
    // Guards the checks below: had the start changed nothing, the restore at unload would pass
    // without doing anything.
    ASSERT_NE(fake.values, original);

    cpuPolicyShutdown();
    EXPECT_EQ(fake.values, original);
    EXPECT_EQ(cpuPolicyRunningCameras(), 0);
    cpu_powrprof(0, 0, 0); // the camera's own stop after unload changes nothing
    EXPECT_EQ(fake.values, original);
}

// A stop without its start (or after unload reset the count) must not leave
// the count below zero: the next start would then not count as the first.
TEST_F(CpuPolicyTest, UnmatchedStopsNeverTakeTheCountBelowZero) {
    fake.values = {{{true, 0}, 1}};
    plat::setPowerScheme(&fake);
    cpuPolicySetup();
    processConfig().numberOfProcessors = 4;
    for (uint32_t policy : {1u, 2u}) {
        SCOPED_TRACE(policy);
        processConfig().cpuPolicy = policy;
        cpu_powrprof(0, 0, 0);
        EXPECT_EQ(cpuPolicyRunningCameras(), 0);
        cpu_powrprof(1, 0, 0);
        // The shutdown has already set the count to 0, so the stop that follows has no start to
        // match.
        cpuPolicyShutdown();
        cpu_powrprof(0, 0, 0);
        EXPECT_EQ(cpuPolicyRunningCameras(), 0);

        // Puts AC 0 back off its target, so the 0 expected after the next start has to come from
        // that start.
        fake.values = {{{true, 0}, 1}};
        cpu_powrprof(1, 0, 0);
        EXPECT_EQ(cpuPolicyRunningCameras(), 1);
        if (policy == 1) EXPECT_EQ((fake.values[{true, 0}]), 0u) << "the next start applies the settings again";
        else EXPECT_TRUE(cpuPolicyMonitorRunning());
        cpu_powrprof(0, 0, 0);
        EXPECT_EQ(cpuPolicyRunningCameras(), 0);
        EXPECT_FALSE(cpuPolicyMonitorRunning());
    }
}
