// The auto-exposure options on an opened simulated camera.
#include "tests/sdk/options/OptionsTestSupport.h"

namespace zedra::test {
namespace {

TEST_F(OptionsTest, AutoExposurePercentAndStableFlag)
{
    open();
    EXPECT_EQ(get(80), -1); // no result yet
    EXPECT_EQ(put(74, 101), ZC_E_INVALIDARG);
    EXPECT_EQ(put(74, 30), ZC_S_OK);
    EXPECT_EQ(get(74), 30);
    EXPECT_EQ(put(74, 0), ZC_S_OK);
    EXPECT_EQ(get(74), 0);
}

} // namespace
} // namespace zedra::test
