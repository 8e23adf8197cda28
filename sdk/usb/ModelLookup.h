// Read access to the model table for the model-query exports.
#pragma once
#include <zedracam.h>

namespace zedra {

inline constexpr uint16_t kMakerVendorId = 0x0547;
inline constexpr uint32_t kModelTableRows = 2048;

// The public record of the first row (in table order, then the row's three
// product ids in order) that lists productId; null when none does. Product id 0
// never matches.
const ModelInfoV2* findModelByProductId(uint16_t productId);

// The public records of all registered rows in registration order, ended by null.
const ModelInfoV2* const* registeredModels();

} // namespace zedra
