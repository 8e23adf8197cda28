/*
 * Turns comma-separated words such as "usb:3,gige:1" into simulated devices and scene settings.
 * plugFromList offers each word to plugUsbWord and then to the handler registered for the part
 * before the colon. ZEDRA_SIM is applied once, while the control file is applied again whenever it
 * changes, its USB words as a difference against g_listed. Cameras live in maps keyed by port or
 * number under g_mutex; removal takes them out under the lock and lets the references go after it
 * is released.
 */
#include "sim/SimEnv.h"
#include "sim/bus/UsbHub.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/UsbProtocol.h"
#include "platform/module/ModulePath.h"
#include "sim/gige/SimGigeCamera.h"
#include "sim/gige/SimPacketDriver.h"
#include "sim/hid/SimHidGuide.h"
#include "sim/pcie/SimPcieBoard.h"
#include "sim/scene/SceneKnobs.h"
#include "sim/usb/SimAccessory.h"
#include "sim/usb/SimUsbCamera.h"
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace zedra::sim {

namespace {

// Guards g_cameras, g_gige and g_gigeNext. Don't drop a camera's last reference while holding it,
// since the destructor waits for threads that may want this lock.
std::mutex g_mutex;
std::map<int, std::shared_ptr<SimUsbCamera>> g_cameras;
std::map<int, std::shared_ptr<SimGigeCamera>> g_gige; // guarded by g_mutex
// Starts at 1 because plugGige returns 0 for failure. It only grows, so a number is not given out
// again after an unplug.
int g_gigeNext = 1;

// USB devices plugged from a list (ZEDRA_SIM or the control file), by the
// word that named them, so a changed list can be applied as a difference.
std::mutex g_listMutex;
// A word may stand here twice, once for each device it plugged. Devices plugged by a direct
// plugUsb call are not entered, so syncToList does not count them as listed.
std::vector<std::pair<std::string, int>> g_listed;

// A function-local static exists from its first use, so registerWord also works during static
// initialisation of another source file. No lock guards the map: register words before other
// threads apply lists.
std::map<std::string, WordHandler>& handlers() {
    static std::map<std::string, WordHandler> h;
    return h;
}

bool parseRow(const std::string& arg, int& row) {
    auto r = std::from_chars(arg.data(), arg.data() + arg.size(), row);
    // The whole text must be a number in range: "", "12x" and "0" all fail. Use row only when this
    // returns true, as an out-of-range number is still stored in it.
    return r.ec == std::errc() && r.ptr == arg.data() + arg.size() && row >= 1 && row <= usbproto::kRegisteredRows;
}

// "gentl" or "gentl:N" (N cameras, 1..8); 0 when malformed.
int gentlCameraCount(const std::string& arg) {
    // "gentl:" with nothing after the colon counts like plain "gentl": one camera.
    if (arg.empty()) return 1;
    int n = 0;
    auto r = std::from_chars(arg.data(), arg.data() + arg.size(), n);
    return r.ec == std::errc() && r.ptr == arg.data() + arg.size() && n >= 1 && n <= 8 ? n : 0;
}

void registerBuiltins() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& h = handlers();
        h.emplace("usb", [](const std::string& a) {
            int row;
            return parseRow(a, row) && plugUsb(row, false) > 0;
        });
        h.emplace("usbk", [](const std::string& a) {
            int row;
            return parseRow(a, row) && plugUsb(row, true) > 0;
        });
        // The second camera library's devices: its own simulator plugs them.
        h.emplace("nam", [](const std::string&) { return true; });
        // The application's UVC cameras: its own simulator plugs them and reports a bad word.
        h.emplace("uvc", [](const std::string&) { return true; });
        h.emplace("gige", [](const std::string& a) {
            int preset;
            auto r = std::from_chars(a.data(), a.data() + a.size(), preset);
            return r.ec == std::errc() && r.ptr == a.data() + a.size() && plugGige(preset) > 0;
        });
        // The simulated GenTL producer: the GenTL manager adds it to its producers.
        h.emplace("gentl", [](const std::string& a) { return a.empty() || gentlCameraCount(a) > 0; });
        // A simulated PCIe frame-grabber board with its camera.
        h.emplace("pcie", [](const std::string& a) {
            int preset;
            auto r = std::from_chars(a.data(), a.data() + a.size(), preset);
            return r.ec == std::errc() && r.ptr == a.data() + a.size() && !plugPcieBoard(preset).empty();
        });
        // The simulated packet filter driver of the Ethernet cameras.
        h.emplace("nflow", [](const std::string& a) {
            if (!a.empty()) return false;
            installPacketDriver();
            return true;
        });
        // The HID guide adapter of the stand-alone ST4 port.
        h.emplace("st4hid", [](const std::string& a) { return a.empty() && plugHidGuide(std::make_shared<SimHidGuide>()) > 0; });
        // Scene knobs ("focus:3", "pattern:stripes", ...) set the base every camera starts from.
        for (const char* name : {"pattern", "stage", "drift", "zoom", "focus", "sweep", "light", "cct", "noise", "seed",
                                 "temp", "pace", "cache"}) {
            h.emplace(name, [prefix = std::string(name)](const std::string& a) {
                // The knob is tried on a copy that is stored only if the word is accepted, so a
                // malformed one leaves the base as it was. The handler gets only the argument,
                // hence the word is rebuilt: "focus" and "3" give "focus:3".
                scene::SceneKnobs k = scene::baseSceneKnobs();
                if (!scene::applySceneWord(k, prefix + ":" + a)) return false;
                scene::setBaseSceneKnobs(k);
                return true;
            });
        }
    });
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string word = trim(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        // One past the size ends the loop. After a trailing comma pos equals the size, where
        // substr is still valid and gives an empty word that is dropped: "usb:1,, gige:2," yields
        // "usb:1" and "gige:2".
        pos = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (!word.empty()) words.push_back(std::move(word));
    }
    return words;
}

// Plugs one USB word ("usb:N" or "usbk:N"); the port, or 0 when it is not one.
int plugUsbWord(const std::string& word) {
    size_t colon = word.find(':');
    if (colon == std::string::npos) return 0;
    std::string prefix = word.substr(0, colon);
    int row;
    if ((prefix != "usb" && prefix != "usbk") || !parseRow(word.substr(colon + 1), row)) return 0;
    return plugUsb(row, prefix == "usbk");
}

} // namespace

std::vector<std::string> simWords(const std::string& text) { return splitWords(text); }

// Takes just the scene words of ZEDRA_SIM and plugs nothing, so it can run without the device list
// being applied. All knobs are collected in one copy and stored together.
void applySceneKnobsFromEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* v = std::getenv("ZEDRA_SIM");
        if (!v) return;
        scene::SceneKnobs k = scene::baseSceneKnobs();
        for (const std::string& word : splitWords(v)) {
            const size_t colon = word.find(':');
            if (colon != std::string::npos && scene::isSceneWordName(word.substr(0, colon)))
                scene::applySceneWord(k, word); // a malformed knob is the camera library's to report
        }
        scene::setBaseSceneKnobs(k);
    });
}

int plugUsb(int row, bool kernel) {
    if (row < 1 || row > usbproto::kRegisteredRows) return 0;
    if (usbproto::isAccessoryRow(row)) return plugUsb(std::make_shared<SimAccessory>(row), kernel);
    return plugUsb(std::make_shared<SimUsbCamera>(row), kernel);
}

int plugUsb(std::shared_ptr<SimUsbCamera> camera, bool kernel) {
    plat::UsbDeviceInfo info;
    info.vid = usbproto::kVendorId;
    info.pid = camera->productId();
    info.attach = kernel ? plat::UsbAttach::KernelDriver : plat::UsbAttach::WinUsb;
    // Every USB device offers the generic device class; WinUSB devices also
    // the camera interface class.
    if (!kernel) info.interfaceClasses.push_back(usbproto::kWinUsbClassGuid);
    info.interfaceClasses.push_back(u"{A5DCBF10-6530-11D2-901F-00C04FB951ED}");
    // The hub hands out the port, which is then the key for usbCamera and unplug. The camera is
    // therefore on the bus shortly before usbCamera can find it.
    int port = plat::usbHub().plug(camera, info);
    std::lock_guard lock(g_mutex);
    g_cameras[port] = std::move(camera);
    return port;
}

// The caller shares ownership, so a camera that is unplugged meanwhile lives on until the returned
// pointer is dropped.
std::shared_ptr<SimUsbCamera> usbCamera(int port) {
    std::lock_guard lock(g_mutex);
    auto it = g_cameras.find(port);
    return it == g_cameras.end() ? nullptr : it->second;
}

// A camera's last reference may go here, and its destructor waits for its
// stream thread, which may itself be waiting for g_mutex: release it unlocked.
void unplug(int port) {
    plat::usbHub().unplug(port);
    std::shared_ptr<SimUsbCamera> last;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_cameras.find(port);
        if (it == g_cameras.end()) return;
        last = std::move(it->second);
        g_cameras.erase(it);
    }
}

// Only looks at the next number; the plugGige overload that takes a camera uses it up. Plug the
// camera built for a slot before asking again, or the next one gets the same slot.
uint32_t nextGigeSlot() {
    std::lock_guard lock(g_mutex);
    return uint32_t(g_gigeNext);
}

int plugGige(int preset) {
    if (preset < 1 || preset > simGigePresetCount()) return 0;
    const uint32_t slot = nextGigeSlot();
    return plugGige(std::make_shared<SimGigeCamera>(simGigePreset(preset, int(slot)), slot));
}

int plugGige(std::shared_ptr<SimGigeCamera> camera) {
    // Started before it enters the map and outside the lock, so whatever gigeCamera returns has
    // already had its start call.
    camera->start();
    std::lock_guard lock(g_mutex);
    const int n = g_gigeNext++;
    g_gige[n] = std::move(camera);
    return n;
}

std::shared_ptr<SimGigeCamera> gigeCamera(int number) {
    std::lock_guard lock(g_mutex);
    auto it = g_gige.find(number);
    return it == g_gige.end() ? nullptr : it->second;
}

// The camera's threads end in its destructor, outside the lock.
void unplugGige(int number) {
    std::shared_ptr<SimGigeCamera> last;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_gige.find(number);
        if (it == g_gige.end()) return;
        last = std::move(it->second);
        g_gige.erase(it);
    }
}

void unplugAll() {
    decltype(g_gige) gigeGone;
    {
        std::lock_guard lock(g_mutex);
        // Swapping empties the shared map under the lock and leaves the destructors to run without
        // it; the USB cameras below go the same way, after the hub has been emptied.
        gigeGone.swap(g_gige);
    }
    gigeGone.clear();
    unplugAllPcieBoards();
    plat::usbHub().unplugAll();
    {
        std::lock_guard lock(g_listMutex);
        // With the list forgotten, the next syncToList treats each USB word as new and plugs it
        // again.
        g_listed.clear();
    }
    decltype(g_cameras) gone;
    {
        std::lock_guard lock(g_mutex);
        gone.swap(g_cameras);
    }
}

void registerWord(const std::string& prefix, WordHandler handler) {
    // The built-ins must be in first: they use emplace, which keeps an existing entry, whereas the
    // assignment below replaces one. Well-formed "usb" and "usbk" words go to plugUsbWord before
    // any handler is asked.
    registerBuiltins();
    handlers()[prefix] = std::move(handler);
}

// Returns the number of words accepted, not of devices: "usb:1,focus:3,foo" gives 2 when row 1
// plugs, and "foo" is reported on stderr.
int plugFromList(const std::string& text) {
    registerBuiltins();
    int used = 0;
    for (const std::string& word : splitWords(text)) {
        if (int port = plugUsbWord(word)) {
            std::lock_guard lock(g_listMutex);
            g_listed.emplace_back(word, port);
            ++used;
            continue;
        }
        size_t colon = word.find(':');
        // Without a colon the count is npos and substr returns the whole word, so "nflow" is its
        // own prefix.
        std::string prefix = word.substr(0, colon);
        std::string arg = colon == std::string::npos ? std::string() : word.substr(colon + 1);
        auto it = handlers().find(prefix);
        if (it != handlers().end() && it->second(arg)) {
            ++used;
            continue;
        }
        std::fprintf(stderr, "ZEDRA_SIM: ignoring \"%s\"\n", word.c_str());
    }
    return used;
}

// Applied once in the process; after unplugAll a further call does not bring the devices back.
void plugFromEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const char* v = std::getenv("ZEDRA_SIM")) plugFromList(v);
    });
}

void prepareSimulatedNetwork() {
    if (std::getenv("ZEDRA_SIM")) SimGigeNetwork::instance();
    plugFromEnvironment();
}

void syncToList(const std::string& text) {
    scene::applySceneText(text);
    std::vector<std::string> wanted;
    // Both tests mean "starts with". Other device words, such as "gige:1", are passed over here
    // without a message, so changing them in the control file plugs or unplugs nothing.
    for (std::string& word : splitWords(text))
        if (word.rfind("usb:", 0) == 0 || word.rfind("usbk:", 0) == 0) wanted.push_back(std::move(word));

    std::vector<std::pair<std::string, int>> kept, gone;
    {
        std::lock_guard lock(g_listMutex);
        for (auto& entry : g_listed) {
            auto it = std::find(wanted.begin(), wanted.end(), entry.first);
            if (it != wanted.end()) {
                // Erases one occurrence, so words and devices pair off one to one. With "usb:1"
                // listed twice and "usb:2" once, the text "usb:1,usb:3" keeps the first device,
                // unplugs the other two and plugs row 3.
                wanted.erase(it); // still listed: keeps its port
                kept.push_back(entry);
            } else {
                gone.push_back(entry);
            }
        }
        g_listed = kept;
    }
    // Done after g_listMutex is released, because unplug may wait for a stream thread to end.
    for (auto& entry : gone) unplug(entry.second);
    for (const std::string& word : wanted) {
        if (int port = plugUsbWord(word)) {
            std::lock_guard lock(g_listMutex);
            g_listed.emplace_back(word, port);
        } else {
            std::fprintf(stderr, "ZEDRA_SIM_CONTROL: ignoring \"%s\"\n", word.c_str());
        }
    }
}

bool ControlFileWatch::changed(std::string& text) {
    const char* path = std::getenv("ZEDRA_SIM_CONTROL");
    if (!path || !*path) return false;
    std::lock_guard lock(mutex_);
    struct stat st {};
    if (::stat(path, &st) != 0) return false; // no file yet: the environment's devices stay
    if (st.st_size == size_ && st.st_mtim.tv_sec == time_.tv_sec && st.st_mtim.tv_nsec == time_.tv_nsec)
        return false;
    // Remembered before the length test, so a file that is too long is turned down once and looked
    // at again only after its size or time changes.
    size_ = st.st_size;
    time_ = st.st_mtim;
    if (st.st_size > 64 * 1024) return false; // a device list, never this long
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

void syncFromControlFile() {
    static ControlFileWatch watch;
    std::string text;
    if (watch.changed(text)) syncToList(text);
}

void syncKnobsFromControlFile() {
    // A watch of its own, separate from the one in syncFromControlFile: with a shared one,
    // whichever function asked first would use up the change and the other would miss it.
    static ControlFileWatch watch;
    std::string text;
    if (watch.changed(text)) scene::applySceneText(text);
}

std::vector<std::string> simulatedGentlProducers() {
    const char* env = std::getenv("ZEDRA_SIM");
    if (!env) return {};
    for (const std::string& word : simWords(env)) {
        const size_t colon = word.find(':');
        // The first "gentl" word decides; if its count is malformed the result is empty, even when
        // a valid one follows.
        if (word.substr(0, colon) != "gentl") continue;
        const int n = gentlCameraCount(colon == std::string::npos ? "" : word.substr(colon + 1));
        if (n == 0) return {};
        // The producer serves the cameras its own variable names; these unless one is set.
        std::string world = "iface IF0 CXP";
        // For two cameras this gives "iface IF0 CXP;cam IF0 DEV0;cam IF0 DEV1".
        for (int i = 0; i < n; ++i) world += ";cam IF0 DEV" + std::to_string(i);
        ::setenv("ZEDRA_SIM_GENTL", world.c_str(), 0);
        const std::string self = plat::ownModulePath();
        const size_t slash = self.find_last_of('/');
        const std::string file = (slash == std::string::npos ? "." : self.substr(0, slash)) + "/gentl/zedra-sim.cti";
        struct stat st {};
        // The producer file has to exist in the gentl folder beside this module, or no producer is
        // offered.
        if (::stat(file.c_str(), &st) != 0) return {};
        return {file};
    }
    return {};
}

} // namespace zedra::sim
