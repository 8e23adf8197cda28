// The simulated packet filter driver ("nflowdrv"), from the driver's side of
// its requests: it takes the stream sent to the bound host address straight
// off the simulated network, assembles whole frames in the front buffers the
// host bound, asks the camera for missing packets, acknowledges frames, and
// hands frames back through its event record and wake event.
#pragma once
#include <cstdint>

namespace zedra::sim {

struct SimPacketDriverOptions {
    uint32_t apiLevel = 3;       // 1: too old, the host uses its sockets
    bool busy = false;           // the adapter is bound by another process
    bool notBound = false;       // the driver is disabled for the adapter
    uint32_t bindError = 0;      // a Windows error the bind answers
    uint32_t fatalStatus = 0;    // a status the next event request reports
    uint64_t tagOffset = 0;      // added to the buffer tags it reports (a faulty driver)
};

// Makes "\\.\nflowdrv" openable with these options (again to change them).
void installPacketDriver(const SimPacketDriverOptions& options = {});
void removePacketDriver();
// Frames the driver completed since it was installed.
uint32_t packetDriverFrames();

} // namespace zedra::sim
