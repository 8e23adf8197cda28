// The "uvc:" words and the process's simulated UVC devices by port.
#include "sim/uvc/SimUvcEnv.h"
#include "sim/bus/UvcHub.h"
#include "sim/SimEnv.h"
#include "sim/uvc/SimUvcCamera.h"
#include "sim/uvc/SimUvcFirmware.h"
#include "sim/uvc/SimUvcXuCamera.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace zedra::sim {

namespace {

// Keeps the process's simulated cameras in step with word lists and direct calls. A word is turned
// into a camera by make, plugged into the hub, and recorded by port in g_cameras; devices that
// came from a list are also noted in g_listed. Later control file changes are compared with that
// second list, so cameras plugged directly stay untouched. The hub is called without g_mutex held.
std::mutex g_mutex;
std::map<int, std::shared_ptr<SimUvcCamera>> g_cameras; // guarded by g_mutex
// Devices plugged from a word list, by their word, so a changed list applies as a difference.
std::vector<std::pair<std::string, int>> g_listed; // guarded by g_mutex

std::shared_ptr<SimUvcCamera> make(const std::string& what)
{
    if (what == "3")
        return std::make_shared<SimUvcCamera>(SimUvcCamera::Options{});
    if (what == "4" || what == "5" || what == "6")
        return std::make_shared<SimUvcFirmwareCamera>(what[0] - '0');
    // Exactly three characters, so "xu0" and "xu10" both fall through to null.
    if (what.size() == 3 && what.rfind("xu", 0) == 0 && what[2] >= '1' && what[2] <= '9')
        return std::make_shared<SimUvcXuCamera>(what[2] - '0');
    if (what == "sw") {
        SimUvcCamera::Options o;
        o.softwareSource = true;
        o.name = "Zedra Screen Capture";
        return std::make_shared<SimUvcCamera>(o);
    }
    return nullptr;
}

bool isUvcWord(const std::string& word) { return word.rfind("uvc:", 0) == 0; }

} // namespace

int plugUvc(const std::string& what)
{
    auto camera = make(what);
    return camera ? plugUvc(std::move(camera)) : 0;
}

int plugUvc(std::shared_ptr<SimUvcCamera> camera)
{
    // The hub gets its own reference first, because the pointer is moved into the map afterwards.
    const int port = plat::uvc::uvcHub().plug(camera);
    std::lock_guard lock(g_mutex);
    g_cameras[port] = std::move(camera);
    return port;
}

std::shared_ptr<SimUvcCamera> uvcCamera(int port)
{
    std::lock_guard lock(g_mutex);
    auto it = g_cameras.find(port);
    return it == g_cameras.end() ? nullptr : it->second;
}

void unplugUvc(int port)
{
    plat::uvc::uvcHub().unplug(port);
    // Declared before the lock, so it is destroyed after the lock is released and a camera's
    // destructor does not run under g_mutex.
    std::shared_ptr<SimUvcCamera> last; // released unlocked
    std::lock_guard lock(g_mutex);
    auto it = g_cameras.find(port);
    if (it == g_cameras.end())
        return;
    last = std::move(it->second);
    g_cameras.erase(it);
    // Forgetting the word lets a later control file change that still names it plug a new device.
    std::erase_if(g_listed, [port](const auto& e) { return e.second == port; });
}

void unplugAllUvc()
{
    plat::uvc::uvcHub().unplugAll();
    // Swapped out under the lock and destroyed after it, as in unplugUvc.
    decltype(g_cameras) gone;
    std::lock_guard lock(g_mutex);
    gone.swap(g_cameras);
    g_listed.clear();
}

void plugUvcFromEnvironment()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Runs before the variable is tested, so scene knobs apply even when ZEDRA_SIM is unset.
        applySceneKnobsFromEnvironment();
        const char* v = std::getenv("ZEDRA_SIM");
        if (!v)
            return;
        for (const std::string& word : simWords(v)) {
            if (!isUvcWord(word))
                continue;
            if (const int port = plugUvc(word.substr(4))) {
                // Taken after plugUvc returns, since that call locks the same non-recursive mutex.
                std::lock_guard lock(g_mutex);
                g_listed.emplace_back(word, port);
            } else {
                std::fprintf(stderr, "ZEDRA_SIM: ignoring \"%s\"\n", word.c_str());
            }
        }
    });
}

void syncUvcFromControlFile()
{
    static ControlFileWatch watch;
    std::string text;
    if (!watch.changed(text))
        return;
    std::vector<std::string> wanted;
    for (std::string& word : simWords(text))
        if (isUvcWord(word))
            wanted.push_back(std::move(word));
    std::vector<int> gone;
    {
        std::lock_guard lock(g_mutex);
        std::vector<std::pair<std::string, int>> kept;
        for (auto& entry : g_listed) {
            // Matching consumes one wanted word per listed device, so duplicates count: with
            // "uvc:3" listed twice and now named once, the first keeps its port and the second
            // goes.
            auto it = std::find(wanted.begin(), wanted.end(), entry.first);
            if (it != wanted.end()) {
                wanted.erase(it); // still named: keeps its port
                kept.push_back(entry);
            } else {
                gone.push_back(entry.second);
            }
        }
        g_listed = kept;
    }
    // Outside the locked block because unplugUvc takes g_mutex itself.
    for (int port : gone)
        unplugUvc(port);
    for (const std::string& word : wanted) {
        if (const int port = plugUvc(word.substr(4))) {
            std::lock_guard lock(g_mutex);
            g_listed.emplace_back(word, port);
        } else {
            std::fprintf(stderr, "ZEDRA_SIM_CONTROL: ignoring \"%s\"\n", word.c_str());
        }
    }
}

} // namespace zedra::sim
