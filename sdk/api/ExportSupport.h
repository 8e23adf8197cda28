// Shared helpers of the export layer: handle lookup, the API trace line,
// secondary-interface lookup and bounded copies into caller buffers.
#pragma once
#include <zedracam.h>
#include "sdk/runtime/Trace.h"
#include "sdk/core/CameraRegistry.h"
#include "sdk/core/ICam.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zedra {

// The camera behind a handle the caller got from an open export and has not
// closed; null for a null, closed or made-up handle.
inline ICam* liveCam(HZedracam h) { return findCamera(h); }

template <class I>
I* queryInterface(ICam* cam, const Guid& iid) {
    void* p = nullptr;
    if (cam->QueryInterface(iid, &p) < 0) return nullptr;
    return static_cast<I*>(p);
}

// Wide text for a "%ls" trace argument (null traces as empty text).
class TraceText {
public:
    explicit TraceText(const zwchar* s) {
        if (s)
            for (; *s; ++s) text_.push_back(static_cast<wchar_t>(*s));
    }
    const wchar_t* c_str() const { return text_.c_str(); }

private:
    std::wstring text_;
};

template <class T>
inline void* tp(T* p) { return const_cast<void*>(reinterpret_cast<const void*>(p)); }
template <class R, class... A>
inline void* tp(R (*fn)(A...)) { return reinterpret_cast<void*>(fn); }

// Copies text with its terminator into a buffer of capacity bytes, cutting it
// to fit; the buffer always ends up terminated.
inline void copyBounded(char* dst, const char* src, size_t capacity) {
    if (!dst || capacity == 0) return;
    size_t n = src ? strnlen(src, capacity - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

inline void copyBounded(zwchar* dst, const std::u16string& src, size_t capacity) {
    if (!dst || capacity == 0) return;
    size_t n = std::min(src.size(), capacity - 1);
    std::copy_n(src.data(), n, dst);
    dst[n] = u'\0';
}

// Copies at most ZEDRACAM_MAX_DEVICES records into the caller's array (null:
// none) and answers how many records that is.
template <class Record>
uint32_t copyDeviceRecords(const std::vector<Record>& list, Record* out) {
    size_t n = std::min<size_t>(list.size(), ZEDRACAM_MAX_DEVICES);
    if (out) std::copy_n(list.begin(), n, out);
    return static_cast<uint32_t>(n);
}

} // namespace zedra

// The API line of an export: "Orvocam_<name>" with the printf-style arguments,
// written when the debug or verbose level is on.
#define ZAPI_TRACE(name, ...) \
    do { if (::zedra::traceDebugOn()) ::zedra::trace_api("Orvocam_" name, __VA_ARGS__); } while (0)
// The same for the few exports whose trace name is their own name.
#define ZAPI_TRACE_AS(name, ...) \
    do { if (::zedra::traceDebugOn()) ::zedra::trace_api(name, __VA_ARGS__); } while (0)

// Body of the plain forwarding exports: a dead handle is an invalid argument.
#define ZAPI_FORWARD(h, call)                     \
    do {                                          \
        ::zedra::ICam* cam_ = ::zedra::liveCam(h); \
        if (!cam_) return ZC_E_INVALIDARG;        \
        return cam_->call;                        \
    } while (0)

// The int-valued property pairs share one shape: a traced put and a plain get.
#define ZAPI_INT_PROPERTY(Name)                                                    \
    ZEDRACAM_API HRESULT Zedracam_put_##Name(HZedracam h, int32_t value) {         \
        ZAPI_TRACE("put_" #Name, "%p, %d", ::zedra::tp(h), value);                 \
        ZAPI_FORWARD(h, put_##Name(value));                                        \
    }                                                                              \
    ZEDRACAM_API HRESULT Zedracam_get_##Name(HZedracam h, int32_t* value) {        \
        ZAPI_FORWARD(h, get_##Name(value));                                        \
    }
