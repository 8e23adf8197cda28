/*
 * Replaces the platform's device node tree with a small map and checks the text dumped for a node
 * and its parents, and how configuration manager results become HRESULTs or counts. The fixture
 * installs the fake tree globally, so dumpNodeStack, enableById and replugById reach it without
 * being handed it. Tests fill in nodes by number, starting with the camera at 10, and may change
 * them between calls.
 */
#include "platform/devnode/DevNodeTree.h"
#include "sdk/usb/DeviceNodes.h"
#include <gtest/gtest.h>
#include <map>

using namespace zedra;
using plat::DevProp;

namespace {

// A hand-made tree: node 10 is the camera, each node's parent is the next one.
class FakeTree : public plat::DevNodeTree {
public:
    // A parent of 0 means that the node has none.
    struct Node {
        plat::DevInst parent = 0;
        std::map<DevProp, std::u16string> props;
    };
    std::map<plat::DevInst, Node> nodes;
    // Result code that disable() returns for a node; nodes not entered here yield 0, which is
    // success.
    std::map<plat::DevInst, uint32_t> disableResult;

    plat::CfgRet presentInstanceIds(std::vector<std::u16string>& out) override {
        out = {u"USB\\VID_0547&PID_3005\\1"};
        return plat::kCrSuccess;
    }
    // Whatever id is asked for, the camera node is the answer.
    plat::CfgRet locate(const std::u16string&, plat::DevInst* n) override {
        *n = 10;
        return plat::kCrSuccess;
    }
    plat::CfgRet property(plat::DevInst n, DevProp p, plat::DevPropValue& out) override {
        // Cleared first, so a failed read leaves no value from an earlier property behind.
        out = {};
        auto it = nodes.find(n);
        if (it == nodes.end()) return plat::kCrNoSuchDevnode;
        // The instance id needs no entry in props, but node 10 itself must exist.
        if (n == 10 && p == DevProp::InstanceId) {
            out.strings = {u"USB\\VID_0547&PID_3005\\1"};
            return plat::kCrSuccess;
        }
        auto pit = it->second.props.find(p);
        if (pit == it->second.props.end()) return plat::kCrNoSuchValue;
        // The stored text is ignored for the date; having the key is enough. This file time, in
        // 100 ns steps since 1601, is 18 December 2023, 08:00 UTC, and appears as 20231218.
        if (p == DevProp::DriverDate) out.fileTime = 133473600000000000ull;
        else out.strings = {pit->second};
        return plat::kCrSuccess;
    }
    plat::CfgRet parent(plat::DevInst n, plat::DevInst* out) override {
        auto it = nodes.find(n);
        if (it == nodes.end() || !it->second.parent) return plat::kCrNoSuchDevnode;
        *out = it->second.parent;
        return plat::kCrSuccess;
    }
    plat::CfgRet disable(plat::DevInst n) override { return plat::CfgRet(disableResult[n]); }
    plat::CfgRet enable(plat::DevInst) override { return plat::kCrSuccess; }
};

class NodeDumpTest : public ::testing::Test {
protected:
    void SetUp() override { plat::setDevNodeTree(&tree_); }
    // The tree is a member and goes away with the fixture, so the global pointer must not keep its
    // address.
    void TearDown() override { plat::setDevNodeTree(nullptr); }
    FakeTree tree_;
    // The interface path form of the instance id above: lower case, with # in place of the
    // backslashes.
    const std::u16string id_ = u"\\\\?\\usb#vid_0547&pid_3005#1";
};

TEST_F(NodeDumpTest, NodeTextsAndWhereTheWalkStops) {
    // Parentheses around a manufacturer are removed only as a pair: "(Maker" stays, "(Std)"
    // becomes "Std". Missing values do not keep a fixed number of semicolons, so the text cannot
    // be split by position.
    tree_.nodes[10] = {11, {{DevProp::HardwareIds, u"USB\\VID_0547&PID_3005"}, {DevProp::DeviceDesc, u"Cam"},
                            {DevProp::Manufacturer, u"(Maker"}, {DevProp::DriverProvider, u"P"}, {DevProp::DriverVersion, u"1.0"},
                            {DevProp::DriverDate, u""}}};
    tree_.nodes[11] = {12, {{DevProp::HardwareIds, u"USB\\HUB"}, {DevProp::FriendlyName, u"Hub"}}};
    tree_.nodes[12] = {13, {{DevProp::HardwareIds, u"PCI\\X"}, {DevProp::FriendlyName, u"Ctl"}, {DevProp::Manufacturer, u"(Std)"}}};
    tree_.nodes[13] = {14, {{DevProp::HardwareIds, u"ACPI\\PNP0A08"}, {DevProp::FriendlyName, u"Root"}}};
    // The walk ends with the first ACPI node, so this one must not appear although its texts are
    // complete.
    tree_.nodes[14] = {15, {{DevProp::HardwareIds, u"never"}, {DevProp::FriendlyName, u"Above"}}};
    EXPECT_EQ(dumpNodeStack(id_), (std::vector<std::u16string>{u"Cam[P;1.0;20231218;(Maker;USB\\VID_0547&PID_3005]", u"Hub[;USB\\HUB]",
                                                               u"Ctl[;;Std;PCI\\X]", u"Root[;ACPI\\PNP0A08]"}));

    tree_.nodes[12].parent = 0; // a node without a parent gets no text
    EXPECT_EQ(dumpNodeStack(id_).size(), 2u);
    // The changes add up: node 12 still has no parent when node 11 loses its name, and only the
    // camera's line is left.
    tree_.nodes[11].props.erase(DevProp::FriendlyName); // neither name nor description
    EXPECT_EQ(dumpNodeStack(id_).size(), 1u);
}

TEST_F(NodeDumpTest, ConfigurationManagerResultsMapToHresults) {
    // Several codes share a result: invalid argument for 13, 30 and 36, access denied for 39 and
    // 51.
    const std::pair<uint32_t, int32_t> table[] = {{0, 0},
                                                  {2, int32_t(0x8007000E)},
                                                  {3, int32_t(0x80004003)},
                                                  {13, int32_t(0x80070057)},
                                                  {30, int32_t(0x80070057)},
                                                  {36, int32_t(0x80070057)},
                                                  {39, int32_t(0x80070005)},
                                                  {51, int32_t(0x80070005)},
                                                  {54, int32_t(0x800700AA)},
                                                  {23, int32_t(0x80004005)}};
    for (auto [cr, hr] : table) EXPECT_EQ(hrFromCfgRet(cr), hr) << cr;

    tree_.nodes[10] = {11, {{DevProp::HardwareIds, u"USB\\VID_0547&PID_3005"}}};
    tree_.disableResult[10] = 54; // in use
    // A node that refuses to be disabled lowers the count; its code is not returned as an error.
    // The replug below counts nothing either, although its callback reports success.
    EXPECT_EQ(enableById(id_, false), 0);
    EXPECT_EQ(replugById(id_, [](const std::u16string&) { return 0; }), 0);
}

} // namespace
