// Vector body of ClampUshort, written once for 16- and 32-byte vectors with
// GCC vector types; VB is the vector size in bytes. Included inside an
// anonymous namespace after ZEDRA_SIMD_TARGET_BEGIN.

typedef uint16_t ClampVec __attribute__((vector_size(VB), aligned(VB)));

inline void clampRun(uint16_t* p, size_t n, uint16_t max) {
    size_t i = 0;
    const size_t head = (VB - reinterpret_cast<uintptr_t>(p) % VB) % VB / 2;
    for (; i < n && i < head; ++i) p[i] = p[i] > max ? max : p[i];
    ClampVec m;
    for (size_t k = 0; k < VB / 2; ++k) m[k] = max;
    for (; i + VB / 2 <= n; i += VB / 2) {
        ClampVec v = *reinterpret_cast<ClampVec*>(p + i);
        *reinterpret_cast<ClampVec*>(p + i) = v > m ? m : v;
    }
    for (; i < n; ++i) p[i] = p[i] > max ? max : p[i];
}
