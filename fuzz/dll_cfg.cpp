// The DllCfg file beside the library (INI text of process-wide choices).
#include "fuzz/FuzzInput.h"
#include "sdk/runtime/DllCfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zedra::fuzz::MemFile file(data, size);
    if (file.ok()) zedra::readDllCfgFile(file.path());
    return 0;
}
