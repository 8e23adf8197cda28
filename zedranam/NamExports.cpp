// The library's exported entries: check the handle kind and forward.
#include "zedranam/zedranam.h"

#include "zedranam/MjpegDecoder.h"
#include "zedranam/NamRuntime.h"
#include "zedranam/VideoWriter.h"

#include <algorithm>
#include <mutex>
#include <vector>

using namespace zedra::nam;

namespace {

// Video writers and decoders handed out, so that a stale or foreign pointer
// is refused instead of followed.
template <typename T>
class Registry {
public:
    // Takes ownership and returns the bare pointer as the host's handle. It stays valid until
    // take, since a growing vector moves the owning pointers and not the objects.
    T* add(std::unique_ptr<T> p)
    {
        std::lock_guard lk(m_mutex);
        m_items.push_back(std::move(p));
        return m_items.back().get();
    }
    // Removes the item and passes its ownership to the caller, or returns null for an unknown
    // pointer. p is only compared, never followed, so closing a handle twice finds nothing the
    // second time.
    std::unique_ptr<T> take(void* p)
    {
        std::lock_guard lk(m_mutex);
        auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto& q) { return q.get() == p; });
        if (it == m_items.end())
            return nullptr;
        // Moved out before the erase, which would otherwise destroy the object.
        std::unique_ptr<T> out = std::move(*it);
        m_items.erase(it);
        return out;
    }
    // Runs fn on the item under the registry's lock; false for an unknown pointer.
    template <typename F>
    bool with(void* p, F&& fn)
    {
        // The lock is held while fn runs, so a close from another thread waits until a write or
        // decode is over. It also means that calls on different items take turns, and that fn must
        // not use the same registry: the mutex isn't recursive.
        std::lock_guard lk(m_mutex);
        for (auto& q : m_items)
            if (q.get() == p) {
                fn(*q);
                return true;
            }
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<T>> m_items;
};

// Created at the first call and never destroyed, so a call made while the process exits still
// finds it.
Registry<VideoWriter>& writers()
{
    static auto* r = new Registry<VideoWriter>;
    return *r;
}

Registry<MjpegDecoder>& decoders()
{
    static auto* r = new Registry<MjpegDecoder>;
    return *r;
}

// Only a cast. Runtime looks the pointer up among its open sessions before it follows it.
Session* session(void* handle) { return static_cast<Session*>(handle); }

} // namespace

ZEDRANAM_API const char* DllPrefix(void) { return "Zedranam"; }

ZEDRANAM_API int32_t Zedranam_Enum(ZnDevice* list, int32_t capacity)
{
    return Runtime::instance().enumerate(list, capacity);
}

ZEDRANAM_API void Zedranam_Init(ZnEventCallback fn, void* ctx) { Runtime::instance().init(fn, ctx); }

ZEDRANAM_API void Zedranam_Fini(void) { Runtime::instance().fini(); }

ZEDRANAM_API void* Zedranam_Open(const ZnDevice* device) { return Runtime::instance().open(device); }

ZEDRANAM_API void Zedranam_Close(void* handle) { Runtime::instance().close(session(handle)); }

ZEDRANAM_API int32_t Zedranam_StartPullModeWithCallback(void* handle, void* ctx)
{
    return Runtime::instance().start(session(handle), ctx);
}

ZEDRANAM_API int32_t Zedranam_Stop(void* handle) { return Runtime::instance().stop(session(handle)); }

ZEDRANAM_API int32_t Zedranam_get_Para(void* handle, uint32_t id, int32_t* value)
{
    return Runtime::instance().getPara(session(handle), id, value);
}

ZEDRANAM_API int32_t Zedranam_put_Para(void* handle, uint32_t id, int32_t value)
{
    return Runtime::instance().putPara(session(handle), id, value);
}

ZEDRANAM_API int32_t Zedranam_get_Device(void* handle, ZnDevice* device)
{
    return Runtime::instance().getDevice(session(handle), device);
}

ZEDRANAM_API int32_t Zedranam_get_Size(void* handle, int32_t* width, int32_t* height)
{
    return Runtime::instance().getSize(session(handle), width, height);
}

ZEDRANAM_API int32_t Zedranam_get_Resolution(const ZnDevice* device, int32_t table[128])
{
    return Runtime::instance().resolutions(device, table);
}

ZEDRANAM_API int32_t Zedranam_PullImage(void* handle, void* buffer, int32_t bits, int32_t* width, int32_t* height)
{
    return Runtime::instance().pull(session(handle), buffer, bits, width, height);
}

ZEDRANAM_API uint32_t Zedranam_PriFlag(uint32_t set, uint32_t clear) { return Runtime::instance().priFlag(set, clear); }

ZEDRANAM_API int32_t Zedranam_Record(void* handle, const char* utf8Path)
{
    return Runtime::instance().record(session(handle), utf8Path);
}

// Quality and flags are accepted and ignored. Null when there is no path or the writer can't be
// opened.
ZEDRANAM_API void* Zedranam_OpenVideo(int32_t width, int32_t height, int32_t frameRate, int32_t bitRate,
                                      int32_t /*quality*/, const char* utf8Path, int32_t /*flags*/)
{
    if (!utf8Path)
        return nullptr;
    auto w = openVideoWriter(utf8Path, width, height, frameRate, bitRate);
    return w ? writers().add(std::move(w)) : nullptr;
}

ZEDRANAM_API int32_t Zedranam_WriteVideo(void* video, const void* frame, uint32_t elapsedMs)
{
    bool ok = false;
    // An unknown handle gives -2, while a known writer that failed to take the frame gives -1.
    if (!writers().with(video, [&](VideoWriter& w) { ok = w.write(static_cast<const uint8_t*>(frame), elapsedMs); }))
        return -2;
    return ok ? 0 : -1;
}

ZEDRANAM_API void Zedranam_CloseVideo(void* video)
{
    // The writer has left the registry by now, so finishing the file doesn't hold up other
    // writers.
    if (auto w = writers().take(video))
        w->close();
}

ZEDRANAM_API void* MJPGDecoderOpen(uint32_t fourcc, int32_t width, int32_t height)
{
    // The limits keep a frame's byte count within a signed 32-bit number: 16384 x 16384 x 3 is
    // 805306368.
    if (fourcc != ZN_FOURCC_MJPG || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    return decoders().add(std::make_unique<MjpegDecoder>(width, height));
}

ZEDRANAM_API int32_t MJPGDecoderDecode(void* decoder, const void* data, int32_t length, void* output)
{
    // This value stays when the decoder is unknown, so the host sees the same code as for a bad
    // argument.
    int32_t r = kDecodeBadArgument;
    decoders().with(decoder, [&](MjpegDecoder& d) {
        r = d.decode(static_cast<const uint8_t*>(data), length, static_cast<uint8_t*>(output));
    });
    return r;
}

// Dropping the returned owner destroys the decoder.
ZEDRANAM_API void MJPGDecoderClose(void* decoder) { decoders().take(decoder); }
