// VNG sites in vectors, written once with GCC vector types; VB (16 or 32
// bytes) and the instruction set come from the including file. Lanes are the
// sites x0, x0 + 2, ...: a sample R(dx, dy) of every lane is one unaligned
// load at x0 + dx of its row, read as lanes twice the sample width and masked
// to the low sample (the even one). Bytes use 16-bit lanes, words 32-bit.
// The mean colour difference divides in single precision: |d| < 2^20 and
// n <= 8 keep the truncated float quotient equal to the integer one.
#pragma GCC diagnostic ignored "-Wpsabi"

template <class T> struct VngLane;
template <> struct VngLane<uint8_t> { using L = int16_t; static constexpr L mask = 0xFF; };
template <> struct VngLane<uint16_t> { using L = int32_t; static constexpr L mask = L(0xFFFF); };

template <class T>
struct VngVec {
    using L = typename VngLane<T>::L;
    static constexpr int N = VB / sizeof(L);
    typedef L V __attribute__((vector_size(VB)));
    typedef float F __attribute__((vector_size(N * 4)));

    static V splat(L x) { return V{} + x; }
    static V at(const T* p) {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v & VngLane<T>::mask;
    }
    static V ad(V a, V b) {
        const V d = a - b;  // samples are far below the lane's range
        return d < 0 ? -d : d;
    }
    static V half(V a, V b) { return ad(a, b) >> 1; }
    static V min(V a, V b) { return a < b ? a : b; }
    static V max(V a, V b) { return a > b ? a : b; }
    static V divTrunc(V d, V n) {
        return __builtin_convertvector(__builtin_convertvector(d, F) / __builtin_convertvector(n, F), V);
    }
};

template <class T>
int32_t vngSites(const T* const rows[5], int32_t x0, int32_t count, bool green, T* out, uint32_t bpp, uint32_t ca,
                 uint32_t cb, uint32_t own, int32_t maxValue) {
    using W = VngVec<T>;
    using V = typename W::V;
    using L = typename W::L;
    constexpr int N = W::N;
    const V zero = W::splat(0), top = W::splat(L(maxValue));
    int32_t done = 0;
    for (; done + N <= count; done += N) {
        const int32_t x = x0 + 2 * done;
#define R(dx, dy) W::at(rows[(dy) + 2] + x + (dx))
        const V r0 = R(0, 0);
        V g[8], e[8][3];
        if (!green) {
            g[0] = W::ad(R(0, -1), R(0, 1)) + W::ad(R(0, -2), r0) + W::half(R(-1, -1), R(-1, 1)) +
                   W::half(R(-1, -2), R(-1, 0)) + W::half(R(1, -1), R(1, 1)) + W::half(R(1, -2), R(1, 0));
            g[1] = W::ad(R(-1, 0), R(1, 0)) + W::ad(R(2, 0), r0) + W::half(R(-1, -1), R(1, -1)) +
                   W::half(R(-1, 1), R(1, 1)) + W::half(R(2, -1), R(0, -1)) + W::half(R(2, 1), R(0, 1));
            g[2] = W::ad(R(-1, 0), R(1, 0)) + W::ad(R(-2, 0), r0) + W::half(R(-1, -1), R(1, -1)) +
                   W::half(R(-1, 1), R(1, 1)) + W::half(R(-2, -1), R(0, -1)) + W::half(R(-2, 1), R(0, 1));
            g[3] = W::ad(R(0, -1), R(0, 1)) + W::ad(R(0, 2), r0) + W::half(R(-1, -1), R(-1, 1)) +
                   W::half(R(-1, 2), R(-1, 0)) + W::half(R(1, -1), R(1, 1)) + W::half(R(1, 2), R(1, 0));
            g[4] = W::ad(R(-1, 1), R(1, -1)) + W::ad(R(2, -2), r0) + W::half(R(-1, 0), R(0, -1)) +
                   W::half(R(1, -2), R(0, -1)) + W::half(R(1, 0), R(0, 1)) + W::half(R(1, 0), R(2, -1));
            g[5] = W::ad(R(-1, -1), R(1, 1)) + W::ad(R(2, 2), r0) + W::half(R(-1, 0), R(0, 1)) +
                   W::half(R(1, 2), R(0, 1)) + W::half(R(1, 0), R(0, -1)) + W::half(R(1, 0), R(2, 1));
            g[6] = W::ad(R(-1, -1), R(1, 1)) + W::ad(R(-2, -2), r0) + W::half(R(-1, -2), R(0, -1)) +
                   W::half(R(-1, 0), R(0, 1)) + W::half(R(-1, 0), R(-2, -1)) + W::half(R(1, 0), R(0, -1));
            g[7] = W::ad(R(-1, 1), R(1, -1)) + W::ad(R(-2, 2), r0) + W::half(R(-1, 2), R(0, 1)) +
                   W::half(R(-1, 0), R(0, -1)) + W::half(R(-1, 0), R(-2, 1)) + W::half(R(1, 0), R(0, 1));
            const V E[8][3] = {
                {R(0, -1), (R(-1, -1) + R(1, -1)) >> 1, (R(0, -2) + r0) >> 1},
                {R(1, 0), (R(1, -1) + R(1, 1)) >> 1, (R(2, 0) + r0) >> 1},
                {R(-1, 0), (R(-1, -1) + R(-1, 1)) >> 1, (R(-2, 0) + r0) >> 1},
                {R(0, 1), (R(-1, 1) + R(1, 1)) >> 1, (R(0, 2) + r0) >> 1},
                {(R(1, -2) + R(1, 0) + R(2, -1) + R(0, -1)) >> 2, R(1, -1), (R(2, -2) + r0) >> 1},
                {(R(1, 2) + R(1, 0) + R(2, 1) + R(0, 1)) >> 2, R(1, 1), (R(2, 2) + r0) >> 1},
                {(R(-1, -2) + R(-1, 0) + R(-2, -1) + R(0, -1)) >> 2, R(-1, -1), (R(-2, -2) + r0) >> 1},
                {(R(-1, 2) + R(-1, 0) + R(-2, 1) + R(0, 1)) >> 2, R(-1, 1), (R(-2, 2) + r0) >> 1},
            };
            for (int i = 0; i < 8; ++i)
                for (int k = 0; k < 3; ++k) e[i][k] = E[i][k];
        } else {
            g[0] = W::ad(R(0, -1), R(0, 1)) + W::ad(R(0, -2), r0) + W::half(R(-1, -1), R(-1, 1)) +
                   W::half(R(1, -1), R(1, 1)) + W::half(R(-1, -2), R(-1, 0)) + W::half(R(1, -2), R(1, 0));
            g[1] = W::ad(R(2, 0), r0) + W::ad(R(-1, 0), R(1, 0)) + W::half(R(2, -1), R(0, -1)) +
                   W::half(R(2, 1), R(0, 1)) + W::half(R(-1, -1), R(1, -1)) + W::half(R(-1, 1), R(1, 1));
            g[2] = W::ad(R(-2, 0), r0) + W::ad(R(-1, 0), R(1, 0)) + W::half(R(-2, -1), R(0, -1)) +
                   W::half(R(-2, 1), R(0, 1)) + W::half(R(-1, -1), R(1, -1)) + W::half(R(-1, 1), R(1, 1));
            g[3] = W::ad(R(0, -1), R(0, 1)) + W::ad(R(0, 2), r0) + W::half(R(-1, -1), R(-1, 1)) +
                   W::half(R(1, -1), R(1, 1)) + W::half(R(-1, 2), R(-1, 0)) + W::half(R(1, 2), R(1, 0));
            g[4] = W::ad(R(2, -1), R(0, 1)) + W::ad(R(-1, 1), R(1, -1)) + W::ad(R(2, -2), r0) + W::ad(R(-1, 0), R(1, -2));
            g[5] = W::ad(R(2, 1), R(0, -1)) + W::ad(R(-1, -1), R(1, 1)) + W::ad(R(2, 2), r0) + W::ad(R(-1, 0), R(1, 2));
            g[6] = W::ad(R(-2, -1), R(0, 1)) + W::ad(R(-1, -1), R(1, 1)) + W::ad(R(-2, -2), r0) +
                   W::ad(R(-1, -2), R(1, 0));
            g[7] = W::ad(R(-2, 1), R(0, -1)) + W::ad(R(-1, 1), R(1, -1)) + W::ad(R(-2, 2), r0) + W::ad(R(-1, 2), R(1, 0));
            const V E[8][3] = {
                {(R(-1, -2) + R(-1, 0) + R(1, -2) + R(1, 0)) >> 2, R(0, -1), (R(0, -2) + r0) >> 1},
                {R(1, 0), (R(2, -1) + R(2, 1) + R(0, -1) + R(0, 1)) >> 2, (R(2, 0) + r0) >> 1},
                {R(-1, 0), (R(-2, -1) + R(-2, 1) + R(0, -1) + R(0, 1)) >> 2, (R(-2, 0) + r0) >> 1},
                {(R(-1, 2) + R(-1, 0) + R(1, 2) + R(1, 0)) >> 2, R(0, 1), (R(0, 2) + r0) >> 1},
                {(R(1, -2) + R(1, 0)) >> 1, (R(2, -1) + R(0, -1)) >> 1, R(1, -1)},
                {(R(1, 2) + R(1, 0)) >> 1, (R(2, 1) + R(0, 1)) >> 1, R(1, 1)},
                {(R(-1, -2) + R(-1, 0)) >> 1, (R(-2, -1) + R(0, -1)) >> 1, R(-1, -1)},
                {(R(-1, 2) + R(-1, 0)) >> 1, (R(-2, 1) + R(0, 1)) >> 1, R(-1, 1)},
            };
            for (int i = 0; i < 8; ++i)
                for (int k = 0; k < 3; ++k) e[i][k] = E[i][k];
        }
#undef R
        V gmin = g[0], gmax = g[0];
        for (int i = 1; i < 8; ++i) {
            gmin = W::min(gmin, g[i]);
            gmax = W::max(gmax, g[i]);
        }
        const V t = gmin + (gmax >> 1);
        V sa = zero, sb = zero, so = zero, n = zero;
        for (int i = 0; i < 8; ++i) {
            const V m = (V)(g[i] <= t);
            sa += e[i][0] & m;
            sb += e[i][1] & m;
            so += e[i][2] & m;
            n -= m;
        }
        const V va = W::min(W::max(r0 + W::divTrunc(sa - so, n), zero), top);
        const V vb = W::min(W::max(r0 + W::divTrunc(sb - so, n), zero), top);
        T* o = out + ptrdiff_t(x) * bpp;
        for (int i = 0; i < N; ++i, o += 2 * bpp) {
            o[ca] = T(va[i]);
            o[cb] = T(vb[i]);
            o[own] = T(r0[i]);
        }
    }
    return done;
}
