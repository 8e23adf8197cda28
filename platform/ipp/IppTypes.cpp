#include "platform/ipp/IppTypes.h"

namespace zedra::plat::ipp {

const char* statusText(Status s) {
    switch (s) {
    case kOk: return "ok";
    case kBadArg: return "bad argument";
    case kSizeErr: return "bad size";
    case kNullPtrErr: return "null pointer";
    case kMemAllocErr: return "out of memory";
    case kStepErr: return "bad row step";
    }
    return "unknown";
}

} // namespace zedra::plat::ipp
