// Three planes of 16 bytes (or 8 words) to and from the 48 bytes of 16 (8)
// pixels of three samples, with three byte shuffles and six blends: output
// byte k = 16 j + p (chunk j, position p) belongs to plane k % 3, and for a
// given plane and position exactly one chunk j matches, so each plane can be
// rotated once into the positions it takes in every chunk, and each chunk
// picks its bytes from the three rotated planes. Included (inside an
// anonymous namespace, after a target pragma with SSSE3 and SSE4.1) by the
// vector bodies of the demosaic and the colour stage.

struct Interleave3 {
    // rotate[s][p]: the byte of plane s that sits at position p; unrotate the inverse.
    alignas(16) uint8_t rotate[2][3][16];    // [words?][plane][position]
    alignas(16) uint8_t unrotate[2][3][16];
    // pick[j][t][p]: 0xFF where chunk j takes plane t (t = 1, 2) at position p.
    alignas(16) uint8_t pick[2][3][3][16];
    constexpr Interleave3() : rotate{}, unrotate{}, pick{} {
        for (int words = 0; words < 2; ++words) {
            const int units = words ? 8 : 16, size = words ? 2 : 1;
            for (int j = 0; j < 3; ++j)
                for (int p = 0; p < units; ++p) {
                    const int k = units * j + p, s = k % 3, i = k / 3;
                    for (int b = 0; b < size; ++b) {
                        rotate[words][s][size * p + b] = uint8_t(size * i + b);
                        unrotate[words][s][size * i + b] = uint8_t(size * p + b);
                        for (int t = 0; t < 3; ++t) pick[words][j][t][size * p + b] = s == t ? 0xFF : 0;
                    }
                }
        }
    }
};
constexpr Interleave3 kInterleave3{};

inline __m128i mask3(const uint8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }

// planes c[0..2] -> chunks out[0..2]; words: 16-bit samples.
inline void interleave3(const __m128i c[3], __m128i out[3], int words) {
    __m128i r[3];
    for (int s = 0; s < 3; ++s) r[s] = _mm_shuffle_epi8(c[s], mask3(kInterleave3.rotate[words][s]));
    for (int j = 0; j < 3; ++j)
        out[j] = _mm_blendv_epi8(_mm_blendv_epi8(r[0], r[1], mask3(kInterleave3.pick[words][j][1])), r[2],
                                 mask3(kInterleave3.pick[words][j][2]));
}

// chunks in[0..2] -> planes c[0..2].
inline void deinterleave3(const __m128i in[3], __m128i c[3], int words) {
    for (int s = 0; s < 3; ++s) {
        // Position p of the rotated plane s is in chunk j where pick[j][s][p] is set.
        const __m128i r = _mm_blendv_epi8(_mm_blendv_epi8(in[0], in[1], mask3(kInterleave3.pick[words][1][s])), in[2],
                                          mask3(kInterleave3.pick[words][2][s]));
        c[s] = _mm_shuffle_epi8(r, mask3(kInterleave3.unrotate[words][s]));
    }
}
