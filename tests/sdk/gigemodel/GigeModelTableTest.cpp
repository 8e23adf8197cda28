// Rows of the model table that Ethernet cameras claim at run time: one per
// model code however many threads ask at once, the same row for every camera
// of a model, and a clean refusal once the table is full. A program of its
// own, because filling the table is for good.
#include "sdk/net/GDesc.h"
#include "sdk/usb/ModelTable.h"
#include "sim/gige/SimGigeDescription.h"
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace zedra::test {
namespace {

GDesc descOf(const std::string& model)
{
    const auto p = sim::encodeDescription(sim::simGigePreset(1, 1));
    GInfo info;
    EXPECT_GT(unpack_info(p.data(), p.size(), info), 0);
    info.desc.model = model;
    return info.desc;
}

TEST(GigeModelTable, OneRowPerModelCodeThenARefusal)
{
    // Many threads ask for rows of a few new models at once.
    const GDesc a = descOf("ZGE-A"), b = descOf("ZGE-B");
    std::vector<const ModelInfoV2*> got(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = gige_model(i % 2 ? b : a); });
    for (auto& t : threads) t.join();
    std::set<const ModelInfoV2*> rows(got.begin(), got.end());
    EXPECT_EQ(rows.size(), 2u) << "one row per model code";
    EXPECT_EQ(gige_model(a), got[0]) << "the same model finds its row again";
    const ModelEntry* row = modelEntryOf(got[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->cls, "ZGE-A");
    EXPECT_EQ(row->info.preview, 2u);
    EXPECT_EQ(row->info.res[1].width, 960u);
    EXPECT_EQ(row->expomax, 5000000u);

    // Fill the rest of the table; the next new model gets no row.
    uint32_t made = 0;
    for (uint32_t i = 0; i < kModelRows; ++i)
        if (gige_model(descOf("ZGE-F" + std::to_string(i)))) ++made;
    EXPECT_LT(made, kModelRows);
    EXPECT_EQ(gige_model(descOf("ZGE-LATE")), nullptr);
    EXPECT_EQ(gige_model(b), got[1]) << "known models keep their rows";
}

} // namespace
} // namespace zedra::test
