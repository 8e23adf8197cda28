/*
 * Runs EnumBottomHalf on hand-made records and checks the finished list. The step works in place:
 * it can drop accessories, appends what the GigE and PCIe sources deliver, puts stored names or
 * addresses into the display names, numbers names that occur more than once and limits the length.
 * Sources are callbacks, and those left empty are skipped.
 */
#include "sdk/devices/EnumerateBottomHalf.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbDeviceList.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace zedra;

namespace {

ModelEntry gigeRow() {
    ModelEntry e{};
    e.info.name = u"ZG500";
    e.info.flag = mflag::bit(45);
    return e;
}
// Records keep a plain pointer to the model, so this entry has to outlive them; a static object
// does.
const ModelEntry g_gige = gigeRow();

DeviceRecordV2 rec(const std::u16string& name, const std::u16string& id, const ModelInfoV2* model) {
    DeviceRecordV2 r{};
    copyRecordText(r.displayname, name);
    copyRecordText(r.id, id);
    r.model = model;
    return r;
}

// Rows count from one, as in the model table's own tests.
const ModelInfoV2* row(int n) { return &modelTable()[n - 1].info; }

std::vector<std::u16string> names(const std::vector<DeviceRecordV2>& l) {
    std::vector<std::u16string> r;
    for (auto& d : l) r.push_back(d.displayname);
    return r;
}

TEST(EnumBottomHalf, NumbersDuplicatesAfterDroppingAccessories) {
    std::vector<DeviceRecordV2> l = {rec(u"FILTERWHEEL", u"a", row(4)), rec(u"Cam", u"b", row(5)), rec(u"FILTERWHEEL", u"c", row(4)),
                                     rec(u"Cam", u"d", row(5)), rec(u"Other", u"e", row(7)), rec(u"Cam", u"f", row(5))};
    // The step changes its argument, so the second run with other options needs an untouched copy.
    auto keep = l;
    EnumBottomHalf(keep, {}, {});
    EXPECT_EQ(names(keep), (std::vector<std::u16string>{u"FILTERWHEEL #1", u"Cam #1", u"FILTERWHEEL #2", u"Cam #2", u"Other", u"Cam #3"}));
    // Row 4 is an accessory row, so both filter wheels go and the cameras keep their order.
    EnumOptions drop;
    drop.dropAccessories = true;
    EnumBottomHalf(l, drop, {});
    EXPECT_EQ(names(l), (std::vector<std::u16string>{u"Cam #1", u"Cam #2", u"Other", u"Cam #3"}));
}

TEST(EnumBottomHalf, NetworkCamerasGetTheirAddress) {
    std::vector<DeviceRecordV2> l = {rec(u"ZG500", u"usb", row(5))};
    EnumSources src;
    src.gige = [](auto& list) {
        list.push_back(rec(u"ZG500", u"g1", &g_gige.info));
        list.push_back(rec(u"ZG500", u"g2", &g_gige.info));
    };
    src.pcie = [](auto& list) { list.push_back(rec(u"ZG500", u"p", row(7))); };
    // An empty string means that no address is known; g2 then falls back to a number.
    src.gigeAddress = [](const std::u16string& id) { return id == u"g1" ? std::string("10.0.0.7") : std::string(); };
    EnumBottomHalf(l, {}, src);
    // The camera shown with its address still counts as the second ZG500, so the next one is #3
    // and not #2.
    EXPECT_EQ(names(l), (std::vector<std::u16string>{u"ZG500 #1", u"ZG500(10.0.0.7)", u"ZG500 #3", u"ZG500 #4"}));
}

TEST(EnumBottomHalf, StoredNamesReplaceModelNamesOfUsbCameras) {
    std::vector<DeviceRecordV2> l = {rec(u"Cam", u"a", row(5)), rec(u"Cam", u"b", row(5)), rec(u"Cam", u"c", row(5)),
                                     rec(u"ZG500", u"g", &g_gige.info)};
    EnumSources src;
    // Returns 0 when a name is stored and writes it as UTF-8. The name for c is malformed on
    // purpose, and g is a network camera that must keep its model name although a name is offered.
    src.storedName = [](const std::u16string& id, char* out) {
        if (id == u"a" || id == u"b") std::strcpy(out, "Bench \xc3\xa9");
        if (id == u"c") std::strcpy(out, "bad \xff");
        if (id == u"g") std::strcpy(out, "never asked");
        return int32_t(id == u"c" || id == u"a" || id == u"b" || id == u"g" ? 0 : 1);
    };
    EnumOptions o;
    o.storedNames = true;
    EnumBottomHalf(l, o, src);
    // Numbering follows the renaming: a and b now share a name and get numbers, while c is the
    // last "Cam" left and gets none.
    EXPECT_EQ(names(l), (std::vector<std::u16string>{u"Bench \u00e9 #1", u"Bench \u00e9 #2", u"Cam", u"ZG500"}));
}

TEST(EnumBottomHalf, EmptyAndOversizedLists) {
    std::vector<DeviceRecordV2> l;
    EnumBottomHalf(l, {}, {});
    EXPECT_TRUE(l.empty());
    // Two records more than the limit of 128, with names that leave no room for a number. The ids
    // repeat every ten records, so equal ids must not be merged.
    for (int i = 0; i < 130; ++i) l.push_back(rec(std::u16string(63, u'x'), u"i" + std::u16string(1, char16_t('0' + i % 10)), row(5)));
    EnumBottomHalf(l, {}, {});
    ASSERT_EQ(l.size(), 128u);
    // Names that would outgrow the field are cut and stay terminated.
    EXPECT_EQ(std::u16string(l[127].displayname).size(), 63u);
}

TEST(EnumBottomHalf, Utf8Decoding) {
    std::u16string out;
    // The 8 bytes are one, three and four for the three characters; the last becomes a surrogate
    // pair in UTF-16.
    EXPECT_TRUE(utf8ToUtf16("a\xe2\x82\xac\xf0\x9f\x93\xb7", 8, out));
    EXPECT_EQ(out, u"a\u20ac\U0001F4F7");
    // In order: a sequence cut short, an overlong slash, an encoded surrogate, a lone continuation
    // byte and a five-byte form.
    for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\x80", "\xf8\x88\x80\x80\x80"})
        EXPECT_FALSE(utf8ToUtf16(bad, std::strlen(bad), out)) << bad;
}

} // namespace
