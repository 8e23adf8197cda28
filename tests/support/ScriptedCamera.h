// A camera object on a scripted device: the real camera object and processing
// settings joined with a device part whose answers a test sets and whose calls
// it records. For the operations no simulated USB camera offers (device
// capabilities, multi-region merge, named binning tables, sequencer, motors,
// timed trigger, the model's window hook). Model rows come from the table, so
// a test registers a row of its own for flags no registered model has.
#pragma once
#include "sdk/core/BaseImpl.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/RoiN.h"
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zedra {

// A ScriptedCamera is one object made of the real BaseImpl and PlBase and a ScriptedDevice, bound
// to each other in its constructor. Operations on the camera object end in the device's overrides,
// which mostly add a line of text to calls and return the scripted result. A test sets the answers
// first, in the script or on the fields, then drives the camera and checks calls, windows and
// lastRecord. registerTestRow supplies model rows and makeTable the device tables. The records
// have no lock, so a test reads them when no other thread is using the device.
void registerModelRow(const ModelEntry& filled); // the model table's own registration

namespace test {

// A copy of a registered row under a product id of its own, with changes.
template <class F> const ModelInfoV2* registerTestRow(uint16_t basePid, uint16_t pid, F&& change)
{
    // A product id that is already registered is returned as it stands and change is not run, so
    // each id must go with one set of changes within the process.
    if (const ModelEntry* have = findModelByPid(0x0547, pid)) return &have->info;
    // The base row must exist, as the lookup is dereferenced at once. The copy leaves the
    // registered row untouched.
    ModelEntry e = *findModelByPid(0x0547, basePid);
    e.pid[0] = pid;
    // The copy must not carry the base row's further ids, or two rows would claim the same ones.
    e.pid[1] = e.pid[2] = 0;
    // Runs after the ids are set and so could overwrite them; it must leave pid[0] alone, because
    // the lookup at the end uses pid.
    change(e);
    registerModelRow(e);
    // Looked up again because e is a local copy; the pointer handed out is to the table's own row.
    return &findModelByPid(0x0547, pid)->info;
}

// Texts one after another, each ended by a zero, as the device tables come.
inline CamTable makeTable(const std::vector<std::string>& names)
{
    // For "1x1" and "2x2" the first text takes bytes 0 to 3 with its zero, the second bytes 4 to
    // 7, and count is 2. The caller keeps the total within t.data.
    CamTable t;
    size_t pos = 0;
    for (const std::string& n : names) {
        std::memcpy(t.data + pos, n.c_str(), n.size() + 1);
        pos += n.size() + 1;
    }
    t.count = uint16_t(names.size());
    return t;
}

// Overrides that go through record log themselves and return result. Others give a fixed answer: 0
// for steps that simply succeed, or kHrNotImpl for operations this device does not offer.
class ScriptedDevice : public Cam {
public:
    // What the device answers.
    uint32_t caps = 0;
    // values is handed out by get_ResTable and methods by get_BinTable.
    CamTable values, methods;
    CamByteList excluded;          // formats the device cannot send at the resolution
    // One value serves all of them, so a test that wants a single call to fail sets it just before
    // that call and puts it back afterwards.
    int32_t result = 0;            // of the scripted operations below
    int32_t sequencerMode = 0;
    // When false, writeSensorWindow answers kHrNotImpl, and the window counts as not set in the
    // sensor.
    bool windowHook = true;        // the model writes windows to its sensor
    // When false, the regions go through MergeRoiN instead.
    bool gridMerge = false;        // put_RoiN takes a grid (a frame grabber's merge)

    // What the host did.
    std::vector<std::string> calls;
    // Holds only windows written while windowHook was true.
    std::vector<CamRect> windows; // through the window hook
    // The nine words of the latest put_TimedTriggerHigh; an earlier record is overwritten.
    uint16_t lastRecord[9] = {};

    bool IsOpened() const override { return true; }
    int32_t OpenCam(FrontFn, FrameDoneFn) override { return 0; }
    uint32_t GetCaps() const override { return caps; }
    int32_t DeviceReset() override { return 0; }
    int32_t IspEn(bool on) override { return record("IspEn " + std::to_string(int(on))); }
    uint32_t ReadDefect(std::vector<uint8_t>&) override { return 0; }
    // Grows the rectangle to even edges, never shrinking it: left and top round down, right and
    // bottom up. (3, 5, 10, 13) becomes (2, 4, 10, 14). The call is not recorded.
    int32_t AlignIspRect(CamRect& r) override
    {
        r.left &= ~1;
        r.top &= ~1;
        r.right += r.right & 1;
        r.bottom += r.bottom & 1;
        return 0;
    }
    int32_t put_LEDState(uint16_t, uint16_t, uint16_t) override { return kHrNotImpl; }
    int32_t ReadEEPROM(uint32_t, uint8_t*, uint32_t) override { return kHrNotImpl; }
    int32_t WriteEEPROM(uint32_t, const uint8_t*, uint32_t) override { return kHrNotImpl; }
    int32_t get_EEPROMSize() override { return 0; }
    int32_t IspSetWB(const int32_t* g) override { return record("IspSetWB " + list(g, 3)); }
    int32_t IspSetBB(const uint16_t* o) override { return record("IspSetBB " + list(o, 3)); }
    int32_t IspSetMatrix(const double* m) override
    {
        int32_t w[9];
        // Thousandths cut toward zero keep the recorded text short and exact to compare: 1.5 is
        // logged as 1500 and -0.25 as -250.
        for (int i = 0; i < 9; ++i) w[i] = int32_t(m[i] * 1000);
        return record("IspSetMatrix " + list(w, 9));
    }
    int32_t IspSetAWBRect(const CamRect& r) override { return record("IspSetAWBRect " + rect(r)); }
    int32_t IspSetAERect(const CamRect& r) override { return record("IspSetAERect " + rect(r)); }
    int32_t IspSetABBRect(const CamRect& r) override { return record("IspSetABBRect " + rect(r)); }
    int32_t IspSetGamma(const uint8_t* t, uint32_t bits) override
    {
        // The bytes are read as 16-bit entries, 2 to the power of bits of them. Only the first,
        // middle and last are logged, so 12 bits gives entries 0, 2048 and 4095.
        const auto* e = reinterpret_cast<const uint16_t*>(t);
        const uint32_t n = 1u << bits;
        return record("IspSetGamma " + std::to_string(bits) + " " + std::to_string(e[0]) + " " +
                      std::to_string(e[n / 2]) + " " + std::to_string(e[n - 1]));
    }

    // Device settings.
    uint32_t maxFrameRate = 0, minFrameRate = 1;
    std::vector<uint32_t> lanes;
    int16_t temperature = 0;
    int32_t put_BinSkipMode(int32_t v) override { return record("put_BinSkipMode " + std::to_string(v)); }
    int32_t put_Fan(uint16_t v) override { return record("put_Fan " + std::to_string(v)); }
    int32_t put_TECEnable(bool on) override { return record("put_TECEnable " + std::to_string(int(on))); }
    int32_t put_TECTarget(int16_t v) override { return record("put_TECTarget " + std::to_string(v)); }
    int32_t put_Heat(uint16_t v) override { return record("put_Heat " + std::to_string(v)); }
    int32_t put_LightSource(uint16_t v) override { return record("put_LightSource " + std::to_string(v)); }
    int32_t put_ConversionGain(int32_t v) override { return record("put_ConversionGain " + std::to_string(v)); }
    int32_t put_Denoise(uint16_t v) override { return record("put_Denoise " + std::to_string(v)); }
    int32_t put_Sharpen(uint16_t v) override { return record("put_Sharpen " + std::to_string(v)); }
    int32_t put_GlobalReset(bool on) override { return record("put_GlobalReset " + std::to_string(int(on))); }
    int32_t put_OverClock(uint32_t v) override { return record("put_OverClock " + std::to_string(v)); }
    int32_t put_BitRange(uint32_t v) override { return record("put_BitRange " + std::to_string(v)); }
    int32_t put_CDS(int32_t v) override { return record("put_CDS " + std::to_string(v)); }
    int32_t put_HdrKB(uint16_t k, uint16_t b) override
    {
        return record("put_HdrKB " + std::to_string(k) + " " + std::to_string(b));
    }
    int32_t put_HdrThreshold(uint16_t v) override { return record("put_HdrThreshold " + std::to_string(v)); }
    void get_LaneTable(std::vector<uint32_t>& l) override { l = lanes; }
    int32_t put_Lane(uint32_t v) override { return record("put_Lane " + std::to_string(v)); }
    int32_t put_VoltageBias(uint16_t v) override { return record("put_VoltageBias " + std::to_string(v)); }
    int32_t put_SelfTrigger(const void*) override { return record("put_SelfTrigger"); }
    uint32_t get_MaxFrameRate() override { return maxFrameRate; }
    uint32_t get_MinFrameRate() override { return minFrameRate; }
    int32_t put_Bandwidth(uint32_t v, bool apply) override
    {
        // The suffix appears only when apply is false, as in "put_Bandwidth 80, no apply".
        return record("put_Bandwidth " + std::to_string(v) + (apply ? "" : ", no apply"));
    }
    int32_t put_FrameRate(uint32_t v) override { return record("put_FrameRate " + std::to_string(v)); }
    int32_t get_Temperature(int16_t* t) override
    {
        *t = temperature;
        // The temperature is written even when result is an error, so a caller that ignores the
        // return value still sees it.
        return result;
    }
    // Compares the whole text, arguments included: "put_Fan 2" does not match a recorded "put_Fan
    // 20". It tells neither order nor number of calls; for those, look at calls itself.
    bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    int32_t Pause(bool) override { return 0; }
    int32_t DdrFlush() override { return kHrNotImpl; }
    int32_t put_Realtime(int32_t) override { return kHrNotImpl; }
    int32_t get_HwEventState(uint16_t) override { return kHrNotImpl; }
    int32_t put_HwEventEnable(uint16_t, uint8_t) override { return kHrNotImpl; }
    int32_t put_TestPattern(int32_t) override { return kHrNotImpl; }
    // The flash operation of network and frame-grabber devices, when a test scripts it.
    std::function<int32_t(uint32_t action, uint32_t address, uint32_t length, void* data)> flash;
    int32_t RwcFlash(uint32_t action, uint32_t address, uint32_t length, void* data) override
    {
        // An empty function means the device has no flash operation. Calls are not recorded here;
        // a test that wants them logs them in its own function.
        return flash ? flash(action, address, length, data) : kHrNotImpl;
    }

    // Geometry.
    int32_t bWriteRoi(const CamRect& w) override
    {
        // A missing hook is not an error: the flag tells the host that the sensor did not take the
        // window, while the write itself still returns 0.
        windowInSensor = writeSensorWindow(w) != kHrNotImpl;
        return 0;
    }
    int32_t bWriteRoiN(const CamRect*, uint32_t n, const CamRect& w) override
    {
        calls.push_back("bWriteRoiN " + std::to_string(n));
        // Only the merged window goes on to the sensor; of the single regions just their number is
        // kept.
        return bWriteRoi(w);
    }
    // The model's window write.
    int32_t writeSensorWindow(const CamRect& w)
    {
        // Refused before recording, so windows lists only what the sensor accepted.
        if (!windowHook) return kHrNotImpl;
        windows.push_back(w);
        return 0;
    }
    int32_t put_RoiN(const CamRect* r, uint32_t n, CamRect& merged) override
    {
        calls.push_back("put_RoiN " + std::to_string(n));
        // The return value here comes from MergeRoiN, so result has no influence on it.
        if (!gridMerge) return MergeRoiN(merged, r, n, 1, 1, 1, 1);
        // A frame grabber reads the grid's bounding box.
        for (uint32_t i = 0; i < n; ++i) {
            merged.left = i ? std::min(merged.left, r[i].left) : r[i].left;
            merged.top = i ? std::min(merged.top, r[i].top) : r[i].top;
            merged.right = std::max(merged.right, r[i].right);
            merged.bottom = std::max(merged.bottom, r[i].bottom);
        }
        return 0;
    }
    int32_t put_Offset(int32_t x, int32_t y) override
    {
        calls.push_back("put_Offset " + std::to_string(x) + " " + std::to_string(y));
        return result;
    }
    void get_ExcludedFormats(CamByteList& list) override { list = excluded; }
    void put_HighBitDepth(bool on) override { calls.push_back("put_HighBitDepth " + std::to_string(int(on))); }
    void put_PixelFormat(int32_t previous) override { calls.push_back("put_PixelFormat " + std::to_string(previous)); }
    void get_ResTable(CamTable& t) override { t = values; }
    void get_BinTable(CamTable& t) override { t = methods; }
    int32_t put_Binning(int32_t v) override
    {
        // Unlike most settings this one returns 0 whatever result holds, so a scripted failure
        // does not show up in binning.
        calls.push_back("put_Binning " + std::to_string(v));
        return 0;
    }

    // Lists.
    int32_t get_SequencerMode(int32_t* m) override
    {
        *m = sequencerMode;
        // The mode is filled in even when result reports a failure.
        return result;
    }
    int32_t put_SequencerMode2(int32_t on) override { return record("put_SequencerMode2 " + std::to_string(on)); }
    int32_t put_SequencerNumber(uint32_t n) override { return record("put_SequencerNumber " + std::to_string(n)); }
    int32_t put_SequencerExpoTime(uint32_t i, uint32_t us) override
    {
        return record("put_SequencerExpoTime " + std::to_string(i) + " " + std::to_string(us));
    }
    int32_t put_SequencerGain(uint32_t i, uint16_t g) override
    {
        return record("put_SequencerGain " + std::to_string(i) + " " + std::to_string(g));
    }
    // The return value is result, so a test scripts the count through that field. The recorded
    // text is "motors" and the argument, not the method's name.
    int32_t get_MotorCount(uint32_t n) override { return record("motors " + std::to_string(n)); }
    int32_t put_MotorPos(uint32_t i, int32_t p) override
    {
        return record("put_MotorPos " + std::to_string(i) + " " + std::to_string(p));
    }
    int32_t put_TimedTriggerNum(uint32_t n) override { return record("put_TimedTriggerNum " + std::to_string(n)); }
    int32_t put_TimedTriggerHigh(uint32_t i, const uint16_t (&r)[9]) override
    {
        // The parameter is a reference to exactly nine words, so the compiler holds callers to the
        // size copied here. The text carries only the index; the content is checked in lastRecord.
        std::memcpy(lastRecord, r, sizeof lastRecord);
        return record("put_TimedTriggerHigh " + std::to_string(i));
    }

private:
    int32_t record(std::string call)
    {
        // Recorded before result is returned, so a call that is scripted to fail is still seen in
        // calls.
        calls.push_back(std::move(call));
        return result;
    }
    template <typename T> static std::string list(const T* v, int n)
    {
        std::string s;
        // Single spaces between the numbers and none at the end: 256, 300, 256 becomes "256 300
        // 256". Expected texts in tests must match this form exactly.
        for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(v[i]);
        return s;
    }
    static std::string rect(const CamRect& r)
    {
        // The order is left, top, right, bottom: edges, not a width and height.
        return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
               std::to_string(r.bottom);
    }
};

// The camera object joined with the scripted device; opened at construction.
class ScriptedCamera final : public BaseImpl, public PlBase, public ScriptedDevice {
public:
    // options: the text after the camera id ("ini=..." for a store with a
    // file); script: what the device answers from the first open on.
    using Script = std::function<void(ScriptedDevice&)>;
    // Creates the settings store once and delegates, so that BaseImpl and PlBase both receive the
    // same pointer.
    explicit ScriptedCamera(const ModelInfoV2* model, const char16_t* options = u"", const Script& script = {})
        : ScriptedCamera(model, new Implcfg(model->name, options), script)
    {
    }
    // Called in this destructor's body, while the base parts and the scripted device are all still
    // alive.
    ~ScriptedCamera() override { PlbDeleteEngines(); }

    // Starting and stopping succeed without producing frames and leave no trace in calls.
    int32_t StartCamera(uint32_t) override { return 0; }
    int32_t StopCamera() override { return 0; }
    int32_t OpenDevice() override { return 0; }

    ICam* cam() { return static_cast<ICam*>(this); }
    // The device as the camera object sees it, through the Cam interface. The scripted fields and
    // records are reached on the ScriptedCamera itself.
    Cam& device() { return static_cast<ScriptedDevice&>(*this); }
    PlBase& settings() { return static_cast<PlBase&>(*this); }

private:
    ScriptedCamera(const ModelInfoV2* model, Implcfg* store, const Script& script)
        : BaseImpl(model, store), PlBase(model, store)
    {
        // Qualified because the parameter of the same name hides the member. It is set before the
        // script runs, so the script can already read the row.
        Cam::model = model;
        // Runs before binding and opening so that capabilities and tables are in place when the
        // open asks for them. An empty function is skipped, since calling one would throw.
        if (script) script(*this);
        // The parts must be bound before FirstOpen, which works through them. The two null
        // arguments are parts this camera does without.
        bindParts(static_cast<Cam*>(this), nullptr, static_cast<PlBase*>(this), nullptr);
        bindDevice(static_cast<Cam*>(this));
        // Whatever device calls the opening makes are already in calls when the constructor
        // returns, so a test that compares the whole list clears it first.
        FirstOpen();
        PlbNew();
    }
};

} // namespace test
} // namespace zedra
