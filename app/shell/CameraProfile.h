#pragma once
// Per-camera parameter profiles and panel states in groups of the settings
// store. Every call opens the store, reads or writes one 64-bit value and
// closes it again. Group and key names are UTF-8.

#include <cstddef>
#include <cstdint>

struct ZvParamEntry;

// The stored value (entry's value when missing), clamped to the entry's range.
int64_t readParamSetting(const char* group, const char* key, const ZvParamEntry& entry);
// The stored value (def when missing), clamped: above maximum gives maximum,
// else below minimum gives minimum. A stored text that is no number counts as 0.
int64_t readClampedSetting(const char* group, const char* key, int64_t def, int64_t minimum, int64_t maximum);
void writeParamSetting(const char* group, const char* key, int64_t value);

// The 38 parameter keys of a camera group, in the order the profile save writes them.
std::size_t profileParamKeyCount();
const char* profileParamKey(std::size_t index);
// False for the one key the profile load leaves alone ("ToneMapping").
bool profileKeyIsLoaded(std::size_t index);
