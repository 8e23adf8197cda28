// Answers of the loaded library that need no camera: identity texts,
// constants, model queries, process-wide options, null and unknown handles.
#include "LoadedLibrary.h"
#include <zedracam.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// Loads the library once for the whole suite and reaches each export by name, as a host program
// would. Settings made through it are process-wide and outlive a single test, so tests that change
// them put them back or keep their whole sequence in one test.
class Handleless : public ::testing::Test {
protected:
    static LoadedLibrary* lib;
    static void SetUpTestSuite() { lib = new LoadedLibrary; }
    static void TearDownTestSuite() {
        delete lib;
        lib = nullptr;
    }
    // A fatal failure here keeps the test body from running, so no test looks up a function in a
    // library that did not load.
    void SetUp() override { ASSERT_TRUE(lib->loaded()) << dlerror(); }

    // The lookup goes by name alone, so the compiler cannot check the type. Fn must repeat the
    // export's signature exactly, or the call passes its arguments wrongly.
    template <class Fn>
    Fn fn(const char* name) { return lib->fn<Fn>(name); }
};

LoadedLibrary* Handleless::lib = nullptr;

// A null text becomes "(null)", so a missing answer fails the comparison instead of building a
// string from a null pointer.
std::u16string wide(const zwchar* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

} // namespace

TEST_F(Handleless, IdentityTextsAndConstants) {
    EXPECT_STREQ(fn<const char* (*)()>("DllPrefix")(), "Zedracam");
    EXPECT_STREQ(fn<const char* (*)()>("DllVersion")(), "59.28598.20250529");
    EXPECT_EQ(wide(fn<const zwchar* (*)()>("Zedracam_Version")()), u"59.28598.20250529");
    EXPECT_EQ(wide(fn<const zwchar* (*)()>("DllCompany")()), u"Zedra");
    EXPECT_EQ(wide(fn<const zwchar* (*)()>("DllCamName")()), u"ZedraCam");
    EXPECT_EQ(wide(fn<const zwchar* (*)()>("DllMmgrName")()), u"ZedraCam");
    EXPECT_EQ(fn<int32_t (*)()>("DllAfStep")(), 5);

    auto defAE = fn<HRESULT (*)(int32_t*, uint16_t*)>("DllGetDefAE");
    int32_t t = 0;
    uint16_t g = 0;
    EXPECT_EQ(defAE(&t, &g), ZC_S_OK);
    EXPECT_EQ(t, 350000);
    EXPECT_EQ(g, 500);
    // Both outputs are optional, and leaving them out is still a success.
    EXPECT_EQ(defAE(nullptr, nullptr), ZC_S_OK);
}

TEST_F(Handleless, PixelFormatNames) {
    auto name = fn<const char* (*)(int32_t)>("Zedracam_get_PixelFormatName");
    // Codes 0 and 19 have names while -1 and 20 have none, which pins both ends of the table.
    // 0x7FFFFFFF shows that a large code is refused and not used as an index.
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {0, "RAW8"}, {8, "RGB888"}, {11, "UYVY"}, {12, "RAW12PACK"}, {14, "HDR8HL"}, {19, "RAW10PACK"},
        {-1, nullptr}, {20, nullptr}, {0x7FFFFFFF, nullptr}};
    for (auto [code, expected] : cases) {
        if (expected)
            EXPECT_STREQ(name(code), expected) << code;
        else
            EXPECT_EQ(name(code), nullptr) << code;
    }
}

TEST_F(Handleless, ModelQueriesRefuseForeignAndZeroIds) {
    auto getModel = fn<const ModelInfoV2* (*)(uint16_t, uint16_t)>("Zedracam_get_Model");
    // A zero in either id gives no model, and neither does a pair that is not listed.
    EXPECT_EQ(getModel(0x0547, 0), nullptr);
    EXPECT_EQ(getModel(0x0548, 0x1234), nullptr);
    EXPECT_EQ(getModel(0, 0x1234), nullptr);
    const ModelInfoV2* const* all = fn<const ModelInfoV2* const* (*)()>("Zedracam_all_Model")();
    ASSERT_NE(all, nullptr);
    // The limit of 2048 ends the walk if the terminating null is missing, and the check after it
    // then fails.
    size_t n = 0;
    while (all[n] && n < 2048) ++n;
    EXPECT_LT(n, 2048u) << "the model list ends with null";
    EXPECT_EQ(fn<const char* (*)(int32_t)>("DllLensName")(0), nullptr);
}

// Two options, 0x1007 and 0x1008, hold process-wide rates and are answered without a camera. Other
// options still need a handle.
TEST_F(Handleless, LossRatesThroughNullHandleOptions) {
    auto put = fn<HRESULT (*)(HZedracam, uint32_t, int32_t)>("Zedracam_put_Option");
    auto get = fn<HRESULT (*)(HZedracam, uint32_t, int32_t*)>("Zedracam_get_Option");
    // 10000 is the top of the accepted range; the next two calls step just outside it at either
    // end.
    EXPECT_EQ(put(nullptr, 0x1007, 10000), ZC_S_OK);
    EXPECT_EQ(put(nullptr, 0x1007, 10001), ZC_E_INVALIDARG);
    EXPECT_EQ(put(nullptr, 0x1007, -1), ZC_E_INVALIDARG);
    EXPECT_EQ(put(nullptr, 0x1008, 7), ZC_S_OK);
    EXPECT_EQ(put(nullptr, 5, 0), ZC_E_INVALIDARG);

    int32_t v = -1;
    // Reading 7 here and 10000 below shows that the two rates are stored separately.
    EXPECT_EQ(get(nullptr, 0x1008, &v), ZC_S_OK);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(get(nullptr, 0x1007, &v), ZC_S_OK);
    EXPECT_EQ(v, 10000) << "the refused puts left the stream rate alone";
    EXPECT_EQ(get(nullptr, 0x1007, nullptr), ZC_E_POINTER);
    // The option is checked before the pointer: an unknown option gives ZC_E_INVALIDARG even with
    // a null output, while a known one gives ZC_E_POINTER.
    EXPECT_EQ(get(nullptr, 5, nullptr), ZC_E_INVALIDARG);
    // The rates belong to the process, so they go back to 0 for whatever runs after this test.
    EXPECT_EQ(put(nullptr, 0x1007, 0), ZC_S_OK);
    EXPECT_EQ(put(nullptr, 0x1008, 0), ZC_S_OK);
}

TEST_F(Handleless, NullHandleAnswersOfTheirOwn) {
    auto readPtr = fn<HRESULT (*)(HZedracam, const char*, uint32_t, int32_t*)>("DllReadPtr");
    int32_t v = 0;
    // Two names are answered as fixed limits without a camera, 0x400000 (4194304) and 0xFFFFF
    // (1048575). Any other name needs a handle and is refused.
    EXPECT_EQ(readPtr(nullptr, "maxdefectsize", 0, &v), ZC_S_OK);
    EXPECT_EQ(v, 0x400000);
    EXPECT_EQ(readPtr(nullptr, "maxdefectpixel", 0, &v), ZC_S_OK);
    EXPECT_EQ(v, 0xFFFFF);
    EXPECT_EQ(readPtr(nullptr, "other", 0, &v), ZC_E_INVALIDARG);
    // A missing name or output gives ZC_E_POINTER, which keeps it apart from an unknown name.
    EXPECT_EQ(readPtr(nullptr, nullptr, 0, &v), ZC_E_POINTER);
    EXPECT_EQ(readPtr(nullptr, "maxdefectsize", 0, nullptr), ZC_E_POINTER);
    EXPECT_EQ(fn<HRESULT (*)(HZedracam, const char*, uint32_t, const void*)>("DllWritePtr")(nullptr, nullptr, 0, &v),
              ZC_E_POINTER);

    // Starts at 9 so that the 0 read back must have been written by the call.
    int32_t mode = 9;
    EXPECT_EQ(fn<HRESULT (*)(HZedracam, int32_t*)>("Zedracam_get_ProcessMode")(nullptr, &mode), ZC_S_OK);
    EXPECT_EQ(mode, 0);
    // With a null handle the value is accepted whatever it is, here 42.
    EXPECT_EQ(fn<HRESULT (*)(HZedracam, int32_t)>("Zedracam_put_ProcessMode")(nullptr, 42), ZC_S_OK);
    EXPECT_EQ(fn<const ModelInfoV2* (*)(HZedracam)>("Zedracam_query_Model")(nullptr), nullptr);
    // Returns nothing, so the check is simply that closing a null handle comes back.
    fn<void (*)(HZedracam)>("Zedracam_Close")(nullptr);
}

// Every camera export refuses a null handle and a handle it never handed out
// with E_INVALIDARG instead of calling through it.
TEST_F(Handleless, DeadHandlesAreRefused) {
    // All zero bytes, so an export that called through this address would load a null function
    // table and crash. The refusal has to come from knowing which handles are live, not from
    // looking at the object.
    alignas(16) unsigned char bogusObject[512] = {}; // never an open camera
    const HZedracam handles[] = {nullptr, reinterpret_cast<HZedracam>(bogusObject)};
    uint8_t buf[64] = {};
    int32_t i32 = 0;
    uint32_t u32 = 0;
    uint16_t u16 = 0;
    int16_t s16 = 0;
    char text[64] = {};
    FrameInfoV4 info{};
    SelfTrigger st{};
    RECT rect{};

    using Call = std::function<HRESULT(HZedracam)>;
    // Each entry looks its export up by name and captures the locals above by reference. The
    // common HRESULT return type lets exports that return an int32_t count be compared with the
    // same error code as the others.
    const std::vector<std::pair<const char*, Call>> calls = {
        {"Zedracam_put_ExpoTime", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, uint32_t)>("Zedracam_put_ExpoTime")(h, 1000); }},
        {"Zedracam_get_ExpoTime", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, uint32_t*)>("Zedracam_get_ExpoTime")(h, &u32); }},
        {"Zedracam_StartPullModeWithCallback", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, eventCallback, void*)>("Zedracam_StartPullModeWithCallback")(h, nullptr, nullptr); }},
        {"Zedracam_Stop", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam)>("Zedracam_Stop")(h); }},
        {"Zedracam_Pause", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, int32_t)>("Zedracam_Pause")(h, 1); }},
        {"Zedracam_PullImage", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, void*, int32_t, int32_t*, int32_t*)>("Zedracam_PullImage")(h, buf, 24, &i32, &i32); }},
        {"Zedracam_PullImageV4", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, void*, int32_t, int32_t, int32_t, FrameInfoV4*)>("Zedracam_PullImageV4")(h, buf, 0, 24, 0, &info); }},
        {"DllPullImageExt", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, void*, int32_t, int32_t, int32_t, FrameInfo*)>("DllPullImageExt")(h, buf, 0, 24, 0, nullptr); }},
        {"Zedracam_TriggerSync", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, uint32_t, void*, int32_t, int32_t, FrameInfoV3*)>("Zedracam_TriggerSync")(h, 0, buf, 24, 0, nullptr); }},
        {"Zedracam_Snap", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, uint32_t)>("Zedracam_Snap")(h, 0); }},
        {"Zedracam_get_ResolutionNumber", [&](HZedracam h) { return fn<int32_t (*)(HZedracam)>("Zedracam_get_ResolutionNumber")(h); }},
        {"Zedracam_get_StillResolutionNumber", [&](HZedracam h) { return fn<int32_t (*)(HZedracam)>("Zedracam_get_StillResolutionNumber")(h); }},
        {"Zedracam_get_MaxBitDepth", [&](HZedracam h) { return fn<int32_t (*)(HZedracam)>("Zedracam_get_MaxBitDepth")(h); }},
        {"Zedracam_put_AutoExpoEnable", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, int32_t)>("Zedracam_put_AutoExpoEnable")(h, 1); }},
        {"Zedracam_put_Hue", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, int32_t)>("Zedracam_put_Hue")(h, 10); }},
        {"Zedracam_get_AEAuxRect", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, RECT*)>("Zedracam_get_AEAuxRect")(h, &rect); }},
        {"Zedracam_put_Demosaic", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, demosaicCallback, void*)>("Zedracam_put_Demosaic")(h, nullptr, nullptr); }},
        {"Zedracam_put_Process", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, processCallback, void*)>("Zedracam_put_Process")(h, nullptr, nullptr); }},
        {"Zedracam_FfcOnePush", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam)>("Zedracam_FfcOnePush")(h); }},
        {"Zedracam_get_Temperature", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, int16_t*)>("Zedracam_get_Temperature")(h, &s16); }},
        {"Zedracam_get_Speed", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, uint16_t*)>("Zedracam_get_Speed")(h, &u16); }},
        {"Zedracam_IoControl", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, uint32_t, uint32_t, int32_t, int32_t*)>("Zedracam_IoControl")(h, 0, 1, 0, &i32); }},
        {"Zedracam_put_SelfTrigger", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, const SelfTrigger*)>("Zedracam_put_SelfTrigger")(h, &st); }},
        {"Zedracam_rwc_Flash", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, uint32_t, uint32_t, uint32_t, void*)>("Zedracam_rwc_Flash")(h, 0, 0, 0, nullptr); }},
        {"DllWriteFlashBlock", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, int32_t, uint32_t, const void*, int32_t, int32_t, int32_t)>("DllWriteFlashBlock")(h, 0, 0, buf, 1, 0, 1); }},
        {"Zedracam_read_EEPROM", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, uint32_t, uint8_t*, uint32_t)>("Zedracam_read_EEPROM")(h, 0, buf, 4); }},
        {"DllVenReq", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, int32_t, uint8_t, uint8_t, uint16_t, uint16_t, void*, uint32_t, uint32_t*)>("DllVenReq")(h, 0, 1, 0, 0, 0, buf, 1, &u32); }},
        {"Zedracam_query_Name", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, char*)>("Zedracam_query_Name")(h, text); }},
        {"Zedracam_get_SerialNumber", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, char*)>("Zedracam_get_SerialNumber")(h, text); }},
        {"Zedracam_get_Revision", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, uint16_t*)>("Zedracam_get_Revision")(h, &u16); }},
        {"Zedracam_put_LEDState", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, uint16_t, uint16_t, uint16_t)>("Zedracam_put_LEDState")(h, 0, 2, 100); }},
        {"HandleST4PlusGuide", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, uint32_t, uint32_t)>("HandleST4PlusGuide")(h, 0, 10); }},
        {"Zedracam_LFC", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, int32_t, int32_t, void*)>("Zedracam_LFC")(h, 3, 0, nullptr); }},
        {"Zedracam_get_FocusMotor", [&](HZedracam h) { return fn<HRESULT (*)(HZedracam, FocusMotor*)>("Zedracam_get_FocusMotor")(h, nullptr); }},
    };
    // Every entry runs against both handles, and the message says which of the two got the wrong
    // answer.
    for (HZedracam h : handles)
        for (const auto& [name, call] : calls)
            EXPECT_EQ(call(h), ZC_E_INVALIDARG) << name << (h ? " with a made-up handle" : " with a null handle");

    // A made-up handle is not a null handle: it gets none of the null handle's own answers.
    EXPECT_EQ(fn<HRESULT (*)(HZedracam, const char*, uint32_t, int32_t*)>("DllReadPtr")(handles[1], "maxdefectsize", 0, &i32),
              ZC_E_INVALIDARG);
    // The same option and a value in range succeed with a null handle, so it is the made-up handle
    // that is refused here.
    EXPECT_EQ(fn<HRESULT (*)(HZedracam, uint32_t, int32_t)>("Zedracam_put_Option")(handles[1], 0x1007, 1), ZC_E_INVALIDARG);
    EXPECT_EQ(fn<const ModelInfoV2* (*)(HZedracam)>("Zedracam_query_Model")(handles[1]), nullptr);
    fn<void (*)(HZedracam)>("Zedracam_Close")(handles[1]);
}

// Expects a machine with no camera attached, since a device that is found would change the counts
// and could be opened.
TEST_F(Handleless, EnumerationWithoutDevices) {
    // Sized for the largest number of records an enumeration may write.
    std::vector<DeviceRecordV2> list(ZEDRACAM_MAX_DEVICES);
    EXPECT_EQ(fn<uint32_t (*)(DeviceRecordV2*)>("Zedracam_EnumV2")(list.data()), 0u);
    // A null array is allowed and only asks for the count.
    EXPECT_EQ(fn<uint32_t (*)(DeviceRecordV2*)>("DllEnumCamera")(nullptr), 0u);
    EXPECT_EQ(fn<HZedracam (*)(const zwchar*)>("Zedracam_Open")(nullptr), nullptr);
    // The largest index there is, which must be refused like any other without a device.
    EXPECT_EQ(fn<HZedracam (*)(uint32_t)>("Zedracam_OpenByIndex")(0xFFFFFFFF), nullptr);
}

TEST_F(Handleless, IdArgumentChecks) {
    auto update = fn<HRESULT (*)(const zwchar*, const zwchar*, progressCallback, void*)>("Zedracam_Update");
    // For the update a null argument gives ZC_E_POINTER and an empty one ZC_E_INVALIDARG, for the
    // id and the package path alike. Each call has one bad argument, so each check is tested by
    // itself.
    EXPECT_EQ(update(nullptr, u"pkg", nullptr, nullptr), ZC_E_POINTER);
    EXPECT_EQ(update(u"1-1234", nullptr, nullptr, nullptr), ZC_E_POINTER);
    EXPECT_EQ(update(u"", u"pkg", nullptr, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(update(u"1-1234", u"", nullptr, nullptr), ZC_E_INVALIDARG);

    uint8_t mac[6] = {};
    EXPECT_EQ(fn<HRESULT (*)(const zwchar*, const char*, uint32_t, const void*)>("DllGigeWriteId")(u"", "mac", 6, mac),
              ZC_E_INVALIDARG);
    // Unlike the update, this call answers a null id with ZC_E_INVALIDARG. Its int32_t return
    // value carries the error code.
    EXPECT_EQ(fn<int32_t (*)(const zwchar*, const char*, uint32_t, void*)>("DllGigeReadId")(nullptr, "mac", 6, mac),
              ZC_E_INVALIDARG);

    // Dump of an id with no device node writes nothing and returns.
    zwchar line[ZEDRACAM_MAX_DUMPLINE] = {u'x', 0};
    // The list of lines ends with a null pointer. The 'x' in the first line would be overwritten
    // by any output.
    zwchar* lines[2] = {line, nullptr};
    fn<void (*)(const zwchar*, zwchar**)>("DllDumpStack")(u"0-1234", lines);
    EXPECT_EQ(line[0], u'x');
    // Nulls for both arguments must also return without touching anything.
    fn<void (*)(const zwchar*, zwchar**)>("DllDumpStack")(nullptr, nullptr);
}

// The back-end managers start once per process; later calls only install a
// missing hot-plug callback. Runs the sequence in one test since it is process-wide.
TEST_F(Handleless, BackEndEnableCalls) {
    // Both names work on the same manager, so what one returns depends on earlier calls to the
    // other. 0 means the call started the manager or installed the callback, 1 that it had nothing
    // to do. The sequence holds only if nothing in the process has enabled the manager before.
    auto gige = fn<int32_t (*)(hotplugCallback, void*)>("Zedracam_GigeEnable");
    auto dllGige = fn<int32_t (*)(hotplugCallback, void*)>("DllGigeEnable");
    hotplugCallback cb = [](void*) {};
    EXPECT_EQ(gige(nullptr, nullptr), 0) << "first call starts the manager";
    EXPECT_EQ(dllGige(nullptr, nullptr), 1) << "an empty callback installs nothing";
    EXPECT_EQ(dllGige(cb, nullptr), 0) << "the first callback is installed";
    EXPECT_EQ(gige(cb, nullptr), 1) << "a callback is already installed";

    auto pci = fn<int32_t (*)(hotplugCallback, void*)>("Zedracam_PciEnable");
    auto dllPci = fn<int32_t (*)(hotplugCallback, void*)>("DllInitPci");
    // Here the first call brings its callback along, so the manager starts with one installed and
    // both later calls answer 1, with or without a callback.
    EXPECT_EQ(pci(cb, nullptr), 0);
    EXPECT_EQ(dllPci(cb, nullptr), 1);
    EXPECT_EQ(pci(nullptr, nullptr), 1);

    // An empty list of producers, consisting of just its terminating null.
    const zwchar* none[] = {nullptr};
    auto cti = fn<int32_t (*)(hotplugCallback, void*, const zwchar* const*)>("Zedracam_CtiEnable");
    // The two forms take the same arguments in a different order: this one has the producer list
    // first, the other one last. The casts must keep to that.
    auto dllCti = fn<int32_t (*)(const zwchar* const*, hotplugCallback, void*)>("DllInitCti");
    EXPECT_EQ(cti(cb, nullptr, none), 0) << "no producer loaded";
    EXPECT_EQ(dllCti(none, cb, nullptr), 1);
}

// The loaded library writes its API lines into the trace file a host opens.
TEST_F(Handleless, ApiLinesReachTheTraceFile) {
    // A writable array, because mkstemp replaces the X characters in place and creates the file
    // under the resulting name.
    char pattern[] = "/tmp/zedra-exports-trace-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    // Only the unique path is needed; the library opens the file itself by name.
    close(fd);
    const std::string path = pattern;
    // Widens one byte at a time, which is correct because the path is plain ASCII.
    const std::u16string widePath(path.begin(), path.end());

    // Level and file are both set before the traced calls, since a line can only reach a file that
    // is already open.
    EXPECT_EQ(fn<HRESULT (*)(int32_t)>("Zedracam_log_Level")(2), ZC_S_OK);
    ASSERT_EQ(fn<HRESULT (*)(const zwchar*)>("Zedracam_log_File")(widePath.c_str()), ZC_S_OK);
    // The null handle makes this call fail, yet it must still be traced: the line shows what the
    // host asked for, not whether it worked. The handle appears as "(nil)", the way glibc prints a
    // null pointer.
    fn<HRESULT (*)(HZedracam, uint32_t)>("Zedracam_put_ExpoTime")(nullptr, 5);
    fn<HRESULT (*)(HZedracam, int32_t, int32_t, void*)>("Zedracam_LFC")(nullptr, 2, 0, nullptr);
    // Tracing goes down to level 0 before the file is read, so later calls in this process do not
    // keep adding lines.
    fn<HRESULT (*)(int32_t)>("Zedracam_log_Level")(0);

    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Removed before the checks, so a failing one leaves no file behind; the contents are already
    // in `text`.
    std::remove(path.c_str());
    EXPECT_NE(text.find("Zedracam_put_ExpoTime: arg = ((nil), 5)"), std::string::npos) << text;
    // Not every export is traced at level 2: this call was made with the same null handle and must
    // leave no line.
    EXPECT_EQ(text.find("Zedracam_LFC"), std::string::npos) << text;
}
