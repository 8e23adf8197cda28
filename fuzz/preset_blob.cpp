// A camera's stored preset list (current and older blob versions).
#include "fuzz/FuzzInput.h"
#include "sdk/core/Preset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<zedra::PresetRecord> list;
    const std::u16string owner = u"ZX300A";
    if (zedra::Preset::ReadBlob(data, size, owner, list) < 0) return 0;
    for (const auto& record : list) zedra::Preset::RecordName(record);
    // What was read is written again the way the camera stores it.
    const std::vector<uint8_t> blob = zedra::Preset::BuildBlob(list, owner);
    std::vector<zedra::PresetRecord> again;
    zedra::Preset::ReadBlob(blob.data(), blob.size(), owner, again);
    if (again != list) __builtin_trap();
    return 0;
}
