// Vector bodies of the statistics kernels (see Statistics.h for what each
// computes). Included inside an anonymous namespace, after a target pragma and
// PixelInterleave.inl, by a file that defines:
//   Dx::luma4(a, b, c, wa, wb, wc)  four int32 lanes -> trunc((wa a + wb b) + wc c),
//                                   each product and sum in double precision
//   Wx                              a vector of bytes (16 or 32) for the gray sums:
//                                   V, kBytes, load, sad (sums of 8 bytes in 64-bit
//                                   lanes), squares (sums of squared bytes in 32-bit
//                                   lanes), add32, add64, total32, total64
// Sums and squares are exact integers and the luma is the scalar form's double
// arithmetic, so every result equals the scalar loop's.

#pragma GCC diagnostic ignored "-Wpsabi"

inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store16(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Four chunks of 4-sample pixels -> planes of samples 0, 1 and 2: each chunk
// is shuffled into 32-bit groups by sample, then the 4 x 4 groups transposed.
inline void planes4(const uint8_t* p, const __m128i& groupBySample, __m128i pl[3]) {
    __m128i c[4];
    for (int j = 0; j < 4; ++j) c[j] = _mm_shuffle_epi8(load16(p + 16 * j), groupBySample);
    const __m128i t0 = _mm_unpacklo_epi32(c[0], c[1]), t1 = _mm_unpacklo_epi32(c[2], c[3]);
    const __m128i t2 = _mm_unpackhi_epi32(c[0], c[1]), t3 = _mm_unpackhi_epi32(c[2], c[3]);
    pl[0] = _mm_unpacklo_epi64(t0, t1);
    pl[1] = _mm_unpackhi_epi64(t0, t1);
    pl[2] = _mm_unpacklo_epi64(t2, t3);
}

// 16 pixels of bytes.
template <int Bpp>
inline void planesByte(const uint8_t* p, __m128i pl[3]) {
    if constexpr (Bpp == 3) {
        const __m128i in[3] = {load16(p), load16(p + 16), load16(p + 32)};
        deinterleave3(in, pl, 0);
    } else {
        planes4(p, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15), pl);
    }
}

// 8 pixels of words.
template <int Bpp>
inline void planesUshort(const uint16_t* p, __m128i pl[3]) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    if constexpr (Bpp == 3) {
        const __m128i in[3] = {load16(b), load16(b + 16), load16(b + 32)};
        deinterleave3(in, pl, 1);
    } else {
        planes4(b, _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15), pl);
    }
}

inline __m128i quarterBytes(__m128i v, int q) {
    switch (q) {
    case 0: return _mm_cvtepu8_epi32(v);
    case 1: return _mm_cvtepu8_epi32(_mm_srli_si128(v, 4));
    case 2: return _mm_cvtepu8_epi32(_mm_srli_si128(v, 8));
    default: return _mm_cvtepu8_epi32(_mm_srli_si128(v, 12));
    }
}
inline __m128i halfWords(__m128i v, int h) { return _mm_cvtepu16_epi32(h ? _mm_srli_si128(v, 8) : v); }

template <int Bpp>
size_t lumaByte(const uint8_t* row, size_t n, uint32_t red, uint32_t* luma) {
    size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        __m128i pl[3];
        planesByte<Bpp>(row + x * Bpp, pl);
        for (int q = 0; q < 4; ++q)
            store16(luma + x + 4 * q, Dx::luma4(quarterBytes(pl[red], q), quarterBytes(pl[1], q),
                                                quarterBytes(pl[2 - red], q), 0.299, 0.587, 0.114));
    }
    return x;
}

template <int Bpp>
size_t lumaUshort(const uint16_t* row, size_t n, uint32_t red, uint32_t* luma) {
    size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        __m128i pl[3];
        planesUshort<Bpp>(row + x * Bpp, pl);
        for (int h = 0; h < 2; ++h)
            store16(luma + x + 4 * h, Dx::luma4(halfWords(pl[red], h), halfWords(pl[1], h), halfWords(pl[2 - red], h),
                                                0.299, 0.587, 0.114));
    }
    return x;
}

// Gray sums of byte values. Squares gather in 32-bit lanes, which hold at
// least 4096 steps of two of the widest vectors (each lane gains at most
// 8 x 255^2 a step), so they move to the 64-bit total that often.
class ByteSums {
public:
    // Set in the body: GCC 12 fails on vector member initialisers of a
    // target-pragma class when it compiles without optimisation.
    ByteSums() {
        sum_ = Wx::zero();
        squares_ = Wx::zero();
    }
    void add(typename Wx::V v) {
        sum_ = Wx::add64(sum_, Wx::sad(v));
        squares_ = Wx::add32(squares_, Wx::squares(v));
        if (++steps_ == 4096) flush();
    }
    void add(typename Wx::V a, typename Wx::V b) {
        sum_ = Wx::add64(sum_, Wx::add64(Wx::sad(a), Wx::sad(b)));
        squares_ = Wx::add32(squares_, Wx::add32(Wx::squares(a), Wx::squares(b)));
        if (++steps_ == 4096) flush();
    }
    void finish(GraySums& s) {
        flush();
        s.sum += Wx::total64(sum_);
        s.squares += total_;
    }

private:
    void flush() {
        total_ += Wx::total32(squares_);
        squares_ = Wx::zero();
        steps_ = 0;
    }
    typename Wx::V sum_, squares_;
    uint64_t total_ = 0;
    uint32_t steps_ = 0;
};

// Gray bytes of 16 pixels of blue, green, red (and a fourth) bytes:
// (v * m) >> 16 per colour equals the truncated product for every byte.
template <int Bpp>
inline __m128i grayBytes(const uint8_t* p) {
    __m128i pl[3];
    planesByte<Bpp>(p, pl);
    const __m128i zero = _mm_setzero_si128();
    const __m128i kr = _mm_set1_epi16(int16_t(zedra::kbody::kGrayMulRed));
    const __m128i kg = _mm_set1_epi16(int16_t(zedra::kbody::kGrayMulGreen));
    const __m128i kb = _mm_set1_epi16(int16_t(zedra::kbody::kGrayMulBlue));
    auto half = [&](int h) {
        auto widen = [&](__m128i v) { return h ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
        return _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(widen(pl[2]), kr), _mm_mulhi_epu16(widen(pl[1]), kg)),
                             _mm_mulhi_epu16(widen(pl[0]), kb));
    };
    return _mm_packus_epi16(half(0), half(1));
}

size_t clarityByte(const uint8_t* row, size_t n, uint32_t bpp, GraySums& s) {
    ByteSums acc;
    size_t x = 0;
    if (bpp == 1) {
        for (; x + 2 * Wx::kBytes <= n; x += 2 * Wx::kBytes) acc.add(Wx::load(row + x), Wx::load(row + x + Wx::kBytes));
        for (; x + Wx::kBytes <= n; x += Wx::kBytes) acc.add(Wx::load(row + x));
    } else {
        // Gray bytes of 16 pixels at a time, gathered into one wide vector.
        for (; x + Wx::kBytes <= n; x += Wx::kBytes) {
            alignas(32) uint8_t gray[Wx::kBytes];
            for (size_t k = 0; k < Wx::kBytes; k += 16)
                store16(gray + k, bpp == 3 ? grayBytes<3>(row + (x + k) * 3) : grayBytes<4>(row + (x + k) * 4));
            acc.add(Wx::load(gray));
        }
    }
    acc.finish(s);
    return x;
}

// Gray words (int32 lanes, at most 65535): sums in 32-bit lanes, moved to the
// total every 16384 additions (before they could pass 2^32); squares as
// 64-bit products of the even and the odd lanes.
class WordSums {
public:
    WordSums() {
        sum_ = _mm_setzero_si128();
        squares_ = _mm_setzero_si128();
    }
    void add(__m128i g) {
        sum_ = _mm_add_epi32(sum_, g);
        squares_ = _mm_add_epi64(squares_, _mm_mul_epu32(g, g));
        const __m128i odd = _mm_srli_epi64(g, 32);
        squares_ = _mm_add_epi64(squares_, _mm_mul_epu32(odd, odd));
        if (++steps_ == 16384) flush();
    }
    void finish(GraySums& s) {
        flush();
        s.sum += total_;
        s.squares += uint64_t(_mm_extract_epi64(squares_, 0)) + uint64_t(_mm_extract_epi64(squares_, 1));
    }

private:
    void flush() {
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum_);
        total_ += uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
        sum_ = _mm_setzero_si128();
        steps_ = 0;
    }
    __m128i sum_, squares_;
    uint64_t total_ = 0;
    uint32_t steps_ = 0;
};

size_t clarityUshort(const uint16_t* row, size_t n, uint32_t samples, GraySums& s) {
    WordSums acc;
    size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        if (samples == 1) {
            const __m128i v = load16(row + x);
            acc.add(halfWords(v, 0));
            acc.add(halfWords(v, 1));
            continue;
        }
        __m128i pl[3]; // blue, green, red
        planesUshort<3>(row + x * 3, pl);
        for (int h = 0; h < 2; ++h)
            acc.add(Dx::luma4(halfWords(pl[1], h), halfWords(pl[2], h), halfWords(pl[0], h), 0.587, 0.299, 0.114));
    }
    acc.finish(s);
    return x;
}
