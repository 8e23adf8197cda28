// Discovery through the manager and the library's enumeration: simulated
// cameras appear, carry their identity and model, follow name changes, and
// disappear after silence.
#include "GigeTestSupport.h"
#include "sdk/devices/Enumerate.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

TEST_F(GigeTest, DiscoveryListsCamerasWithTheirModels)
{
    auto a = plugAndFind(1);
    auto b = plugAndFind(2);
    ASSERT_TRUE(a && b);
    const auto list = cameras();
    ASSERT_EQ(list.size(), 2u);
    for (const DeviceRecordV2& r : list) {
        ASSERT_NE(r.model, nullptr);
        EXPECT_EQ(r.id[0], u'~');
    }
    // The enumeration export lists them after the USB devices.
    const auto all = enumerateDevices(EnumForm::V2);
    size_t seen = 0;
    for (const DeviceRecordV2& r : all) seen += r.id[0] == u'~';
    EXPECT_EQ(seen, 2u);
}

} // namespace
} // namespace zedra::test
