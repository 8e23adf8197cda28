// Plugging simulated devices: from the ZEDRA_SIM environment variable (a
// comma-separated list of words such as "usb:5" or "usbk:35") or directly
// from tests. Other transports register their own words.
#pragma once
#include <functional>
#include <memory>
#include <string>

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

} // namespace zedra::sim
