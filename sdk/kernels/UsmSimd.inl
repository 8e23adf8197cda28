// Vector bodies of the unsharp mask, written once over a traits struct Vx
// that the including file defines (inside an anonymous namespace, after its
// target pragma):
//   Vx::D, kD        a vector of kD doubles; dload, dset, dadd, dmul, ddiv
//   Vx::dfrom8/16    kD samples -> doubles
//   Vx::dtrunc       kD doubles -> int32 lanes (the low kD of a __m128i)
//   Vx::I, kI        a vector of kI int32 lanes; iload8/16 (kI samples
//                    widened), istore8/16 (kI lanes narrowed, values in
//                    range), isub, iadd, imul, isra7, iabs, igt, isel, imin,
//                    imax, iset, ilaneMask (lanes whose sample is a fourth one)
//   Vx::W, kW        a vector of kW 16-bit lanes (bytes widened): wload8,
//                    wstore8 (narrowed, values in 0..255), wset, wadd, wsub,
//                    wmullo, wmulhi (signed), wsrl/wsll/wsra (by a count), wor,
//                    wabs, wgt, wsel, wmin, wmax (signed), wlaneMask
//   Vx::isrl         int32 lanes shifted right logically by a count
// Sixteen samples go at a time, so a block starts on a whole pixel for every
// bpp (1, 3 as samples of a run, 4).

#pragma GCC diagnostic ignored "-Wpsabi"

using zedra::kbody::UsmBlendArgs;
using zedra::kbody::UsmTaps;
using zedra::kbody::UsmTapsInt;

// Four int32 lanes of results from sample i on, by `one` giving kD lanes.
template <class One>
inline __m128i quadOf(size_t i, One one) {
    if constexpr (Vx::kD == 4) {
        return one(i);
    } else {
        return _mm_unpacklo_epi64(one(i), one(i + 2));
    }
}

inline void storeQuads8(uint8_t* p, const __m128i q[4]) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_packus_epi16(_mm_packus_epi32(q[0], q[1]), _mm_packus_epi32(q[2], q[3])));
}
inline void storeQuads16(uint16_t* p, const __m128i q[4]) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(q[0], q[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm_packus_epi32(q[2], q[3]));
}

template <class T>
inline void storeQuads(T* p, const __m128i q[4]) {
    if constexpr (sizeof(T) == 1) storeQuads8(p, q);
    else storeQuads16(p, q);
}

template <class T>
size_t hRun(const double* s, T* dst, size_t begin, size_t end, size_t step, const UsmTaps& t) {
    const auto half = Vx::dset(0.5), wsum = Vx::dset(t.wsum);
    const bool divide = t.wsum != 1.0;
    const size_t back = (t.taps / 2) * step;
    auto one = [&](size_t i) {
        const double* p = s + i - back;
        auto acc = Vx::dmul(Vx::dset(t.weights[0]), Vx::dload(p));
        for (uint32_t k = 1; k < t.taps; ++k) acc = Vx::dadd(acc, Vx::dmul(Vx::dset(t.weights[k]), Vx::dload(p + k * step)));
        if (divide) acc = Vx::ddiv(acc, wsum);
        return Vx::dtrunc(Vx::dadd(acc, half));
    };
    size_t i = begin;
    for (; i + 16 <= end; i += 16) {
        __m128i q[4];
        for (int j = 0; j < 4; ++j) q[j] = quadOf(i + 4 * j, one);
        storeQuads(dst + i, q);
    }
    return i;
}

template <class T>
size_t vRun(const T* const* rows, const UsmTaps& t, T* dst, size_t n) {
    const auto half = Vx::dset(0.5), wsum = Vx::dset(t.wsum);
    const bool divide = t.wsum != 1.0;
    auto from = [](const T* p) {
        if constexpr (sizeof(T) == 1) return Vx::dfrom8(p);
        else return Vx::dfrom16(p);
    };
    auto one = [&](size_t i) {
        auto acc = Vx::dmul(Vx::dset(t.weights[0]), from(rows[0] + i));
        for (uint32_t k = 1; k < t.taps; ++k) acc = Vx::dadd(acc, Vx::dmul(Vx::dset(t.weights[k]), from(rows[k] + i)));
        if (divide) acc = Vx::ddiv(acc, wsum);
        return Vx::dtrunc(Vx::dadd(acc, half));
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i q[4];
        for (int j = 0; j < 4; ++j) q[j] = quadOf(i + 4 * j, one);
        storeQuads(dst + i, q);
    }
    return i;
}

// Integer blur sums: bytes in 16-bit lanes (at most 255 * 2^8 before the
// shift, unsigned, exact), words in 32-bit lanes (below 2^24). Taps mirror
// about the centre, so a pair of samples shares one multiply.
template <class T, class Sample>
inline auto intTaps(const UsmTapsInt& t, Sample sample) {
    const uint32_t r = t.taps / 2;
    if constexpr (sizeof(T) == 1) {
        auto acc = Vx::wmullo(sample(r), Vx::wset(int16_t(t.w[r])));
        for (uint32_t k = 0; k < r; ++k)
            acc = Vx::wadd(acc, Vx::wmullo(Vx::wadd(sample(k), sample(t.taps - 1 - k)), Vx::wset(int16_t(t.w[k]))));
        return Vx::wsrl(Vx::wadd(acc, Vx::wset(int16_t(1 << t.shift >> 1))), int(t.shift));
    } else {
        auto acc = Vx::imul(sample(r), Vx::iset(t.w[r]));
        for (uint32_t k = 0; k < r; ++k)
            acc = Vx::iadd(acc, Vx::imul(Vx::iadd(sample(k), sample(t.taps - 1 - k)), Vx::iset(t.w[k])));
        return Vx::isrl(Vx::iadd(acc, Vx::iset(1 << t.shift >> 1)), int(t.shift));
    }
}

template <class T>
constexpr size_t intLanes() {
    if constexpr (sizeof(T) == 1) return Vx::kW;
    else return Vx::kI;
}

template <class T>
inline auto loadLanes(const T* p) {
    if constexpr (sizeof(T) == 1) return Vx::wload8(p);
    else return Vx::iload16(p);
}

template <class T, class V>
inline void storeLanes(T* p, V v) {
    if constexpr (sizeof(T) == 1) Vx::wstore8(p, v);
    else Vx::istore16(p, v);
}

// The fixed weights of 3, 5 and 7 taps (radius R): the same sums, unrolled
// over the taps with the weights broadcast once per run instead of once per
// block and tap.
template <class T>
inline auto intSet(int32_t v) {
    if constexpr (sizeof(T) == 1) return Vx::wset(int16_t(v));
    else return Vx::iset(v);
}

template <class T>
using IntLane = decltype(intSet<T>(0));

template <class T, int R>
struct IntTapsK {
    IntLane<T> w[R + 1], round;
    int shift;
    explicit IntTapsK(const UsmTapsInt& t) : round(intSet<T>(1 << t.shift >> 1)), shift(int(t.shift)) {
        for (int k = 0; k <= R; ++k) w[k] = intSet<T>(t.w[k]);
    }
    template <class Sample>
    IntLane<T> operator()(Sample sample) const {
        if constexpr (sizeof(T) == 1) {
            auto acc = Vx::wmullo(sample(R), w[R]);
            for (int k = 0; k < R; ++k) acc = Vx::wadd(acc, Vx::wmullo(Vx::wadd(sample(k), sample(2 * R - k)), w[k]));
            return Vx::wsrl(Vx::wadd(acc, round), shift);
        } else {
            auto acc = Vx::imul(sample(R), w[R]);
            for (int k = 0; k < R; ++k) acc = Vx::iadd(acc, Vx::imul(Vx::iadd(sample(k), sample(2 * R - k)), w[k]));
            return Vx::isrl(Vx::iadd(acc, round), shift);
        }
    }
};

template <class T, int R>
size_t hIntRunK(const T* src, T* dst, size_t begin, size_t end, size_t step, const UsmTapsInt& t) {
    constexpr size_t n = intLanes<T>();
    const IntTapsK<T, R> taps(t);
    const size_t back = size_t(R) * step;
    size_t i = begin;
    for (; i + n <= end; i += n) {
        const T* p = src + i - back;
        storeLanes(dst + i, taps([&](int k) { return loadLanes(p + size_t(k) * step); }));
    }
    return i;
}

template <class T, int R>
size_t vIntRunK(const T* const* rows, const UsmTapsInt& t, T* dst, size_t n) {
    constexpr size_t lanes = intLanes<T>();
    const IntTapsK<T, R> taps(t);
    const T* r[2 * R + 1];
    for (int k = 0; k <= 2 * R; ++k) r[k] = rows[k];
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) storeLanes(dst + i, taps([&](int k) { return loadLanes(r[k] + i); }));
    return i;
}

template <class T>
size_t hIntRun(const T* src, T* dst, size_t begin, size_t end, size_t step, const UsmTapsInt& t) {
    switch (t.taps) {
    case 3: return hIntRunK<T, 1>(src, dst, begin, end, step, t);
    case 5: return hIntRunK<T, 2>(src, dst, begin, end, step, t);
    case 7: return hIntRunK<T, 3>(src, dst, begin, end, step, t);
    default: break;
    }
    constexpr size_t n = intLanes<T>();
    const size_t back = (t.taps / 2) * step;
    size_t i = begin;
    for (; i + n <= end; i += n) {
        const T* p = src + i - back;
        storeLanes(dst + i, intTaps<T>(t, [&](uint32_t k) { return loadLanes(p + k * step); }));
    }
    return i;
}

template <class T>
size_t vIntRun(const T* const* rows, const UsmTapsInt& t, T* dst, size_t n) {
    switch (t.taps) {
    case 3: return vIntRunK<T, 1>(rows, t, dst, n);
    case 5: return vIntRunK<T, 2>(rows, t, dst, n);
    case 7: return vIntRunK<T, 3>(rows, t, dst, n);
    default: break;
    }
    constexpr size_t lanes = intLanes<T>();
    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        storeLanes(dst + i, intTaps<T>(t, [&](uint32_t k) { return loadLanes(rows[k] + i); }));
    return i;
}

// The blend of bytes in 16-bit lanes: (amount * d) >> 7 from the two halves
// of the 32-bit product, exact while the result and o plus it stay inside 16
// bits (|amount| below 16320).
inline bool blend16Fits(const UsmBlendArgs& a) {
    return a.amount > -16320 && a.amount < 16320 && a.threshold < 32768 && a.max == 255;
}

// How (amount * d) >> 7 is taken, with |d| <= 255: the vector multiplier is
// what the blur and the blend wait on, so a power of two is a shift (d << m
// or d >> m, arithmetic, both exact and floor), and other amounts below 8192
// one high-half multiply (d << 7) * (amount << 2) >> 16, whose operands fit
// 16 bits and whose product is the exact 32-bit one; the rest takes both
// halves of d * amount.
enum class BlendScale { ShiftLeft, ShiftRight, OneMultiply, TwoHalves };

inline BlendScale blendScale(int32_t amount, int& shift) {
    if (amount > 0 && (amount & (amount - 1)) == 0) {
        const int m = __builtin_ctz(uint32_t(amount));
        shift = m >= 7 ? m - 7 : 7 - m;
        return m >= 7 ? BlendScale::ShiftLeft : BlendScale::ShiftRight;
    }
    shift = 0;
    return amount > -8192 && amount < 8192 ? BlendScale::OneMultiply : BlendScale::TwoHalves;
}

template <BlendScale S>
inline size_t blendRunByte16(const uint8_t* src, const uint8_t* blurred, uint8_t* dst, size_t n, const UsmBlendArgs& a,
                             int shift) {
    const auto amount = Vx::wset(int16_t(S == BlendScale::OneMultiply ? a.amount * 4 : a.amount));
    const auto threshold = Vx::wset(int16_t(a.threshold));
    const auto top = Vx::wset(255), zero = Vx::wset(0);
    const auto fourth = Vx::wlaneMask(a.bpp == 4);
    auto scaled = [&](typename Vx::W d) {
        if constexpr (S == BlendScale::ShiftLeft) return Vx::wsll(d, shift);
        else if constexpr (S == BlendScale::ShiftRight) return Vx::wsra(d, shift);
        else if constexpr (S == BlendScale::OneMultiply) return Vx::wmulhi(Vx::wsll(d, 7), amount);
        else return Vx::wor(Vx::wsll(Vx::wmulhi(d, amount), 9), Vx::wsrl(Vx::wmullo(d, amount), 7));
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (size_t j = i; j < i + 16; j += Vx::kW) {
            const auto o = Vx::wload8(src + j), d = Vx::wsub(o, Vx::wload8(blurred + j));
            auto r = Vx::wmin(Vx::wmax(Vx::wadd(o, scaled(d)), zero), top);
            if (a.threshold) r = Vx::wsel(Vx::wgt(Vx::wabs(d), threshold), r, o);
            if (a.bpp == 4) r = Vx::wsel(fourth, Vx::wload8(dst + j), r);
            Vx::wstore8(dst + j, r);
        }
    return i;
}

template <class T>
size_t blendRun(const T* src, const T* blurred, T* dst, size_t n, const UsmBlendArgs& a) {
    if constexpr (sizeof(T) == 1)
        if (blend16Fits(a)) {
            int shift = 0;
            switch (blendScale(a.amount, shift)) {
            case BlendScale::ShiftLeft: return blendRunByte16<BlendScale::ShiftLeft>(src, blurred, dst, n, a, shift);
            case BlendScale::ShiftRight: return blendRunByte16<BlendScale::ShiftRight>(src, blurred, dst, n, a, shift);
            case BlendScale::OneMultiply: return blendRunByte16<BlendScale::OneMultiply>(src, blurred, dst, n, a, shift);
            case BlendScale::TwoHalves: return blendRunByte16<BlendScale::TwoHalves>(src, blurred, dst, n, a, shift);
            }
        }
    const auto amount = Vx::iset(a.amount), threshold = Vx::iset(int32_t(a.threshold));
    const auto top = Vx::iset(int32_t(a.max)), zero = Vx::iset(0);
    auto load = [](const T* p) {
        if constexpr (sizeof(T) == 1) return Vx::iload8(p);
        else return Vx::iload16(p);
    };
    auto store = [](T* p, typename Vx::I v) {
        if constexpr (sizeof(T) == 1) Vx::istore8(p, v);
        else Vx::istore16(p, v);
    };
    // Lanes that hold a fourth sample: their destination stays. A block of kI
    // lanes starts on a whole pixel (kI is a multiple of 4).
    const auto fourth = Vx::ilaneMask(a.bpp == 4);
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (size_t j = i; j < i + 16; j += Vx::kI) {
            const auto o = load(src + j), d = Vx::isub(o, load(blurred + j));
            auto r = Vx::iadd(o, Vx::isra7(Vx::imul(amount, d)));
            r = Vx::imin(Vx::imax(r, zero), top);
            if (a.threshold) r = Vx::isel(Vx::igt(Vx::iabs(d), threshold), r, o);
            if (a.bpp == 4) r = Vx::isel(fourth, load(dst + j), r);
            store(dst + j, r);
        }
    return i;
}
