// Plugging simulated UVC cameras into the process's UVC hub: by a word of
// ZEDRA_SIM ("uvc:3" ... "uvc:6", "uvc:xu1" ... "uvc:xu9", "uvc:sw"), from
// the control file while a program runs, or directly from tests.
#pragma once
#include <memory>
#include <string>

namespace zedra::sim {

class SimUvcCamera;

// Plugs the device a word's argument names ("4", "xu7", "sw"); the hub port,
// or 0 when the argument names none.
int plugUvc(const std::string& what);
int plugUvc(std::shared_ptr<SimUvcCamera> camera);
std::shared_ptr<SimUvcCamera> uvcCamera(int port);
void unplugUvc(int port);
void unplugAllUvc();

// The "uvc:" words of ZEDRA_SIM and its scene knobs, once per process (the
// application's process; the camera library ignores these words). Malformed
// uvc words are skipped with a warning on stderr.
void plugUvcFromEnvironment();
// When the control file changed: unplugs the uvc devices it no longer names
// and plugs new ones (a device still named keeps its port, an open camera
// stays open). Called before every listing.
void syncUvcFromControlFile();

} // namespace zedra::sim
