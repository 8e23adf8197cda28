// Vector bodies of the per-sample kernels, written once with GCC vector
// types. Each including file sets VB (16 or 32 bytes) and the instruction set
// (ZEDRA_SIMD_TARGET_BEGIN), inside an anonymous namespace, so every body here
// is compiled separately per instruction set and never leaks into other code.
// Included by PixelKernelsSse2.cpp, PixelKernelsSse41.cpp and PixelKernelsAvx2.cpp.

// Every helper here has internal linkage and is inlined, so the ABI of wide
// vector arguments never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef uint8_t vu8 __attribute__((vector_size(VB)));
typedef uint16_t vu16 __attribute__((vector_size(VB)));
typedef uint32_t vu32 __attribute__((vector_size(VB)));
typedef uint8_t vu8h __attribute__((vector_size(VB / 2)));
typedef uint32_t vu32w8 __attribute__((vector_size(VB * 4)));   // one vu8 widened
typedef uint32_t vu32w16 __attribute__((vector_size(VB * 2)));  // one vu16 widened

template <class V> inline V loadv(const void* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V> inline void storev(void* p, V v) { __builtin_memcpy(p, &v, sizeof v); }

// One run: scalar head up to the first vector boundary, whole vectors, scalar tail.
template <class T, class V, class S, class F>
inline void runAligned(T* p, size_t n, S scalar, F vec) {
    constexpr size_t lanes = VB / sizeof(T);
    size_t head = ((VB - (uintptr_t(p) % VB)) % VB) / sizeof(T);
    if (head > n) head = n;
    size_t i = 0;
    for (; i < head; ++i) p[i] = scalar(p[i]);
    for (; i + lanes <= n; i += lanes) storev(p + i, vec(loadv<V>(p + i)));
    for (; i < n; ++i) p[i] = scalar(p[i]);
}

// Row-wise members: the frame is one run when rows carry no padding.
template <class T, class F>
inline void rowsOrRun(T* data, size_t rowLen, size_t stride, size_t rows, F run) {
    if (rowLen == stride) {
        run(data, rowLen * rows);
        return;
    }
    for (size_t y = 0; y < rows; ++y) run(data + y * stride, rowLen);
}

inline void negRun8(uint8_t* p, size_t n) {
    runAligned<uint8_t, vu8>(p, n, [](uint8_t v) { return uint8_t(255 - v); }, [](vu8 v) { return ~v; });
}

inline void negRun16(uint16_t* p, size_t n, uint16_t max) {
    const vu16 m = vu16{} + max;
    runAligned<uint16_t, vu16>(p, n, [max](uint16_t v) { return uint16_t(max - v); },
                               [m](vu16 v) { return vu16(m - v); });
}

inline void subSatRun8(uint8_t* p, size_t n, uint8_t d) {
    const vu8 dv = vu8{} + d;
    runAligned<uint8_t, vu8>(p, n, [d](uint8_t v) { return uint8_t(v > d ? v - d : 0); },
                             [dv](vu8 v) { return vu8((vu8)(v > dv) & vu8(v - dv)); });
}

inline void subSatRun16(uint16_t* p, size_t n, uint16_t d) {
    const vu16 dv = vu16{} + d;
    runAligned<uint16_t, vu16>(p, n, [d](uint16_t v) { return uint16_t(v > d ? v - d : 0); },
                               [dv](vu16 v) { return vu16((vu16)(v > dv) & vu16(v - dv)); });
}

inline void shiftRun16(uint16_t* p, size_t n, int count) {
    if (count > 0) {
        runAligned<uint16_t, vu16>(p, n, [count](uint16_t v) { return uint16_t(v << count); },
                                   [count](vu16 v) { return vu16(v << count); });
    } else {
        const int c = -count;
        runAligned<uint16_t, vu16>(p, n, [c](uint16_t v) { return uint16_t(v >> c); },
                                   [c](vu16 v) { return vu16(v >> c); });
    }
}

// Dark frame read in lock-step with the frame: both must sit equally far from
// a vector boundary, which the callers check before calling.
template <class T, class V>
inline void dfcRun(T* p, const T* dark, size_t n) {
    constexpr size_t lanes = VB / sizeof(T);
    size_t head = ((VB - (uintptr_t(p) % VB)) % VB) / sizeof(T);
    if (head > n) head = n;
    size_t i = 0;
    for (; i < head; ++i) p[i] = T(p[i] > dark[i] ? p[i] - dark[i] : 0);
    for (; i + lanes <= n; i += lanes) {
        const V v = loadv<V>(p + i), d = loadv<V>(dark + i);
        storev(p + i, V((V)(v > d) & V(v - d)));
    }
    for (; i < n; ++i) p[i] = T(p[i] > dark[i] ? p[i] - dark[i] : 0);
}

// Flat field: no head, unaligned vectors from the first sample.
inline void ffcRun8(uint8_t* p, const uint32_t* g, size_t n, uint32_t max) {
    const vu32w8 mv = vu32w8{} + max;
    size_t i = 0;
    for (; i + VB <= n; i += VB) {
        vu32w8 x = __builtin_convertvector(loadv<vu8>(p + i), vu32w8) * loadv<vu32w8>(g + i);
        x >>= 12;
        x = x < mv ? x : mv;
        storev(p + i, __builtin_convertvector(x, vu8));
    }
    for (; i < n; ++i) {
        const uint32_t x = (uint32_t(p[i]) * g[i]) >> 12;
        p[i] = uint8_t(x < max ? x : max);
    }
}

inline void ffcRun16(uint16_t* p, const uint32_t* g, size_t n, uint32_t max) {
    constexpr size_t lanes = VB / 2;
    const vu32w16 mv = vu32w16{} + max;
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        vu32w16 x = __builtin_convertvector(loadv<vu16>(p + i), vu32w16) * loadv<vu32w16>(g + i);
        x >>= 12;
        x = x < mv ? x : mv;
        storev(p + i, __builtin_convertvector(x, vu16));
    }
    for (; i < n; ++i) {
        const uint32_t x = (uint32_t(p[i]) * g[i]) >> 12;
        p[i] = uint16_t(x < max ? x : max);
    }
}

// Low byte of v >> shift, from words to bytes; no head.
inline void convertRun(const uint16_t* s, uint8_t* d, size_t n, int shift) {
    constexpr size_t lanes = VB / 2;
    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        storev(d + i, __builtin_convertvector(vu16(loadv<vu16>(s + i) >> shift), vu8h));
    for (; i < n; ++i) d[i] = uint8_t(s[i] >> shift);
}
