/*
 * Delivers simulated camera frames to the host from one thread, with the shared state behind
 * m_mutex. init starts that thread and has to come before start, which gives a session its first
 * deadline. run takes the streaming session that is due first, renders into its buffer and calls
 * the host with the mutex released; the host then fetches the frame with pull. Session pointers
 * from the host are looked up in m_sessions before use. m_delivering names the session whose
 * callback is running, so that close and stop can wait for it.
 */
#include "zedranam/NamRuntime.h"

#include <algorithm>
#include <cstring>

namespace zedra::nam {

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFail = -1;
constexpr int32_t kBadArgument = -2;
// Positive, unlike the errors: pull was called properly but no new frame has come since the last
// one.
constexpr int32_t kNoFrame = 1;
constexpr uint32_t kAutoExposureFrames = 10;

} // namespace

Runtime& Runtime::instance()
{
    // Never destroyed: hosts may call in from their own exit handlers.
    static Runtime* r = new Runtime;
    return *r;
}

Runtime::~Runtime() { fini(); }

// May be called again: the callback and its context are replaced and a running thread is kept.
void Runtime::init(ZnEventCallback fn, void* ctx)
{
    std::lock_guard lk(m_mutex);
    m_callback = fn;
    m_initCtx = ctx;
    // A host that starts listening learns of the cameras already there.
    m_announceDevices = fn && simCameraCount() > 0;
    m_cv.notify_all();
    if (!m_thread.joinable()) {
        m_stopping = false;
        m_thread = std::thread([this] { run(); });
    }
}

void Runtime::fini()
{
    std::unique_lock lk(m_mutex);
    // closeLocked can release the mutex while it waits, so the list is looked at afresh each time
    // round.
    while (!m_sessions.empty())
        closeLocked(lk, m_sessions.back());
    m_stopping = true;
    m_callback = nullptr;
    m_cv.notify_all();
    // Moved to a local so that the join happens without the mutex, which run needs in order to see
    // m_stopping. m_thread is left empty, so start fails until init has made a new thread.
    std::thread t = std::move(m_thread);
    lk.unlock();
    if (t.joinable()) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach(); // called from our own callback: the loop ends by itself
        else
            t.join();
    }
}

// Compares addresses without following s. The caller holds m_mutex.
bool Runtime::live(Session* s) const
{
    return s && std::find(m_sessions.begin(), m_sessions.end(), s) != m_sessions.end();
}

// Creates cameras up to the current count, then searches by id. With a null device it only creates
// them, which is what enumerate needs. The caller holds m_mutex.
SimCamera* Runtime::cameraFor(const ZnDevice* device)
{
    const int count = simCameraCount();
    while (static_cast<int>(m_cameras.size()) < count)
        m_cameras.push_back(std::make_unique<SimCamera>(static_cast<int>(m_cameras.size())));
    if (!device)
        return nullptr;
    for (int i = 0; i < count; ++i)
        if (strncmp(m_cameras[static_cast<size_t>(i)]->record().id, device->id, sizeof device->id) == 0)
            return m_cameras[static_cast<size_t>(i)].get();
    return nullptr;
}

int32_t Runtime::enumerate(ZnDevice* list, int32_t capacity)
{
    if (!list || capacity <= 0)
        return 0;
    std::lock_guard lk(m_mutex);
    cameraFor(nullptr);
    const int n = std::min({simCameraCount(), static_cast<int>(capacity), ZN_MAX_DEVICES});
    for (int i = 0; i < n; ++i)
        list[i] = m_cameras[static_cast<size_t>(i)]->record();
    return n;
}

Session* Runtime::open(const ZnDevice* device)
{
    std::lock_guard lk(m_mutex);
    SimCamera* cam = cameraFor(device);
    if (!cam)
        return nullptr;
    for (Session* s : m_sessions)
        if (s->camera == cam)
            return nullptr; // one host at a time
    // The frame size is fixed here for the life of the session: the buffer, pull and the recorder
    // all rely on it.
    auto* s = new Session;
    s->camera = cam;
    const Resolution r = cam->currentResolution();
    s->width = r.width;
    s->height = r.height;
    s->frame.assign(size_t(paddedRowBytes(uint32_t(r.width))) * size_t(r.height), 0);
    m_sessions.push_back(s);
    return s;
}

// Needs m_mutex held through lk, and s is freed on return. A call from inside a callback doesn't
// wait, since the delivery thread would be waiting for itself.
void Runtime::closeLocked(std::unique_lock<std::mutex>& lk, Session* s)
{
    // Cleared before the wait, which releases the mutex: run would otherwise pick the session
    // again.
    s->streaming = false;
    // No event for this camera may still be on its way once close returns.
    if (m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id())
        m_cv.wait(lk, [&] { return m_delivering != s; });
    m_sessions.erase(std::find(m_sessions.begin(), m_sessions.end(), s));
    if (s->recorder)
        s->recorder->close();
    delete s;
}

void Runtime::close(Session* s)
{
    std::unique_lock lk(m_mutex);
    if (live(s))
        closeLocked(lk, s);
}

int32_t Runtime::start(Session* s, void* ctx)
{
    std::lock_guard lk(m_mutex);
    if (!live(s))
        return kBadArgument;
    if (!m_thread.joinable())
        return kFail; // _Init has not run: there is no thread to deliver events
    // Starting a session that already streams only changes its context; the deadline stays.
    s->ctx = ctx;
    if (!s->streaming) {
        s->streaming = true;
        s->due = std::chrono::steady_clock::now() + kFramePeriod;
        m_cv.notify_all();
    }
    return kOk;
}

int32_t Runtime::stop(Session* s)
{
    std::unique_lock lk(m_mutex);
    if (!live(s))
        return kBadArgument;
    s->streaming = false;
    if (std::this_thread::get_id() != m_thread.get_id())
        m_cv.wait(lk, [&] { return m_delivering != s; });
    return kOk;
}

int32_t Runtime::pull(Session* s, void* buffer, int32_t bits, int32_t* width, int32_t* height)
{
    std::lock_guard lk(m_mutex);
    if (!live(s) || !buffer || bits != 24)
        return kBadArgument;
    if (!s->fresh)
        return kNoFrame;
    // Copies the whole frame, so the buffer must hold every row with its padding. Each frame can
    // be pulled once, and one not pulled in time is overwritten by the next.
    std::memcpy(buffer, s->frame.data(), s->frame.size());
    s->fresh = false;
    if (width)
        *width = s->width;
    if (height)
        *height = s->height;
    return kOk;
}

int32_t Runtime::getPara(Session* s, uint32_t id, int32_t* value)
{
    std::lock_guard lk(m_mutex);
    if (!live(s) || !value)
        return kBadArgument;
    return s->camera->getPara(id, value);
}

int32_t Runtime::putPara(Session* s, uint32_t id, int32_t value)
{
    std::lock_guard lk(m_mutex);
    if (!live(s))
        return kBadArgument;
    return s->camera->putPara(id, value);
}

int32_t Runtime::getDevice(Session* s, ZnDevice* out)
{
    std::lock_guard lk(m_mutex);
    if (!live(s) || !out)
        return kBadArgument;
    *out = s->camera->record();
    return kOk;
}

int32_t Runtime::getSize(Session* s, int32_t* width, int32_t* height)
{
    std::lock_guard lk(m_mutex);
    if (!live(s) || !width || !height)
        return kBadArgument;
    *width = s->width;
    *height = s->height;
    return kOk;
}

int32_t Runtime::resolutions(const ZnDevice* device, int32_t* table)
{
    if (!table)
        return 0;
    std::lock_guard lk(m_mutex);
    SimCamera* cam = cameraFor(device);
    if (!cam)
        return 0;
    const auto& list = cam->resolutions();
    const int n = std::min(static_cast<int>(list.size()), ZN_MAX_RESOLUTIONS);
    for (int i = 0; i < n; ++i) {
        // Widths fill the table from the start and heights from ZN_MAX_RESOLUTIONS on, so entry i
        // of both belongs to one resolution.
        table[i] = list[static_cast<size_t>(i)].width;
        table[ZN_MAX_RESOLUTIONS + i] = list[static_cast<size_t>(i)].height;
    }
    return n;
}

int32_t Runtime::record(Session* s, const char* path)
{
    std::lock_guard lk(m_mutex);
    if (!live(s))
        return kBadArgument;
    // A running recording is finished first, whatever the path. A null or empty path therefore
    // just stops recording.
    if (s->recorder) {
        s->recorder->close();
        s->recorder.reset();
    }
    if (!path || !*path)
        return kOk;
    s->recorder = openVideoWriter(path, s->width, s->height,
                                  static_cast<int>(std::chrono::seconds(1) / kFramePeriod));
    s->recordStart = std::chrono::steady_clock::now();
    return s->recorder ? kOk : kFail;
}

uint32_t Runtime::priFlag(uint32_t set, uint32_t clear)
{
    std::lock_guard lk(m_mutex);
    // A bit in both arguments ends up set: flags 0110 with set 0001 and clear 0011 give 0101. Two
    // zeros just read the flags.
    m_priFlags = set | (m_priFlags & ~clear);
    return m_priFlags;
}

void Runtime::run()
{
    std::unique_lock lk(m_mutex);
    while (!m_stopping) {
        if (m_announceDevices) {
            // Cleared before the mutex is released, so an init made during the callback can ask
            // for another announcement.
            m_announceDevices = false;
            const ZnEventCallback fn = m_callback;
            void* ctx = m_initCtx;
            if (fn) {
                lk.unlock();
                fn(ZN_EVENT_DEVICES, 0, ctx);
                lk.lock();
            }
            continue;
        }
        Session* next = nullptr;
        for (Session* s : m_sessions)
            if (s->streaming && (!next || s->due < next->due))
                next = s;
        if (!next) {
            // Nothing streams, so there is no deadline to wait for; start, init and fini wake the
            // thread.
            m_cv.wait(lk);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now < next->due) {
            // A copy: the wait reads its deadline again after waking, when a
            // close may have freed the session.
            const auto due = next->due;
            m_cv.wait_until(lk, due);
            continue;
        }
        // Counted from the old deadline, so small delays don't add up. With a 40 ms period, a
        // frame due at 100 and made at 103 is followed by one at 140; made at 190, by one at 230.
        next->due += kFramePeriod;
        if (next->due < now)
            next->due = now + kFramePeriod; // fell behind: do not burst
        // Rendered under the mutex, so pull can't copy a half-drawn frame.
        next->camera->render(next->frame.data(), next->width, next->height, next->frameNo++);
        next->fresh = true;
        if (next->recorder) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - next->recordStart);
            next->recorder->write(next->frame.data(), static_cast<uint32_t>(ms.count()));
        }
        // Auto exposure adjusts every tenth frame and announces what it changed.
        const bool adjust = next->frameNo % kAutoExposureFrames == 0;
        const uint32_t changed = adjust ? next->camera->autoExposureStep(next->frame.data(), next->width, next->height) : 0;
        const uint32_t balanced = adjust ? next->camera->autoWhiteBalanceStep() : 0;
        const ZnEventCallback fn = m_callback;
        void* ctx = next->ctx;
        // Without a callback the frame is still rendered, recorded and ready to pull.
        if (!fn)
            continue;
        // Set before the mutex is released, so a close on another thread sees it and waits.
        m_delivering = next;
        lk.unlock();
        fn(ZN_EVENT_IMAGE, 0, ctx);
        if (changed)
            fn(ZN_EVENT_PARAMETER, changed, ctx);
        if (balanced)
            fn(ZN_EVENT_PARAMETER, balanced, ctx);
        // The host may have closed the session inside its callback, so next isn't followed from
        // here on; the calls above use local copies.
        lk.lock();
        m_delivering = nullptr;
        m_cv.notify_all();
    }
}

} // namespace zedra::nam
