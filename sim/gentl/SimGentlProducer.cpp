// The test producer's GenTL entry points: one system with the interfaces and
// cameras of its world, read-only and exclusive device opens, the cameras'
// ports, and data streams that render into the buffers the consumer announces.
// Handles are this file's objects; every handle is checked against the live set.
#include "platform/gentl/GenTl.h"
#include "sim/gentl/SimGentlCamera.h"
#include "sim/gentl/SimGentlControl.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Serves simulated cameras through the C entry points a GenTL consumer calls, plus zsim_ functions
// that change and inspect the simulated world. One process-wide World owns the interfaces,
// cameras, call log and map of live handles, and handles are looked up there under its mutex.
// Control runs from system to interface to device, then to a port for registers or a data stream
// for frames. A stream's worker thread takes buffers from the input queue, renders into them and
// puts them on the output queue, where EventGetData collects them. Where both mutexes are held,
// the world's is taken before the stream's.
#define ZSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace zedra::sim::gentl {
namespace {

using plat::gentl::Handle;
using plat::gentl::Status;
namespace tl = plat::gentl;

struct Iface {
    std::string id, type;
    // A snapshot, not a live view: IFGetNumDevices and IFGetDeviceID answer from it, so a camera
    // plugged in later stays out of their answers until IFUpdateDeviceList runs.
    std::vector<std::string> listed; // the device list as of the last update
    bool open = false;
};

// Shared by the world, open devices and streams. Unplugging drops the world's reference, but an
// open handle keeps the object alive and can still be answered with an error.
struct Camera {
    std::shared_ptr<SimGentlCamera> sim;
    Iface* iface = nullptr;
    std::atomic<bool> plugged{true}; // read by the stream thread
    // Counts of open devices by access mode, guarded by the world mutex. IFOpenDevice keeps them
    // from both being above zero, and exclusive from passing 1.
    int exclusive = 0, readers = 0;
    // Counts across all streams of this camera and supplies the frame number for rendering, so
    // closing and reopening a stream does not restart the sequence.
    std::atomic<uint32_t> frames{0};
};

struct Device;
struct Port {
    Device* owner; // the camera's remote port of an open device
};

// Hands out two handles, its own address and that of its port. The port must not become the first
// member: both would then have the same address and collide as keys in World::live. Copying or
// moving a Device would leave port.owner pointing at the old object.
struct Device {
    std::shared_ptr<Camera> cam;
    int access = 0;
    Port port{this};
};

// The record's address is the buffer handle. The pixel memory belongs to the consumer and is not
// freed here, so it has to stay valid while the stream may render into it.
struct Buffer {
    uint8_t* data;
    size_t size;
    void* user;
};

// One open data stream. Its mutex guards the queues, flags and counters shared by the worker and
// the entry points. It holds the camera itself rather than the Device, so closing the device
// leaves the stream's camera alive.
struct Stream {
    std::shared_ptr<Camera> cam;
    std::mutex m;
    // Serves two kinds of waiter, the worker waiting for input and EventGetData waiting for
    // output. Notifications therefore go to all, since waking just one could pick the wrong side.
    std::condition_variable cv;
    // Owns the buffer records until the stream is deleted. Each record is allocated separately, so
    // its address, which is the consumer's handle, does not change as the deque grows.
    std::deque<std::unique_ptr<Buffer>> announced;
    // Non-owning pointers into announced. A buffer is in neither queue while it is being rendered,
    // or after EventGetData has handed it out and before it is queued again.
    std::deque<Buffer*> input, output;
    bool acquiring = false, quit = false, eventRegistered = false;
    struct Event {
        Stream* owner;
    } event{this}; // the new-buffer event's handle
    // Both run for the life of the stream and are not reset by a stop and restart; they drive the
    // failannounce and failevent options.
    uint32_t announces = 0, delivered = 0;
    std::thread thread;
};

// Handles are untyped pointers, so the kind stored beside each live address is what stops, say, a
// stream handle from being used as a device.
enum class Kind { System, Iface, Device, Port, Stream, Event };

struct World {
    std::mutex m; // guards everything below
    bool configured = false;
    std::vector<std::unique_ptr<Iface>> ifaces;
    std::vector<std::unique_ptr<Iface>> retired; // kept, so an old handle never names a new interface
    std::vector<std::shared_ptr<Camera>> cams;
    // Holds the addresses currently accepted as handles. Buffers are not listed here;
    // DSQueueBuffer checks them against their own stream.
    std::map<const void*, Kind> live;
    // Its value is not used: its address serves as the system handle.
    char system = 0;
    bool systemOpen = false;
    std::string log;
    size_t logLines = 0;
};

// Never freed: a host may call in until the very end of the process. Its
// pointer goes with this library when it is unloaded, so the leak checker
// is told the object is meant to stay.
World& world() {
    static World* const w = [] {
        auto* p = new World;
#if defined(__SANITIZE_ADDRESS__)
        __lsan_ignore_object(p);
#endif
        return p;
    }();
    return *w;
}

// Finds the folder of the loaded library by asking the dynamic linker which file contains this
// very function. Symbolic links are resolved where possible, so a library loaded through a link
// yields the real file's folder; a path without a slash gives ".".
std::string producerFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&producerFolder), &info) || !info.dli_fname) return ".";
    char resolved[PATH_MAX];
    std::string path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The caller must hold the world mutex. Once the cap is reached further lines are dropped, and
// logging resumes after zsim_gentl_clear_log resets the count.
void logLine(World& w, const std::string& line) {
    if (w.logLines >= 50000) return; // a stream left running must not grow it without end
    w.log += line;
    w.log += '\n';
    ++w.logLines;
}

// Splits on whitespace with no quoting, so a value in a world line cannot contain a space.
std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

Iface* findIface(World& w, const std::string& id) {
    for (auto& i : w.ifaces)
        if (i->id == id) return i.get();
    return nullptr;
}

// One world line; false for a line it cannot read.
bool applyLine(World& w, const std::string& line) {
    const std::vector<std::string> words = split(line);
    if (words.empty() || words[0][0] == '#') return true;
    if (words[0] == "iface" && words.size() == 3) {
        // Interface ids must be unique because cam lines and TLOpenInterface find an interface by
        // id alone.
        if (findIface(w, words[1])) return false;
        auto i = std::make_unique<Iface>();
        i->id = words[1];
        i->type = words[2];
        w.live[i.get()] = Kind::Iface;
        w.ifaces.push_back(std::move(i));
        return true;
    }
    if (words[0] == "cam" && words.size() >= 3) {
        // The interface has to exist already, so an iface line must come before the cam lines that
        // name it.
        Iface* i = findIface(w, words[1]);
        if (!i) return false;
        CameraOptions o;
        o.iface = words[1];
        o.deviceId = words[2];
        std::string error;
        if (!parseCameraWords({words.begin() + 3, words.end()}, o, error)) return false;
        auto c = std::make_shared<Camera>();
        c->sim = std::make_shared<SimGentlCamera>(o, producerFolder());
        c->iface = i;
        w.cams.push_back(std::move(c));
        return true;
    }
    return false;
}

// Replaces the whole world; the caller holds its mutex. Old cameras are marked unplugged first, so
// ports still open on them answer kIo, while old interface handles become invalid. A bad line
// stops the parsing with -1 and leaves the lines before it in effect.
int applyWorld(World& w, const std::string& text) {
    for (auto& c : w.cams) c->plugged = false;
    w.cams.clear();
    for (auto& i : w.ifaces) {
        w.live.erase(i.get()); // old handles answer errors from now on
        w.retired.push_back(std::move(i));
    }
    w.ifaces.clear();
    // Set before parsing, so even a text that fails counts as configured and ensureWorld will not
    // replace it later.
    w.configured = true;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!applyLine(w, line)) return -1;
    return int(w.cams.size());
}

// Builds the default world on first use, unless a test configured one already. An unset or empty
// variable gives the built-in world, and a text with a bad line is replaced by it too, which
// discards whatever had been read up to that line.
void ensureWorld(World& w) {
    if (w.configured) return;
    const char* env = std::getenv("ZEDRA_SIM_GENTL");
    std::string text = env && *env ? env : "iface IF0 CXP\ncam IF0 DEV0";
    // Lets a one-line environment value describe several lines: "iface IF0 CXP;cam IF0 DEV0"
    // becomes an interface line and a camera line.
    std::replace(text.begin(), text.end(), ';', '\n');
    if (applyWorld(w, text) < 0) applyWorld(w, "iface IF0 CXP\ncam IF0 DEV0");
}

// Turns a handle into its object, or nullptr when the address is not live or is of another kind.
// The handle is looked up by value and not dereferenced, so a stale pointer is not read. The
// caller must hold the world mutex, and T must match the kind because the cast is unchecked.
template <class T>
T* as(World& w, Handle h, Kind k) {
    auto it = w.live.find(h);
    return it != w.live.end() && it->second == k ? static_cast<T*>(h) : nullptr;
}

// The camera behind a port handle: a device's remote port, or (grabber set)
// the device module's own port, which reaches the camera's frame grabber.
std::shared_ptr<Camera> portCamera(World& w, Handle h, bool* grabber = nullptr) {
    auto it = w.live.find(h);
    if (grabber) *grabber = false;
    if (it == w.live.end()) return nullptr;
    // A device handle counts as a port just for callers that pass grabber, as they must then
    // choose between the camera's registers and the grabber's.
    if (it->second == Kind::Device && grabber) {
        *grabber = true;
        return static_cast<Device*>(h)->cam;
    }
    if (it->second != Kind::Port) return nullptr;
    return static_cast<Port*>(h)->owner->cam;
}

// Follows the two-call pattern for text: a null buffer asks for the size, and a second call
// fetches the text. Sizes include the terminator, so "CXP" needs 4 bytes. A buffer that is too
// small receives nothing and leaves the size as it was.
Status copyText(const std::string& text, void* buffer, size_t* size) {
    if (!size) return tl::kInvalidParameter;
    const size_t need = text.size() + 1;
    if (!buffer) {
        *size = need;
        return tl::kSuccess;
    }
    if (*size < need) return tl::kBufferTooSmall;
    std::memcpy(buffer, text.c_str(), need);
    *size = need;
    return tl::kSuccess;
}

// Body of the stream's worker thread, which runs until quit is set. It does not take the world
// mutex, so it can be joined whether or not a caller holds that one.
void streamLoop(Stream* s) {
    for (;;) {
        Buffer* b = nullptr;
        {
            std::unique_lock lock(s->m);
            // Trigger commands arrive as register writes: look again every 2 ms.
            s->cv.wait_for(lock, std::chrono::milliseconds(2), [s] {
                return s->quit || (s->acquiring && !s->input.empty());
            });
            if (s->quit) return;
            if (!s->acquiring || s->input.empty() || !s->cam->plugged) continue;
            if (s->cam->sim->acquisitionStopped()) continue;
            // Checked after the tests for a queued buffer and a stopped acquisition, so a pending
            // trigger is not used up when no frame could be delivered.
            if (s->cam->sim->triggerMode() && !s->cam->sim->takeTrigger()) continue;
            b = s->input.front();
            s->input.pop_front();
        }
        // Pacing and rendering run without the stream lock, so the consumer can queue and collect
        // other buffers meanwhile.
        const uint32_t pace = s->cam->sim->options().paceMs;
        if (pace) std::this_thread::sleep_for(std::chrono::milliseconds(pace));
        // The count is raised only after delivery, so a camera's first frame is rendered as number
        // 0.
        s->cam->sim->render(s->cam->frames.load(), b->data, b->size);
        {
            std::lock_guard lock(s->m);
            s->output.push_back(b);
            ++s->delivered;
        }
        ++s->cam->frames;
        s->cv.notify_all();
    }
}

// Ends the worker and waits for it. A frame already being rendered is finished and still lands in
// output, so the wait can last one pace interval plus a render.
void stopStream(Stream* s) {
    {
        std::lock_guard lock(s->m);
        s->quit = true;
        s->acquiring = false;
    }
    s->cv.notify_all();
    // Joined after the lock is released, because the worker needs the same mutex to see quit. The
    // check lets a stream that was not started, or was already stopped, pass through.
    if (s->thread.joinable()) s->thread.join();
}

} // namespace
} // namespace zedra::sim::gentl

using namespace zedra::sim::gentl;
using zedra::plat::gentl::Handle;
using zedra::plat::gentl::Status;
namespace tl = zedra::plat::gentl;

// Declares w and a lock that lasts to the end of the enclosing block; functions that must not keep
// the world locked open an inner block for it. The mutex is not recursive, so code under it must
// not call another entry point.
#define LOCKED_WORLD                  \
    World& w = world();               \
    std::lock_guard worldLock(w.m);   \
    ensureWorld(w)

ZSIM_EXPORT Status GCInitLib() {
    LOCKED_WORLD;
    logLine(w, "GCInitLib");
    return tl::kSuccess;
}

ZSIM_EXPORT Status GCCloseLib() {
    LOCKED_WORLD;
    logLine(w, "GCCloseLib");
    return tl::kSuccess;
}

ZSIM_EXPORT Status TLOpen(Handle* system) {
    LOCKED_WORLD;
    logLine(w, "TLOpen");
    if (!system) return tl::kInvalidParameter;
    w.systemOpen = true;
    // Opening again stores the same address, so repeated calls yield one and the same handle.
    w.live[&w.system] = Kind::System;
    *system = &w.system;
    return tl::kSuccess;
}

ZSIM_EXPORT Status TLClose(Handle system) {
    LOCKED_WORLD;
    logLine(w, "TLClose");
    if (!as<char>(w, system, Kind::System)) return tl::kInvalidHandle;
    w.systemOpen = false;
    return tl::kSuccess;
}

ZSIM_EXPORT Status TLUpdateInterfaceList(Handle system, uint8_t* changed, uint64_t) {
    LOCKED_WORLD;
    logLine(w, "TLUpdateInterfaceList");
    if (!as<char>(w, system, Kind::System)) return tl::kInvalidHandle;
    if (changed) *changed = 0;
    return tl::kSuccess;
}

ZSIM_EXPORT Status TLGetNumInterfaces(Handle system, uint32_t* count) {
    LOCKED_WORLD;
    logLine(w, "TLGetNumInterfaces");
    if (!as<char>(w, system, Kind::System)) return tl::kInvalidHandle;
    if (!count) return tl::kInvalidParameter;
    *count = uint32_t(w.ifaces.size());
    return tl::kSuccess;
}

ZSIM_EXPORT Status TLGetInterfaceID(Handle system, uint32_t index, char* id, size_t* size) {
    LOCKED_WORLD;
    logLine(w, "TLGetInterfaceID " + std::to_string(index));
    if (!as<char>(w, system, Kind::System)) return tl::kInvalidHandle;
    if (index >= w.ifaces.size()) return tl::kInvalidIndex;
    return copyText(w.ifaces[index]->id, id, size);
}

ZSIM_EXPORT Status TLGetInterfaceInfo(Handle system, const char* id, int32_t what, int32_t* type, void* buffer,
                                      size_t* size) {
    LOCKED_WORLD;
    logLine(w, "TLGetInterfaceInfo");
    if (!as<char>(w, system, Kind::System)) return tl::kInvalidHandle;
    Iface* i = id ? findIface(w, id) : nullptr;
    if (!i) return tl::kInvalidId;
    // The transport-layer type is the one property served, and it is the type word of the iface
    // line.
    if (what != tl::kInterfaceInfoTlType) return tl::kNotImplemented;
    if (type) *type = tl::kInfoTypeString;
    return copyText(i->type, buffer, size);
}

ZSIM_EXPORT Status TLOpenInterface(Handle system, const char* id, Handle* iface) {
    LOCKED_WORLD;
    logLine(w, std::string("TLOpenInterface ") + (id ? id : ""));
    if (!as<char>(w, system, Kind::System)) return tl::kInvalidHandle;
    Iface* i = id ? findIface(w, id) : nullptr;
    if (!i) return tl::kInvalidId;
    if (!iface) return tl::kInvalidParameter;
    i->open = true;
    *iface = i;
    return tl::kSuccess;
}

ZSIM_EXPORT Status IFClose(Handle iface) {
    LOCKED_WORLD;
    Iface* i = as<Iface>(w, iface, Kind::Iface);
    logLine(w, "IFClose " + (i ? i->id : std::string("?")));
    if (!i) return tl::kInvalidHandle;
    i->open = false;
    return tl::kSuccess;
}

// Takes a new snapshot of the plugged cameras and reports whether it differs from the last one.
// With DEV0 listed and DEV1 newly plugged in, changed becomes 1, and a second call gives 0. The
// list is refreshed even when changed is null.
ZSIM_EXPORT Status IFUpdateDeviceList(Handle iface, uint8_t* changed, uint64_t) {
    LOCKED_WORLD;
    Iface* i = as<Iface>(w, iface, Kind::Iface);
    logLine(w, "IFUpdateDeviceList " + (i ? i->id : std::string("?")));
    if (!i) return tl::kInvalidHandle;
    std::vector<std::string> now;
    for (auto& c : w.cams)
        if (c->iface == i && c->plugged) now.push_back(c->sim->deviceId());
    if (changed) *changed = now != i->listed;
    i->listed = std::move(now);
    return tl::kSuccess;
}

ZSIM_EXPORT Status IFGetNumDevices(Handle iface, uint32_t* count) {
    LOCKED_WORLD;
    logLine(w, "IFGetNumDevices");
    Iface* i = as<Iface>(w, iface, Kind::Iface);
    if (!i) return tl::kInvalidHandle;
    if (!count) return tl::kInvalidParameter;
    *count = uint32_t(i->listed.size());
    return tl::kSuccess;
}

ZSIM_EXPORT Status IFGetDeviceID(Handle iface, uint32_t index, char* id, size_t* size) {
    LOCKED_WORLD;
    logLine(w, "IFGetDeviceID " + std::to_string(index));
    Iface* i = as<Iface>(w, iface, Kind::Iface);
    if (!i) return tl::kInvalidHandle;
    if (index >= i->listed.size()) return tl::kInvalidIndex;
    return copyText(i->listed[index], id, size);
}

// Searches the current cameras, not the listed snapshot, so a camera can be opened without an
// update first. Any access value other than exclusive counts as a reader.
ZSIM_EXPORT Status IFOpenDevice(Handle iface, const char* id, int32_t access, Handle* device) {
    LOCKED_WORLD;
    logLine(w, std::string("IFOpenDevice ") + (id ? id : "") + " " + std::to_string(access));
    Iface* i = as<Iface>(w, iface, Kind::Iface);
    if (!i) return tl::kInvalidHandle;
    if (!id || !device) return tl::kInvalidParameter;
    std::shared_ptr<Camera> cam;
    for (auto& c : w.cams)
        if (c->iface == i && c->plugged && c->sim->deviceId() == id) cam = c;
    if (!cam) return tl::kInvalidId;
    const bool exclusive = access == tl::kDeviceAccessExclusive;
    // An exclusive holder shuts out everyone, and readers shut out an exclusive open but not each
    // other. With two readers open, a third succeeds and an exclusive request is denied.
    if (cam->exclusive || (exclusive && cam->readers)) return tl::kAccessDenied;
    auto* d = new Device{cam, access};
    (exclusive ? cam->exclusive : cam->readers)++;
    w.live[d] = Kind::Device;
    w.live[&d->port] = Kind::Port;
    *device = d;
    return tl::kSuccess;
}

ZSIM_EXPORT Status DevGetPort(Handle device, Handle* port) {
    LOCKED_WORLD;
    logLine(w, "DevGetPort");
    Device* d = as<Device>(w, device, Kind::Device);
    if (!d) return tl::kInvalidHandle;
    if (!port) return tl::kInvalidParameter;
    *port = &d->port;
    return tl::kSuccess;
}

ZSIM_EXPORT Status DevClose(Handle device) {
    LOCKED_WORLD;
    // The access mode stored at opening decides which of the camera's counters goes down, so it
    // must not change while the device is open.
    Device* d = as<Device>(w, device, Kind::Device);
    logLine(w, "DevClose " + (d ? d->cam->sim->deviceId() : std::string("?")));
    if (!d) return tl::kInvalidHandle;
    (d->access == tl::kDeviceAccessExclusive ? d->cam->exclusive : d->cam->readers)--;
    w.live.erase(d);
    w.live.erase(&d->port);
    delete d;
    return tl::kSuccess;
}

#ifndef ZSIM_GENTL_INCOMPLETE // the incomplete build lacks this one entry point
ZSIM_EXPORT Status GCGetPortURLInfo(Handle port, uint32_t index, int32_t what, int32_t* type, void* buffer,
                                    size_t* size) {
    LOCKED_WORLD;
    logLine(w, "GCGetPortURLInfo");
    bool grabber;
    const std::shared_ptr<Camera> c = portCamera(w, port, &grabber);
    if (!c) return tl::kInvalidHandle;
    if (index != 0 || what != tl::kUrlInfoUrl) return tl::kInvalidIndex;
    // A device handle asks for the grabber's description and a port handle for the camera's. An
    // empty URL means there is none to offer.
    const std::string url = grabber ? c->sim->grabberUrl() : c->sim->url();
    if (url.empty()) return tl::kNotAvailable;
    if (type) *type = tl::kInfoTypeString;
    return copyText(url, buffer, size);
}

#endif

// Logs the call before checking its arguments, so refused reads show up as well. The world lock
// covers just the lookup and the log line; the shared pointer then keeps the camera alive during
// the register access, which has its own lock in the camera.
ZSIM_EXPORT Status GCReadPort(Handle port, uint64_t address, void* buffer, size_t* size) {
    std::shared_ptr<Camera> c;
    bool grabber = false;
    {
        LOCKED_WORLD;
        c = portCamera(w, port, &grabber);
        char line[96];
        std::snprintf(line, sizeof line, "GCReadPort %s%s 0x%llx %zu", grabber ? "grabber " : "",
                      c ? c->sim->deviceId().c_str() : "?",
                      static_cast<unsigned long long>(address), size ? *size : 0);
        logLine(w, line);
    }
    if (!c) return tl::kInvalidHandle;
    if (!buffer || !size) return tl::kInvalidParameter;
    if (!c->plugged) return tl::kIo;
    const bool ok = grabber ? c->sim->grabberRead(address, buffer, *size) : c->sim->read(address, buffer, *size);
    return ok ? tl::kSuccess : tl::kInvalidAddress;
}

ZSIM_EXPORT Status GCWritePort(Handle port, uint64_t address, const void* buffer, size_t* size) {
    std::shared_ptr<Camera> c;
    bool grabber = false;
    {
        LOCKED_WORLD;
        c = portCamera(w, port, &grabber);
        char line[96];
        std::snprintf(line, sizeof line, "GCWritePort %s%s 0x%llx %zu", grabber ? "grabber " : "",
                      c ? c->sim->deviceId().c_str() : "?",
                      static_cast<unsigned long long>(address), size ? *size : 0);
        logLine(w, line);
    }
    if (!c) return tl::kInvalidHandle;
    if (!buffer || !size) return tl::kInvalidParameter;
    // An open handle outlives the camera's removal, so this is how a consumer sees an unplugged
    // device: the handle is still accepted but the transfer fails.
    if (!c->plugged) return tl::kIo;
    const bool ok = grabber ? c->sim->grabberWrite(address, buffer, *size) : c->sim->write(address, buffer, *size);
    return ok ? tl::kSuccess : tl::kInvalidAddress;
}

ZSIM_EXPORT Status DevGetDataStreamID(Handle device, uint32_t index, char* id, size_t* size) {
    LOCKED_WORLD;
    logLine(w, "DevGetDataStreamID");
    if (!as<Device>(w, device, Kind::Device)) return tl::kInvalidHandle;
    if (index != 0) return tl::kInvalidIndex;
    return copyText("Stream0", id, size);
}

ZSIM_EXPORT Status DevOpenDataStream(Handle device, const char* id, Handle* stream) {
    LOCKED_WORLD;
    logLine(w, "DevOpenDataStream");
    Device* d = as<Device>(w, device, Kind::Device);
    if (!d) return tl::kInvalidHandle;
    if (!id || std::strcmp(id, "Stream0") != 0) return tl::kInvalidId;
    if (!stream) return tl::kInvalidParameter;
    // The worker thread is not started here but in DSStartAcquisition, so buffers can be announced
    // and queued beforehand.
    auto* s = new Stream;
    s->cam = d->cam;
    w.live[s] = Kind::Stream;
    *stream = s;
    return tl::kSuccess;
}

ZSIM_EXPORT Status GCRegisterEvent(Handle source, int32_t event, Handle* handle) {
    LOCKED_WORLD;
    logLine(w, "GCRegisterEvent " + std::to_string(event));
    Stream* s = as<Stream>(w, source, Kind::Stream);
    if (!s) return tl::kInvalidHandle;
    if (event != tl::kEventNewBuffer) return tl::kNotImplemented;
    if (!handle) return tl::kInvalidParameter;
    // The event is a member of the stream, so there is one registration at a time;
    // GCUnregisterEvent makes room for another.
    if (s->eventRegistered) return tl::kResourceInUse;
    s->eventRegistered = true;
    w.live[&s->event] = Kind::Event;
    *handle = &s->event;
    return tl::kSuccess;
}

ZSIM_EXPORT Status GCUnregisterEvent(Handle source, int32_t event) {
    LOCKED_WORLD;
    logLine(w, "GCUnregisterEvent " + std::to_string(event));
    Stream* s = as<Stream>(w, source, Kind::Stream);
    if (!s) return tl::kInvalidHandle;
    if (!s->eventRegistered || event != tl::kEventNewBuffer) return tl::kInvalidParameter;
    s->eventRegistered = false;
    w.live.erase(&s->event);
    return tl::kSuccess;
}

ZSIM_EXPORT Status DSAnnounceBuffer(Handle stream, void* data, size_t size, void* user, Handle* buffer) {
    LOCKED_WORLD;
    logLine(w, "DSAnnounceBuffer " + std::to_string(size));
    Stream* s = as<Stream>(w, stream, Kind::Stream);
    if (!s) return tl::kInvalidHandle;
    if (!data || !size || !buffer) return tl::kInvalidParameter;
    std::lock_guard lock(s->m);
    // Counts the refused call too: with failannounce=2 the second announcement fails and the third
    // succeeds. The count is at least 1 here, so the default of 0 does not match.
    if (++s->announces == s->cam->sim->options().failAnnounce) return tl::kResourceExhausted;
    s->announced.push_back(std::make_unique<Buffer>(Buffer{static_cast<uint8_t*>(data), size, user}));
    *buffer = s->announced.back().get();
    return tl::kSuccess;
}

// Hands a buffer to the worker. The handle is compared by address with this stream's own buffers,
// so one announced on another stream is refused.
ZSIM_EXPORT Status DSQueueBuffer(Handle stream, Handle buffer) {
    Stream* s;
    {
        LOCKED_WORLD;
        logLine(w, "DSQueueBuffer");
        s = as<Stream>(w, stream, Kind::Stream);
    }
    if (!s) return tl::kInvalidHandle;
    {
        std::lock_guard lock(s->m);
        auto it = std::find_if(s->announced.begin(), s->announced.end(),
                               [buffer](const auto& b) { return b.get() == buffer; });
        if (it == s->announced.end()) return tl::kInvalidHandle;
        if (std::find(s->input.begin(), s->input.end(), buffer) != s->input.end() ||
            std::find(s->output.begin(), s->output.end(), buffer) != s->output.end())
            return tl::kResourceInUse; // queued twice
        s->input.push_back(static_cast<Buffer*>(buffer));
    }
    s->cv.notify_all();
    return tl::kSuccess;
}

ZSIM_EXPORT Status DSStartAcquisition(Handle stream, int32_t flags, uint64_t) {
    LOCKED_WORLD;
    logLine(w, "DSStartAcquisition " + std::to_string(flags));
    Stream* s = as<Stream>(w, stream, Kind::Stream);
    if (!s) return tl::kInvalidHandle;
    std::lock_guard lock(s->m);
    if (s->acquiring) return tl::kResourceInUse;
    s->acquiring = true;
    // A previous stop left quit set, and a new worker would return at once if it stayed so.
    s->quit = false;
    // Stopping joins the old thread, which makes it non-joinable, so a restart creates a new one.
    // The new worker first needs the stream mutex held here, so it sees the flags already set.
    if (!s->thread.joinable()) s->thread = std::thread(streamLoop, s);
    return tl::kSuccess;
}

ZSIM_EXPORT Status DSStopAcquisition(Handle stream, int32_t flags) {
    Stream* s;
    {
        LOCKED_WORLD;
        logLine(w, "DSStopAcquisition " + std::to_string(flags));
        s = as<Stream>(w, stream, Kind::Stream);
    }
    if (!s) return tl::kInvalidHandle;
    // Called with the world unlocked, so other entry points are not held up while the worker
    // finishes. Both queues keep their buffers, and finished frames can still be collected.
    stopStream(s);
    return tl::kSuccess;
}

ZSIM_EXPORT Status DSClose(Handle stream) {
    Stream* s;
    {
        LOCKED_WORLD;
        logLine(w, "DSClose");
        s = as<Stream>(w, stream, Kind::Stream);
        if (!s) return tl::kInvalidHandle;
        // The handles are withdrawn first, so later lookups fail. The worker must then be joined
        // before the delete, since destroying a joinable std::thread terminates the process.
        w.live.erase(s);
        w.live.erase(&s->event);
    }
    stopStream(s);
    delete s;
    return tl::kSuccess;
}

// Waits for a finished frame and returns its buffer handle with the consumer's user pointer. The
// world lock is dropped before waiting, as holding it would block the other entry points. This
// call is not logged.
ZSIM_EXPORT Status EventGetData(Handle event, void* buffer, size_t* size, uint64_t timeoutMs) {
    Stream* s;
    {
        World& w = world();
        std::lock_guard lock(w.m);
        auto it = w.live.find(event);
        if (it == w.live.end() || it->second != Kind::Event) return tl::kInvalidHandle;
        s = static_cast<Stream::Event*>(event)->owner;
    }
    if (!buffer || !size || *size < sizeof(tl::NewBufferData)) return tl::kBufferTooSmall;
    std::unique_lock lock(s->m);
    const uint32_t failAfter = s->cam->sim->options().failEvent;
    // An option of 0 turns the simulated failure off. With failevent=3, the condition holds from
    // the third delivered frame on, even with nothing in output.
    auto ready = [&] { return !s->output.empty() || (failAfter && s->delivered >= failAfter) || !s->cam->plugged; };
    if (timeoutMs == tl::kInfinite) s->cv.wait(lock, ready);
    else if (!s->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) return tl::kTimeout;
    // Waiting frames are handed out before any failure is reported: kIo comes when the wait ended
    // through failevent or an unplugged camera and output is empty.
    if (s->output.empty()) return tl::kIo;
    Buffer* b = s->output.front();
    s->output.pop_front();
    tl::NewBufferData d{b, b->user};
    std::memcpy(buffer, &d, sizeof d);
    *size = sizeof d;
    return tl::kSuccess;
}

// ---- Controls -----------------------------------------------------------

ZSIM_EXPORT int zsim_gentl_configure(const char* text) {
    World& w = world();
    std::lock_guard lock(w.m);
    return applyWorld(w, text ? text : "");
}

// Builds the default world first if none was set, so the new line adds to it. It takes the same
// syntax as a world line, so an iface line works here too.
ZSIM_EXPORT int zsim_gentl_plug(const char* line) {
    World& w = world();
    std::lock_guard lock(w.m);
    ensureWorld(w);
    return line && applyLine(w, line) ? 0 : -1;
}

ZSIM_EXPORT int zsim_gentl_unplug(const char* deviceId) {
    World& w = world();
    std::shared_ptr<Camera> gone;
    {
        std::lock_guard lock(w.m);
        for (auto it = w.cams.begin(); it != w.cams.end(); ++it)
            if (deviceId && (*it)->sim->deviceId() == deviceId) {
                // Takes a reference before the erase, which could otherwise destroy the camera
                // before its plugged flag is cleared for open ports and streams.
                gone = *it;
                w.cams.erase(it);
                break;
            }
        if (!gone) return -1;
        gone->plugged = false;
    }
    return 0;
}

// Returns the full length without the terminator, so a caller can pass null to learn it and then
// provide one byte more. A log of 10 characters read with size 4 yields 3 characters and a
// terminator, and still returns 10.
ZSIM_EXPORT size_t zsim_gentl_log(char* out, size_t size) {
    World& w = world();
    std::lock_guard lock(w.m);
    if (out && size) {
        const size_t n = std::min(size - 1, w.log.size());
        std::memcpy(out, w.log.data(), n);
        out[n] = 0;
    }
    return w.log.size();
}

ZSIM_EXPORT void zsim_gentl_clear_log() {
    World& w = world();
    std::lock_guard lock(w.m);
    w.log.clear();
    w.logLines = 0;
}

// Reads the registers directly, without a device handle and without a log line, so a test's own
// checks do not appear among the consumer's calls. An unplugged camera has left the list and gives
// -1.
ZSIM_EXPORT int zsim_gentl_read(const char* deviceId, uint64_t address, void* out, size_t length) {
    World& w = world();
    std::shared_ptr<Camera> c;
    {
        std::lock_guard lock(w.m);
        ensureWorld(w);
        for (auto& cam : w.cams)
            if (deviceId && cam->sim->deviceId() == deviceId) c = cam;
    }
    return c && c->sim->read(address, out, length) ? 0 : -1;
}

ZSIM_EXPORT int zsim_gentl_read_grabber(const char* deviceId, uint64_t address, void* out, size_t length) {
    World& w = world();
    std::shared_ptr<Camera> c;
    {
        std::lock_guard lock(w.m);
        for (auto& cam : w.cams)
            if (deviceId && cam->sim->deviceId() == deviceId) c = cam;
    }
    return c && c->sim->grabberRead(address, out, length) ? 0 : -1;
}

// Returns 0 for an unknown or unplugged camera as well as for one that has not delivered a frame.
ZSIM_EXPORT uint32_t zsim_gentl_frames(const char* deviceId) {
    World& w = world();
    std::lock_guard lock(w.m);
    for (auto& cam : w.cams)
        if (deviceId && cam->sim->deviceId() == deviceId) return cam->frames.load();
    return 0;
}
