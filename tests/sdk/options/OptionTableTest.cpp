// The option table itself: every id of the option list has exactly one row,
// and the families are filed by their top byte alone.
#include "sdk/core/OptionTable.h"
#include <gtest/gtest.h>
#include <set>

namespace zedra::test {
namespace {

TEST(OptionTable, EveryIdHasOneRow)
{
    const auto table = optionTable();
    std::set<OptionId> seen;
    for (const OptionRow& r : table) {
        EXPECT_TRUE(seen.insert(r.id).second) << "two rows for id 0x" << std::hex << r.id;
        if (r.id != opt::kBlackLevelRaw && (r.id & opt::kFamilyMask)) {
            EXPECT_EQ(r.id & opt::kIndexMask, 0u) << "family row 0x" << std::hex << r.id;
        }
        EXPECT_TRUE(r.put || r.get) << "row 0x" << std::hex << r.id << " answers nothing";
    }
    // Ids without a row are those with neither put nor get (and the ones
    // get_Option answers for every object before the table).
    const std::set<OptionId> rowless = {3, 38, 59, 60, 89, 91, 121};
    for (OptionId id = 1; id <= 134; ++id)
        EXPECT_EQ(findOptionRow(id) != nullptr, !rowless.count(id)) << "id " << id;
    for (OptionId id : {0x1001u, 0x1003u, 0x1004u, 0x1005u, 0x1006u, 0x1007u, 0x1008u, opt::kBlackLevelRaw})
        EXPECT_NE(findOptionRow(id), nullptr) << std::hex << id;
    for (OptionId family : {opt::kSequencerExpoTime, opt::kSequencerGain, opt::kHwEvent, opt::kMotorPos,
                            opt::kTimedTriggerLow, opt::kTimedTriggerHigh})
        EXPECT_EQ(findOptionRow(family | 0x123), findOptionRow(family)) << std::hex << family;
    EXPECT_EQ(findOptionRow(0x08000001), nullptr);
    EXPECT_EQ(findOptionRow(0x1002), nullptr);
}

} // namespace
} // namespace zedra::test
