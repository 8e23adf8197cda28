// GenTL producer manager. This form records where producers would come from
// but loads none, so it knows no camera; it keeps the hot-plug function.
#pragma once
#include "sdk/net/NetServices.h"
#include <mutex>
#include <string>

namespace zedra {

class CtiMngr {
public:
    CtiMngr(std::vector<std::u16string> producerPaths, HotplugFn fn);
    int producerCount() const { return 0; }
    const std::vector<std::u16string>& producerPaths() const { return paths_; }
    void enumerate(std::vector<DeviceRecordV2>& list);

    // Producer paths of a null-ended list, or of GENICAM_GENTL64_PATH (entries
    // separated by ':') when the list is null.
    static std::vector<std::u16string> producerList(const zwchar* const* paths);

private:
    std::mutex mutex_;
    std::vector<std::u16string> paths_;
    HotplugFn hotplug_;
};

} // namespace zedra
