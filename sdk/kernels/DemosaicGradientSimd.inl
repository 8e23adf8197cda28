// Directional-gradient rows in vectors, written once with GCC vector types;
// VB (16 or 32 bytes) and the instruction set come from the including file.
// Lanes are neighbouring columns, each sample widened to 32 bits. The slope
// of the guided interpolation divides in single precision for bytes (the
// product is below 2^16 and exact; the quotient, below 255, rounds by far less
// than the 1 / 255 a quotient that is not whole keeps from the next integer)
// and in double precision for words, as the scalar form does.
#pragma GCC diagnostic ignored "-Wpsabi"

template <class T>
struct GradVec {
    static constexpr int N = VB / 4;
    typedef int32_t V __attribute__((vector_size(VB)));
    typedef float F __attribute__((vector_size(VB)));
    typedef double D __attribute__((vector_size(2 * VB)));

    static V splat(int32_t x) { return V{} + x; }
    // N samples widened (written with the widening loads: the compiler's own
    // conversion of a short vector goes through general registers). Every
    // load names p, so the branches of the other width are never compiled.
    static V at(const T* p) {
        if constexpr (VB == 32 && sizeof(T) == 1)
            return (V)_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        else if constexpr (VB == 32)
            return (V)_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        else if constexpr (sizeof(T) == 1)
            return (V)_mm_cvtepu8_epi32(_mm_loadu_si32(p));
        else
            return (V)_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    static V at(const int32_t* p) {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static V ad(V a, V b) {
        const V d = a - b;
        return d < 0 ? -d : d;
    }
    static V clamp(V v, V top) {
        v = v < 0 ? splat(0) : v;
        return v > top ? top : v;
    }
    // Quotient truncated toward zero, for |num / den| below 2^16.
    static V divTrunc(V num, V den) {
        if constexpr (sizeof(T) == 1) {
            return __builtin_convertvector(__builtin_convertvector(num, F) / __builtin_convertvector(den, F), V);
        } else {
            return __builtin_convertvector(__builtin_convertvector(num, D) / __builtin_convertvector(den, D), V);
        }
    }
    // (a * b) / den truncated, for |a| < |den| (the only lanes whose quotient is used).
    static V slope(V a, V b, V den) {
        if constexpr (sizeof(T) == 1) {
            return divTrunc(a * b, den);
        } else {
            // The product can reach 2^32: formed in double precision, where it is exact.
            return __builtin_convertvector(
                __builtin_convertvector(a, D) * __builtin_convertvector(b, D) / __builtin_convertvector(den, D), V);
        }
    }
    // The guided interpolation of the scalar form, lane by lane.
    static V guided(V g, V g1, V g2, V x1, V x2) {
        const V between = ((g1 < g) & (g < g2)) | ((g2 < g) & (g < g1));
        const V den = g2 != g1 ? g2 - g1 : splat(1);
        const V along = x1 + slope((g - g1) & between, x2 - x1, den);  // other lanes divide 0
        const V t = 2 * g - g1 - g2;
        const V mean = ((t + ((t >> 31) & 3)) >> 2) + ((x1 + x2) >> 1);
        return between ? along : mean;
    }
    static V laneIndex() {
        V v;
        for (int i = 0; i < N; ++i) v[i] = i;
        return v;
    }
};

template <class T>
int32_t gradientGreens(const T* const rows[5], int32_t x0, int32_t count, uint32_t greenParity, int32_t max,
                       int32_t* g) {
    using W = GradVec<T>;
    using V = typename W::V;
    constexpr int N = W::N;
    const V top = W::splat(max), lanes = W::laneIndex();
    int32_t done = 0;
    for (; done + N <= count; done += N) {
        const int32_t x = x0 + done;
#define R(dx, dy) W::at(rows[(dy) + 2] + x + (dx))
        const V pc = R(0, 0), n = R(0, -1), s = R(0, 1), wt = R(-1, 0), e = R(1, 0);
        const V nn = R(0, -2), ss = R(0, 2), ww = R(-2, 0), ee = R(2, 0);
#undef R
        const V vert = W::ad(s, n), horz = W::ad(e, wt);
        V best = 2 * W::ad(nn, pc) + vert, est = 3 * n + pc + s - nn;
        const V east = horz + 2 * W::ad(pc, ee), west = horz + 2 * W::ad(pc, ww), south = 2 * W::ad(pc, ss) + vert;
        V m = east < best;
        best = m ? east : best;
        est = m ? 3 * e + pc + wt - ee : est;
        m = west < best;
        best = m ? west : best;
        est = m ? 3 * wt + pc + e - ww : est;
        est = south < best ? 3 * s + pc + n - ss : est;
        const V green = ((lanes + x) & 1) == V{} + int32_t(greenParity);
        const V v = green ? pc : W::clamp((est + ((est >> 31) & 3)) >> 2, top);
        __builtin_memcpy(g + done, &v, sizeof v);
    }
    return done;
}

template <class T>
int32_t gradientPixels(const T* const rows[5], int32_t x0, int32_t count, const zedra::kbody::GradientRow& row, T* out,
                       uint32_t bpp) {
    using W = GradVec<T>;
    using V = typename W::V;
    constexpr int N = W::N;
    const V top = W::splat(row.max), lanes = W::laneIndex();
    int32_t done = 0;
    for (; done + N <= count; done += N) {
        const int32_t x = x0 + done;
#define R(dx, dy) W::at(rows[(dy) + 2] + x + (dx))
#define G(dx, dy) W::at(row.greens[(dy) + 1] + (x + (dx) - row.xBase))
        const V p = R(0, 0), g = G(0, 0);
        const V nwse =
            W::ad(p, R(2, 2)) + W::ad(R(-2, -2), p) + W::ad(R(-1, -1), R(1, 1)) + W::ad(G(1, 1), g) + W::ad(G(-1, -1), g);
        const V nesw =
            W::ad(p, R(-2, 2)) + W::ad(R(2, -2), p) + W::ad(R(-1, 1), R(1, -1)) + W::ad(G(1, -1), g) + W::ad(G(-1, 1), g);
        const V green = ((lanes + x) & 1) == V{} + int32_t(row.greenParity);
        const V nw = nwse < nesw;
        // One interpolation serves the left/right pair at green sites and the
        // chosen diagonal at red and blue sites; the up/down pair is green sites' only.
        const V a = W::guided(g, green ? G(-1, 0) : nw ? G(-1, -1) : G(1, -1),
                              green ? G(1, 0) : nw ? G(1, 1) : G(-1, 1),
                              green ? R(-1, 0) : nw ? R(-1, -1) : R(1, -1),
                              green ? R(1, 0) : nw ? R(1, 1) : R(-1, 1));
        const V b = W::guided(g, G(0, -1), G(0, 1), R(0, -1), R(0, 1));
#undef R
#undef G
        const V ca = W::clamp(a, top);
        const V cx = green ? ca : p, cy = green ? W::clamp(b, top) : ca;
        T* o = out + ptrdiff_t(x) * bpp;
        for (int i = 0; i < N; ++i, o += bpp) {
            o[1] = T(g[i]);
            o[row.chX] = T(cx[i]);
            o[row.chY] = T(cy[i]);
        }
    }
    return done;
}
