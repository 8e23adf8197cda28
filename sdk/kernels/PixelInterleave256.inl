// Two groups of 16 pixels of three byte samples side by side in 32-byte
// vectors: group a in the low halves, group b in the high halves, so the
// 16-byte shuffles and blends of PixelInterleave.inl work on both at once
// (every step stays inside its half). Included after PixelInterleave.inl by
// AVX2 bodies (inside their anonymous namespace, after the target pragma).

inline __m256i mask3x2(const uint8_t* m) { return _mm256_broadcastsi128_si256(mask3(m)); }

// The 48 bytes at a and at b -> chunks in[0..2] (a's chunk j low, b's high).
inline void loadPixelPairs3(const uint8_t* a, const uint8_t* b, __m256i in[3]) {
    for (int j = 0; j < 3; ++j)
        in[j] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * j))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * j)), 1);
}

inline void storePixelPairs3(uint8_t* a, uint8_t* b, const __m256i out[3]) {
    for (int j = 0; j < 3; ++j) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 16 * j), _mm256_castsi256_si128(out[j]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 16 * j), _mm256_extracti128_si256(out[j], 1));
    }
}

// planes c[0..2] -> chunks out[0..2], both groups at once.
inline void interleave3x2(const __m256i c[3], __m256i out[3], int words) {
    __m256i r[3];
    for (int s = 0; s < 3; ++s) r[s] = _mm256_shuffle_epi8(c[s], mask3x2(kInterleave3.rotate[words][s]));
    for (int j = 0; j < 3; ++j)
        out[j] = _mm256_blendv_epi8(_mm256_blendv_epi8(r[0], r[1], mask3x2(kInterleave3.pick[words][j][1])), r[2],
                                    mask3x2(kInterleave3.pick[words][j][2]));
}

// chunks in[0..2] -> planes c[0..2], both groups at once.
inline void deinterleave3x2(const __m256i in[3], __m256i c[3], int words) {
    for (int s = 0; s < 3; ++s) {
        const __m256i r = _mm256_blendv_epi8(_mm256_blendv_epi8(in[0], in[1], mask3x2(kInterleave3.pick[words][1][s])),
                                             in[2], mask3x2(kInterleave3.pick[words][2][s]));
        c[s] = _mm256_shuffle_epi8(r, mask3x2(kInterleave3.unrotate[words][s]));
    }
}
