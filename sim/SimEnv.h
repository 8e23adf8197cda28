// Plugging simulated devices: from the ZEDRA_SIM environment variable (a
// comma-separated list of words such as "usb:5" or "usbk:35") or directly
// from tests. Other transports register their own words.
#pragma once
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zedra::sim {

class SimUsbCamera;
class SimGigeCamera;

// Plugs a simulated USB device of model-table row 1..43, through WinUSB or,
// with kernel = true, through the camera kernel driver. Returns the bus port
// number, or 0 for a row that does not exist.
int plugUsb(int row, bool kernel = false);
int plugUsb(std::shared_ptr<SimUsbCamera> camera, bool kernel = false);
std::shared_ptr<SimUsbCamera> usbCamera(int port);
void unplug(int port);
// Every simulated device: USB devices and Ethernet cameras.
void unplugAll();

// Plugs a simulated Ethernet camera of preset 1..3 (sim/gige/SimGigeDescription.h)
// on the simulated network, or one a test built; returns its number (> 0),
// or 0 for a preset that does not exist.
int plugGige(int preset);
int plugGige(std::shared_ptr<SimGigeCamera> camera);
std::shared_ptr<SimGigeCamera> gigeCamera(int number);
void unplugGige(int number);
// The network slot (address) the next plugged Ethernet camera gets.
uint32_t nextGigeSlot();

// A handler for one word prefix ("nam" for "nam:3"); gets the text after the
// colon and returns false when it cannot use it.
using WordHandler = std::function<bool(const std::string& arg)>;
void registerWord(const std::string& prefix, WordHandler handler);

// Plugs what a ZEDRA_SIM text names; unknown or malformed words are skipped
// with a warning on stderr. Returns the number of words used.
int plugFromList(const std::string& text);
// Reads ZEDRA_SIM once per process (later calls do nothing).
void plugFromEnvironment();
// The Ethernet transport asks before it lists adapters: while ZEDRA_SIM is
// set at all, the simulated network stands in for the computer's adapters,
// so a simulated run never sends to a real network.
void prepareSimulatedNetwork();

// Hot-plug while a program runs: when ZEDRA_SIM_CONTROL names a file, its text
// (a ZEDRA_SIM-style list) is the set of simulated USB devices that should be
// plugged in, and its scene knobs apply on top of ZEDRA_SIM's. Each call looks
// at the file and, when it changed, unplugs the devices no longer listed and
// plugs the new ones; devices still listed keep their port. Called before
// every enumeration.
void syncFromControlFile();
// The same against a given text (tests).
void syncToList(const std::string& text);
// Only the scene knobs of the control file, when it changed: simulated
// cameras call this before every frame, so a knob written there shows at once.
void syncKnobsFromControlFile();

// Only the scene knobs of ZEDRA_SIM, once per process: for processes that
// simulate other device kinds than the camera library's (the second library,
// the application's UVC cameras). Other words are left to their owners.
void applySceneKnobsFromEnvironment();

// The simulated GenTL producer file when ZEDRA_SIM names "gentl" or "gentl:N"
// (N cameras, 1..8; ZEDRA_SIM_GENTL, when set, describes its world instead):
// build/bin/gentl/zedra-sim.cti beside the library. Empty otherwise.
std::vector<std::string> simulatedGentlProducers();

// The words of a ZEDRA_SIM text, trimmed, empty ones dropped.
std::vector<std::string> simWords(const std::string& text);

// Watches the ZEDRA_SIM_CONTROL file: changed() gives its text when the file
// changed (size or modification time) since the last call.
class ControlFileWatch {
public:
    bool changed(std::string& text);

private:
    std::mutex mutex_;
    struct timespec time_ {};
    off_t size_ = -1;
};

} // namespace zedra::sim
