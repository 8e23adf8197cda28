/*
 * Owns the single process-wide configuration object, built on the first call.
 */
#include "sdk/api/ProcessConfig.h"

namespace zedra {

ProcessConfig& processConfig() {
    static ProcessConfig config;
    return config;
}

} // namespace zedra
