// The simulator behind the platform's seams (platform/backend/Simulator.h).
#pragma once

namespace zedra::plat {
class Simulator;
}

namespace zedra::sim {

plat::Simulator& simulatorBackend();

} // namespace zedra::sim
