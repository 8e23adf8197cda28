// A PCIe board's answer to a register read: the first two bytes say how many
// data bytes are asked for, the rest is what the board returns at the
// response offset (its acknowledge always names the request).
#include "fuzz/FuzzInput.h"
#include "sdk/net/pcie/PciBase.h"
#include "sdk/net/pcie/PcieProtocol.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class BoardFile : public zedra::plat::PcieFile {
public:
    BoardFile(const uint8_t* data, size_t size) : response_(data, data + size) {}
    uint32_t readAt(uint64_t offset, void* data, uint32_t length, uint32_t& done) override
    {
        if (offset == zedra::pcieproto::kResponseOffset) {
            done = uint32_t(std::min<size_t>(length, response_.size()));
            if (done) std::memcpy(data, response_.data(), done);
        } else {
            const uint8_t ack[4] = {0xAA, 0xAA, 0, 1};
            done = std::min<uint32_t>(length, 4);
            std::memcpy(data, ack, done);
        }
        return 0;
    }
    uint32_t writeAt(uint64_t, const void*, uint32_t length, uint32_t& done) override
    {
        done = length;
        return 0;
    }
    uint32_t ioControl(uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t& returned) override
    {
        returned = 0;
        return 0;
    }

private:
    std::vector<uint8_t> response_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zedra::fuzz::Input in(data, size);
    const uint32_t asked = in.u16();
    zedra::PciBase base("fuzz", std::make_unique<BoardFile>(in.rest(), in.restSize()), u"fuzz");
    std::vector<uint8_t> out(asked);
    uint32_t length = asked;
    std::lock_guard lock(base.portMutex);
    const int32_t hr = base.ReadMem(0x1D0, out.data(), length, 50);
    if (length > asked || (hr >= 0 && length != asked)) __builtin_trap(); // never more than asked, never short on success
    return 0;
}
