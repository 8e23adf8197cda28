// Every camera-interface slot with the answer of a camera that lacks the
// operation; the camera object overrides what it implements.
#pragma once
#include "sdk/core/ICam.h"
#include <type_traits>

namespace zedra {

namespace detail {
template <class R> inline R notImplemented()
{
    if constexpr (std::is_void_v<R>) return;
    else if constexpr (std::is_pointer_v<R>) return nullptr;
    else return R(ZC_E_NOTIMPL);
}
} // namespace detail

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class ImplBase : public ICam {
public:
#define ZEDRA_IMPLBASE_DEFAULT(result, name, params) \
    result name params override { return detail::notImplemented<result>(); }
    ZEDRA_ICAM_SLOTS(ZEDRA_IMPLBASE_DEFAULT)
#undef ZEDRA_IMPLBASE_DEFAULT

protected:
    ~ImplBase() = default;
};
#pragma GCC diagnostic pop

} // namespace zedra
