// Replies on an Ethernet camera's command channel as the channel takes them
// for the request in flight: a plain reply ('R') or one with a status word
// ('r'), any length, for requests that expect any number of data bytes. The
// input is a series of records: the expected length, then a length-prefixed
// datagram. What a request keeps never exceeds what it expects or what came.
#include "fuzz/FuzzInput.h"
#include "sdk/net/GCam.h"
#include "sdk/net/GigeProtocol.h"
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zedra;
    fuzz::Input in(data, size);
    while (in.restSize()) {
        GCmd cmd;
        cmd.expected = in.u16();
        cmd.result = std::make_shared<GRes>();
        const size_t n = std::min<size_t>(in.u16() % 1501, in.restSize());
        std::vector<uint8_t> datagram(in.rest(), in.rest() + n); // exactly its length
        for (size_t i = 0; i < n; ++i) in.byte();
        // The channel hands over replies of these kinds and lengths only.
        if (n < gige::kHeaderBytes || datagram[0] != gige::kMagic0 || datagram[1] != gige::kMagic1) continue;
        const uint8_t kind = datagram[3];
        if (!(kind == gige::kKindReply || (kind == gige::kKindReplyStatus && n >= 16))) continue;
        GCam::finishReply(cmd, datagram.data(), n);
        if ((cmd.expected && cmd.data.size() > cmd.expected) || cmd.data.size() > n) __builtin_trap();
    }
    return 0;
}
