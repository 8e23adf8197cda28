// A firmware package's body as it stands after the digest and the scramble:
// the header grammar and the image places it names.
#include "fuzz/FuzzInput.h"
#include "sdk/usb/FwPackage.h"
#include "sdk/usb/FwPackageFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zedra::FwPackage p;
    if (!p.parse(data, size)) return 0;
    // Every image an accepted header names (length above 0) lies inside the body.
    for (const zedra::FwImage* im : {&p.sensor, &p.firmware, &p.fpga})
        if (im->length && uint64_t(im->offset) + im->length + zedra::fwpkg::kHeaderBytes > p.body.size()) __builtin_trap();
    return 0;
}
