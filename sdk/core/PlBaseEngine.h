// For the processing settings' own sources: run a step on whichever pipeline
// engine exists (the caller has checked that one does).
#pragma once
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlEngine.h"

namespace zedra {

template <typename F> auto PlBase::withEngine(F&& f) const
{
    if (e8_) return f(*e8_);
    return f(*e16_);
}

} // namespace zedra
