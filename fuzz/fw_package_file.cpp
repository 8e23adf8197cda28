// A firmware package file as it arrives: size bounds, the digest and the
// scramble, then the body's header. The first input byte chooses whether the
// digest is made to fit (so the layers behind it are reached) or the file is
// taken as it stands; a scrambled body comes from the plain one the rest of
// the input gives, so the header grammar stays within the fuzzer's reach.
#include "fuzz/FuzzInput.h"
#include "platform/crypto/Md5.h"
#include "sdk/usb/FwPackage.h"
#include "sdk/usb/FwPackageFormat.h"
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fwpkg = zedra::fwpkg;
    zedra::fuzz::Input in(data, size);
    const uint8_t mode = in.byte();
    std::vector<uint8_t> file;
    if (mode & 1) {
        // A body padded to the smallest size a package can have, scrambled, behind its digest.
        std::vector<uint8_t> body(in.rest(), in.rest() + in.restSize());
        if (body.size() <= fwpkg::kHeaderBytes) body.resize(fwpkg::kHeaderBytes + 1 + (mode >> 1), 0);
        fwpkg::scramble(body.data(), body.size());
        const auto digest = zedra::plat::md5(body.data(), body.size());
        file.assign(digest.begin(), digest.end());
        if (mode & 2) file[0] ^= 1; // a digest that does not fit
        file.insert(file.end(), body.begin(), body.end());
    } else {
        file.assign(in.rest(), in.rest() + in.restSize());
    }
    const zedra::fuzz::MemFile f(file.data(), file.size());
    if (!f.ok()) return 0;
    zedra::FwPackage p;
    const bool loaded = p.load(f.path());
    if (loaded && (file.size() <= fwpkg::kMinFileBytes || (mode & 3) == 3)) __builtin_trap(); // too short, or a bad digest
    if (!loaded) return 0;
    if (p.body.size() != file.size() - fwpkg::kDigestBytes) __builtin_trap();
    for (const zedra::FwImage* im : {&p.sensor, &p.firmware, &p.fpga})
        if (im->length && uint64_t(im->offset) + im->length + fwpkg::kHeaderBytes > p.body.size()) __builtin_trap();
    return 0;
}
