// Vector bodies of the black-offset subtraction, written once over a traits
// struct Vx that the including file defines (inside an anonymous namespace,
// after its target pragma): Vx::V, Vx::kBytes, load, store, subsU8, subsU16.
// A block of `period` vectors holds the pattern a whole number of times, so
// the same block of offset vectors serves every block of the run.

#pragma GCC diagnostic ignored "-Wpsabi"

template <class T, class Sub>
size_t subPattern(T* run, size_t n, const T* offsets, uint32_t period, Sub sub) {
    constexpr size_t lanes = Vx::kBytes / sizeof(T);
    if (period == 0 || period > 4) return 0;
    alignas(32) T pattern[4 * lanes];
    for (size_t i = 0; i < period * lanes; ++i) pattern[i] = offsets[i % period];
    typename Vx::V o[4];
    for (uint32_t j = 0; j < period; ++j) o[j] = Vx::load(pattern + j * lanes);
    const size_t block = period * lanes;
    size_t i = 0;
    for (; i + block <= n; i += block)
        for (uint32_t j = 0; j < period; ++j) {
            T* p = run + i + j * lanes;
            Vx::store(p, sub(Vx::load(p), o[j]));
        }
    return i;
}
