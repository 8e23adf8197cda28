// Discovery through the manager and the library's enumeration: simulated
// cameras appear, carry their identity and model, follow name changes, and
// disappear after silence.
#include "GigeTestSupport.h"
#include "sdk/devices/Enumerate.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

// Copies up to the terminating zero and narrows each unit to char, so it suits names whose
// characters all fit in one byte, as those compared here do.
std::string displayName(const DeviceRecordV2& r)
{
    std::string s;
    for (const zwchar* p = r.displayname; *p; ++p) s += char(*p);
    return s;
}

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
    // Only ids that begin with '~' are counted, so other devices the enumeration lists cannot
    // upset the total.
    size_t seen = 0;
    for (const DeviceRecordV2& r : all) seen += r.id[0] == u'~';
    EXPECT_EQ(seen, 2u);
}

} // namespace
} // namespace zedra::test

#include "platform/ipc/NamedEvent.h"
#include "sdk/net/GNic.h"
#include "sdk/net/GigeProtocol.h"
#include <arpa/inet.h>
#include <cstring>
#include <future>

namespace zedra::test {
namespace {

using namespace gige;


TEST_F(GigeTest, EqualNamesAreToldApartByAddress)
{
    // The same preset twice gives both cameras the same name, which makes the list add the address
    // in brackets.
    auto a = plugAndFind(3);
    auto b = plugAndFind(3);
    const auto all = enumerateDevices(EnumForm::V2);
    std::vector<std::string> names;
    for (const DeviceRecordV2& r : all)
        if (r.id[0] == u'~') names.push_back(displayName(r));
    ASSERT_EQ(names.size(), 2u);
    const std::string ips[2] = {a->ip(), b->ip()};
    // Either address is accepted for either entry because the order of the list is not fixed; the
    // last check then rules out both entries showing the same one.
    for (const std::string& n : names)
        EXPECT_TRUE(n == "ZGE-30C(" + ips[0] + ")" || n == "ZGE-30C(" + ips[1] + ")") << n;
    EXPECT_NE(names[0], names[1]);
}

TEST_F(GigeTest, ANameChangeIsReportedOnce)
{
    auto sim = plugAndFind(1);
    EXPECT_EQ(displayName(cameras()[0]), "Zedra-GE200-Colour") << "no user name: the maker's";
    // Taken after discovery, so the reports made when the camera appeared do not count towards the
    // one expected below.
    const int before = hotplugs();
    sim->setName("Bench A");
    ASSERT_TRUE(stepUntil(1000, [&] { return displayName(cameras()[0]) == "Bench A" && hotplugs_ == before + 1; }));
    // Waiting for a further reply makes sure the camera has answered again with the unchanged name
    // before the count is checked.
    const uint32_t replies = sim->discoveryReplies();
    clock_->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return sim->discoveryReplies() > replies; }));
    waitUntil([] { return false; }, 50); // the reply is handled within a loop pass
    EXPECT_EQ(hotplugs(), before + 1) << "an unchanged name reports nothing";
}

TEST_F(GigeTest, SilentCamerasLeaveUnlessOpen)
{
    auto gone = plugAndFind(3);
    auto held = plugAndFind(1);
    auto channel = mngr_->findBySn(held->sn());
    ASSERT_EQ(channel->open(nullptr, nullptr, nullptr, nullptr), 0);
    // Runs on every way out, a failed ASSERT included. The silence is lifted first because a close
    // waits for the camera's answer.
    const AtExit closeFirst{[&] {
        held->setSilent(false);
        channel->close();
    }};
    const int before = hotplugs();
    sim::unplugAll(); // both fall silent
    held->setSilent(true);
    gone.reset();
    clock_->advance(3001);
    ASSERT_TRUE(waitUntil([&] { return cameras().size() == 1 && hotplugs_ == before + 1; }))
        << "the camera that fell silent leaves and the host is told once";
    // Comparing with the channel held since the start also shows that the entry was not replaced
    // by a new object for the same serial number.
    EXPECT_EQ(mngr_->findBySn(held->sn()), channel) << "an open camera is never removed for silence";
}

TEST_F(GigeTest, IpAndMacChangesAreSentAndFollowed)
{
    auto sim = plugAndFind(1);
    // This id is used for all calls below and must still name the camera after its address and its
    // MAC have changed.
    const std::u16string id = idOf(cameras()[0]);
    uint8_t rec[49] = {};
    // The record is one byte followed by three 16-byte slots, 1 + 3 * 16 = 49, with address, mask
    // and gateway in the first four bytes of the slots at 1, 17 and 33. A buffer one byte short is
    // refused.
    ASSERT_EQ(gige_read_id(id.c_str(), "ip", 48, rec), ZC_E_INVALIDARG);
    ASSERT_EQ(gige_read_id(id.c_str(), "ip", 49, rec), 49);
    uint32_t addr, mask;
    std::memcpy(&addr, rec + 1, 4);
    std::memcpy(&mask, rec + 17, 4);
    EXPECT_EQ(plat::ipv4Text(htonl(addr)), sim->ip()) << "host byte order";
    EXPECT_EQ(mask, 0xFFFFFF00u);
    // A new address in the simulated network, a wider mask and a gateway.
    const uint32_t newAddr = ntohl(sim::SimGigeNetwork::instance().cameraAddr(190));
    // The simulated network gives addresses in network order while the record holds host order,
    // hence ntohl here and htonl wherever an address is turned into text.
    const uint32_t newMask = 0xFFFF0000u, gateway = ntohl(sim::SimGigeNetwork::instance().hostAddr());
    std::memcpy(rec + 1, &newAddr, 4);
    std::memcpy(rec + 17, &newMask, 4);
    std::memcpy(rec + 33, &gateway, 4);
    ASSERT_EQ(gige_write_id(id.c_str(), "ip", 49, rec), ZC_S_OK);
    const std::string newText = plat::ipv4Text(htonl(newAddr));
    ASSERT_TRUE(stepUntil(1000, [&] {
        char ip[16] = {};
        return gige_getip(id.c_str(), ip) == ZC_S_OK && newText == ip;
    }));
    ASSERT_EQ(gige_read_id(id.c_str(), "ip", 49, rec), 49);
    std::memcpy(&mask, rec + 17, 4);
    EXPECT_EQ(mask, newMask) << "the subnet mask travels with the address";
    const uint8_t mac[6] = {0x02, 0x5a, 0x47, 0x77, 0x66, 0x55};
    // Both refusals are argument checks: five bytes are too few for a MAC, and the key is matched
    // by case, so "MAC" is unknown.
    EXPECT_EQ(gige_write_id(id.c_str(), "mac", 5, mac), ZC_E_INVALIDARG);
    EXPECT_EQ(gige_write_id(id.c_str(), "MAC", 6, mac), ZC_E_INVALIDARG);
    ASSERT_EQ(gige_write_id(id.c_str(), "mac", 6, mac), ZC_S_OK);
    uint8_t got[6] = {};
    ASSERT_TRUE(stepUntil(1000, [&] { return gige_read_id(id.c_str(), "mac", 6, got) == 6 && std::memcmp(got, mac, 6) == 0; }));
}

// The stranger's reply copies the request's header and changes only the kind byte, so what sets it
// apart is the address it comes from. If it were accepted, the write would succeed instead of
// timing out.
TEST_F(GigeTest, ManagerRepliesOfAnotherDeviceAreIgnored)
{
    auto sim = plugAndFind(3);
    // Another device on the network answers every manager request at once.
    plat::UdpSocket other;
    ASSERT_EQ(other.open(false), 0);
    ASSERT_EQ(other.bind({sim::SimGigeNetwork::instance().cameraAddr(89), kDiscoveryPort}), 0);
    auto listener = sim::SimGigeNetwork::instance().listen(
        kDiscoveryPort, [&other](const uint8_t* d, size_t n, const plat::Ipv4Endpoint& from) {
            // The length is tested first, so byte 3 is read only from a datagram that holds a full
            // header.
            if (n < kHeaderBytes || d[3] != kKindManagerRequest) return;
            uint8_t r[kHeaderBytes];
            std::memcpy(r, d, kHeaderBytes);
            r[3] = kKindManagerReply;
            other.sendTo(r, sizeof r, from);
        });
    // Silenced only now, since discovery needed the camera's answers.
    sim->setSilent(true); // the camera asked does not answer
    const std::u16string id = idOf(cameras()[0]);
    const uint8_t mac[6] = {0x02, 0, 0, 0, 0, 9};
    // The write blocks until it is answered or given up, and its time-outs run on the manual
    // clock, so it waits on another thread while this one advances the time, by at most 4000 * 5
    // ms = 20 s.
    auto f = std::async(std::launch::async, [&] { return gige_write_id(id.c_str(), "mac", 6, mac); });
    for (int i = 0; i < 4000 && f.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i)
        clock_->advance(5);
    EXPECT_EQ(f.get(), int32_t(0x8001011F));
    // The handler refers to the socket, so it is removed while the socket still exists.
    listener.reset();
}

TEST_F(GigeTest, TheReleaseEventReportsOpenCamerasOnce)
{
    auto sim = plugAndFind(3);
    auto channel = mngr_->findBySn(sim->sn());
    // Atomic because the callback counts on a library thread while the test reads it here.
    std::atomic<int> lost{0};
    ASSERT_EQ(channel->open(nullptr, nullptr, nullptr,
                            [&](uint32_t id, int32_t, const uint8_t*) {
                                if (id == 0x81) ++lost;
                            }),
              0);
    // Declared after the counter and so run before it is destroyed: no event can reach the
    // callback once the counter is gone.
    const AtExit closeFirst{[&] { channel->close(); }};
    plat::NamedEvent release(gigeReleaseEventName());
    release.set();
    ASSERT_TRUE(waitUntil([&] { return lost.load() == 1; }));
    release.set();
    // A plain pause, as the condition is never true; 150 ms leaves room for about three looks at
    // the event, and the count must still be 1.
    waitUntil([] { return false; }, 150); // the notify thread looks every 50 ms
    EXPECT_EQ(lost.load(), 1);
}

// The parameters are the preset, the adapter's MTU and the payload size expected from them.
class GigePayloadTest : public GigeTest, public ::testing::WithParamInterface<std::array<uint32_t, 3>> {};

TEST_P(GigePayloadTest, PayloadSizeFollowsTheAdapterMtu)
{
    const auto [preset, mtu, payload] = GetParam();
    // A manager that lists the adapter with this MTU from the start.
    mngr_.reset();
    // The order matters: the test's own reference goes first, then the running manager is shut
    // down, and the MTU is set before gige_init so that the new manager sees it when it first
    // lists the adapter.
    gigeManagerShutdown();
    gigeForgetStart();
    sim::SimGigeNetwork::instance().setMtu(mtu);
    ASSERT_EQ(gige_init([this] { onHotplug(); }), 0);
    mngr_ = gigeManager();
    auto sim = plugAndFind(int(preset));
    auto channel = mngr_->findBySn(sim->sn());
    ASSERT_TRUE(channel);
    // The IPv4 and UDP headers take 28 bytes and the stream header 16 or 18. For preset 2 an MTU
    // of 4100 leaves 4054, enough for 4000, while 4045 leaves 3999, one byte short, and the size
    // drops to 1408.
    EXPECT_EQ(uint32_t(channel->dsize()), payload);
}

// Presets 1 and 3 have 16-byte stream headers, 2 has 18; all are of link class bit 45.
INSTANTIATE_TEST_SUITE_P(Mtu, GigePayloadTest,
                         ::testing::Values(std::array<uint32_t, 3>{3, 1500, 1408}, std::array<uint32_t, 3>{3, 9000, 8000},
                                           std::array<uint32_t, 3>{3, 6500, 6400}, std::array<uint32_t, 3>{2, 4100, 4000},
                                           std::array<uint32_t, 3>{2, 4045, 1408}));

TEST_F(GigeTest, AnAdapterChangeIsFollowed)
{
    auto sim = plugAndFind(3);
    EXPECT_EQ(mngr_->findBySn(sim->sn())->dsize(), 1408);
    sim::SimGigeNetwork::instance().setMtu(9000); // announced as an address change
    // The old adapter stays while its camera refers to it; without a socket
    // the camera falls silent, leaves, and the new adapter finds it again.
    ASSERT_TRUE(stepUntil(1000, [&] {
        // The lookup gives null while the camera is out of the list, so the pointer is tested
        // before the size; 8000 can only come from the new MTU, as the size was 1408 before.
        auto c = mngr_->findBySn(sim->sn());
        return c && c->dsize() == 8000;
    }));
    // A count of one shows that the old adapter was let go and not kept beside the new one.
    EXPECT_EQ(mngr_->adapterCount(), 1u);
}

} // namespace
} // namespace zedra::test
