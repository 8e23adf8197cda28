// A GenICam description as a camera or producer hands it over: the first byte
// says whether it comes zipped; the camera model is built from it and every
// kept feature is read through a register space filled from the input.
#include "fuzz/FuzzInput.h"
#include "sdk/net/genicam/TLCamXml.h"
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zedra::fuzz::Input in(data, size);
    const bool zipped = in.byte() & 1;
    const std::string raw(reinterpret_cast<const char*>(in.rest()), in.restSize());
    std::string text;
    if (zipped) zedra::unzip(raw, text);
    else text = raw;
    const zedra::RegisterPort reader = [&](uint64_t addr, void* buf, uint32_t& bytes) {
        for (uint32_t i = 0; i < bytes; ++i) static_cast<uint8_t*>(buf)[i] = raw.empty() ? 0 : uint8_t(raw[(addr + i) % raw.size()]);
        return int32_t(0);
    };
    const zedra::RegisterPort writer = [](uint64_t, void*, uint32_t&) { return int32_t(0); };
    zedra::TLCamXml xml(text, reader);
    zedra::claimCameraModel(xml);
    for (const auto& [name, node] : xml.nodes()) {
        uint32_t v;
        std::string s;
        zedra::TLReadIntegral(reader, &xml, name, v);
        zedra::TLReadString(reader, &xml, name, s);
        zedra::WriteIntegral(writer, &node, uint64_t(v));
    }
    return 0;
}
