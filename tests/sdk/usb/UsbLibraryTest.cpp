// The library as a host sees it: loaded with dlopen, with simulated devices
// plugged in through ZEDRA_SIM before it first looks for devices.
#include <zedracam.h>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

template <class F>
F sym(void* lib, const char* name) {
    void* p = dlsym(lib, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
}

std::u16string text(const zwchar* s) { return s; }

TEST(UsbLibrary, EnumeratesNamesAndDisablesSimulatedDevices) {
    setenv("ZEDRA_SIM", "usb:5,usb:35,usb:35,usb:4,nosuch:1", 1);
    struct Unset {
        ~Unset() { unsetenv("ZEDRA_SIM"); } // the library has read it; other tests plug their own
    } unset;
    void* lib = dlopen(ZEDRA_BIN_DIR "/libzedracam.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto enumV2 = sym<uint32_t (*)(DeviceRecordV2*)>(lib, "Zedracam_EnumV2");
    auto enumCamera = sym<uint32_t (*)(DeviceRecordV2*)>(lib, "DllEnumCamera");
    auto enumWithName = sym<uint32_t (*)(DeviceRecordV2*)>(lib, "Zedracam_EnumWithName");
    auto enumV1 = sym<uint32_t (*)(DeviceRecordV1*)>(lib, "Zedracam_Enum");
    auto getModel = sym<const ModelInfoV2* (*)(uint16_t, uint16_t)>(lib, "Zedracam_get_Model");
    auto putName = sym<HRESULT (*)(const zwchar*, const char*)>(lib, "Zedracam_put_Name");
    auto getName = sym<HRESULT (*)(const zwchar*, char*)>(lib, "Zedracam_get_Name");
    auto enable = sym<int32_t (*)(const zwchar*, int32_t)>(lib, "Zedracam_Enable");
    auto allModels = sym<const ModelInfoV2* const* (*)()>(lib, "Zedracam_all_Model");

    const ModelInfoV2* const* models = allModels();
    int count = 0;
    while (models[count]) ++count;
    EXPECT_EQ(count, 43);
    EXPECT_EQ(text(models[0]->name), u"LEDLightSource");
    EXPECT_EQ(models[4], getModel(0x0547, 0x3005));

    DeviceRecordV2 list[ZEDRACAM_MAX_DEVICES] = {};
    ASSERT_EQ(enumV2(nullptr), 4u);
    ASSERT_EQ(enumV2(list), 4u);
    EXPECT_EQ(text(list[0].displayname), u"ZX300A");
    EXPECT_EQ(text(list[1].displayname), u"ZU130M #1");
    EXPECT_EQ(text(list[2].displayname), u"ZU130M #2");
    EXPECT_EQ(text(list[3].displayname), u"FILTERWHEEL");
    EXPECT_EQ(text(list[0].id), u"\\\\?\\usb#vid_0547&pid_3005#7&2a61c0f&0&1");
    EXPECT_EQ(text(list[1].id), u"\\\\?\\usb#vid_0547&pid_3023#7&2a61c0f&0&2");
    EXPECT_EQ(list[0].model, getModel(0x0547, 0x3005));
    EXPECT_EQ(list[1].model, getModel(0x0547, 0x3023));
    EXPECT_EQ(list[1].model->preview, 1u);
    EXPECT_EQ(list[1].model->res[0].width, 1280u);
    EXPECT_EQ(enumCamera(nullptr), 3u); // the filter wheel is an accessory

    DeviceRecordV1 v1[ZEDRACAM_MAX_DEVICES] = {};
    ASSERT_EQ(enumV1(v1), 4u);
    EXPECT_EQ(v1[0].model->flag, uint32_t(list[0].model->flag));
    EXPECT_EQ(v1[0].model->res[1].width, 1024u);

    // A stored name replaces the model's name where the enumeration asks for it.
    EXPECT_EQ(putName(list[1].id, std::string(64, 'x').c_str()), ZC_E_INVALIDARG);
    ASSERT_EQ(putName(list[1].id, "Left scope"), ZC_S_OK);
    char name[ZEDRACAM_MAX_NAME] = {};
    ASSERT_EQ(getName(list[1].id, name), ZC_S_OK);
    EXPECT_STREQ(name, "Left scope");
    EXPECT_EQ(getName(list[2].id, name), ZC_E_UNEXPECTED); // never named
    DeviceRecordV2 named[ZEDRACAM_MAX_DEVICES] = {};
    ASSERT_EQ(enumWithName(named), 3u);
    EXPECT_EQ(text(named[1].displayname), u"Left scope");
    EXPECT_EQ(text(named[2].displayname), u"ZU130M");

    // Disabling a device node takes the camera out of the list until it is enabled.
    EXPECT_EQ(enable(list[0].id, 0), 1);
    EXPECT_EQ(enumV2(nullptr), 3u);
    EXPECT_EQ(enable(list[0].id, 1), 1);
    EXPECT_EQ(enumV2(nullptr), 4u);
    EXPECT_EQ(enable(u"ip:10.1.1.1", 1), ZC_E_NOTIMPL);
    EXPECT_EQ(enable(nullptr, 1), ZC_E_INVALIDARG);
}

} // namespace
