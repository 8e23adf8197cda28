// Interior rows of the bilinear demosaic. One raw row y alternates a green
// site and a site of colour X (red or blue); the other colour Y lies in the
// rows above and below. Per pixel:
//   green site: G = (P + upper-left) >> 1, X = (left + right) >> 1, Y = (up + down) >> 1
//   X site:     X = P, G = (up + down + left + right) >> 2, Y = (four diagonals) >> 2
// Output channel 0 takes X when x0IsChannel0, else Y; channel 2 the other.
// Included (inside an anonymous namespace) by the scalar and the vector files.

template <class T>
inline void bilinearPixel(const T* up, const T* row, const T* dn, uint32_t x, bool green, bool xIsChannel0, T* o) {
    uint32_t g, cx, cy;
    if (green) {
        g = (uint32_t(row[x]) + up[x - 1]) >> 1;
        cx = (uint32_t(row[x - 1]) + row[x + 1]) >> 1;
        cy = (uint32_t(up[x]) + dn[x]) >> 1;
    } else {
        cx = row[x];
        g = (uint32_t(up[x]) + dn[x] + row[x - 1] + row[x + 1]) >> 2;
        cy = (uint32_t(up[x - 1]) + up[x + 1] + dn[x - 1] + dn[x + 1]) >> 2;
    }
    o[0] = T(xIsChannel0 ? cx : cy);
    o[1] = T(g);
    o[2] = T(xIsChannel0 ? cy : cx);
}

template <class T>
inline void bilinearRowScalar(const T* up, const T* row, const T* dn, uint32_t x0, uint32_t x1, T* out,
                              uint32_t bpp, uint32_t greenParity, bool xIsChannel0) {
    for (uint32_t x = x0; x < x1; ++x)
        bilinearPixel(up, row, dn, x, (x & 1) == greenParity, xIsChannel0, out + size_t(x) * bpp);
}
