#include "sim/bus/UsbHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace zedra::plat;

namespace {

const std::u16string kClass = u"{7A1C0E55-0C1F-4D5B-9E0A-1D2C3B4A5968}";
thread_local bool t_gadgetThread = false;

// What a gadget saw, kept past its end.
struct Record {
    std::promise<void> inside;          // its thread is in the host's poll
    std::atomic<bool> released{false};  // the host and the bus let it go
    std::promise<std::thread::id> endedOn;
};

// A device whose own thread tells the host that data is there, as a
// simulated camera's lens or frame pacer does. While that thread is in the
// host's poll, the bulk read waits (bounded) for everyone else to let go.
class NotifyingGadget : public UsbGadget {
public:
    explicit NotifyingGadget(std::shared_ptr<Record> r) : rec_(std::move(r)) {}
    ~NotifyingGadget() override
    {
        rec_->endedOn.set_value(std::this_thread::get_id());
        if (t_gadgetThread) thread_.detach();
        else if (thread_.joinable()) thread_.join();
    }
    void notifyFromOwnThread()
    {
        thread_ = std::thread([this] {
            t_gadgetThread = true;
            threadId = std::this_thread::get_id();
            host_();
        });
    }
    GadgetReply control(const UsbSetup&, uint8_t*) override { return GadgetReply::stall(); }
    std::array<uint8_t, 18> deviceDescriptor() const override { return {18, 1}; }
    int32_t bulkIn(uint8_t, uint8_t*, uint32_t) override
    {
        if (!t_gadgetThread) return -1;
        rec_->inside.set_value();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!rec_->released && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return -1;
    }
    int32_t bulkOut(uint8_t, const uint8_t*, uint32_t) override { return -1; }
    void connectHost(std::function<void()> dataReady) override { host_ = std::move(dataReady); }

    std::thread::id threadId; // set before the notification

private:
    std::shared_ptr<Record> rec_;
    std::function<void()> host_;
    std::thread thread_;
};

// The host closes its device file, and the bus and the owner drop the device,
// while the device's own thread is inside a data notification: the device must
// still end on one of those threads, never on its own (which cannot join itself).
TEST(UsbHub, ADeviceNeverEndsOnItsOwnNotifyingThread)
{
    auto rec = std::make_shared<Record>();
    auto inside = rec->inside.get_future();
    auto ended = rec->endedOn.get_future();
    auto gadget = std::make_shared<NotifyingGadget>(rec);
    UsbDeviceInfo info;
    info.vid = 0x1234;
    info.pid = 0x5678;
    info.interfaceClasses = {kClass};
    const int port = usbHub().plug(gadget, info);
    const auto paths = usbHub().interfacePaths(kClass);
    ASSERT_EQ(paths.size(), 1u);
    uint32_t error = 0;
    auto dev = usbHub().open(paths[0], &error);
    ASSERT_NE(dev, nullptr) << error;
    uint8_t buf[8];
    auto read = dev->submitBulkIn(0x81, buf, sizeof buf); // the poll has a read to fill

    gadget->notifyFromOwnThread();
    inside.wait();
    const std::thread::id own = gadget->threadId;
    dev.reset();
    gadget.reset();
    usbHub().unplug(port);
    rec->released = true;

    ASSERT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(ended.get(), own);
    EXPECT_TRUE(read->done()) << "closing ends the pending read";
}

} // namespace
