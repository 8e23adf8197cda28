// Stand-ins for the binning and offset kernels until the kernels land: they
// leave the frame unchanged.
#include "sdk/kernels/KernelServices.h"

namespace zedra {

// One expansion defines the nine binning functions of a factor. The parameter lists must match
// ZEDRA_BIN_KERNELS_FOR in the header, because a differing list defines another overload and
// leaves the declared one without a body.
#define ZEDRA_BIN_STUBS_FOR(F)                                            \
    void Bin##F##SumSatByte(void*, int, int, int, bool) {}                \
    void Bin##F##SumByte(void*, int, int, int, bool) {}                   \
    void Bin##F##AvgByte(void*, int, int, int, bool) {}                   \
    void Bin##F##SumSatUshort(void*, int, int, int, bool) {}              \
    void Bin##F##SumUshort(void*, int, int, int, bool) {}                 \
    void Bin##F##AvgUshort(void*, int, int, int, bool) {}                 \
    void Bin##F##SumSatRgb24(void*, int, int) {}                          \
    void Bin##F##SumRgb24(void*, int, int) {}                             \
    void Bin##F##AvgRgb24(void*, int, int) {}

// The factors 2 to 8 repeat the header's list; a factor added there needs a line here to link.
ZEDRA_BIN_STUBS_FOR(2)
ZEDRA_BIN_STUBS_FOR(3)
ZEDRA_BIN_STUBS_FOR(4)
ZEDRA_BIN_STUBS_FOR(5)
ZEDRA_BIN_STUBS_FOR(6)
ZEDRA_BIN_STUBS_FOR(7)
ZEDRA_BIN_STUBS_FOR(8)

void SubtractOffsetByteSse(void*, int, int, int, int) {}
void SubtractOffsetByteAvx2(void*, int, int, int, int) {}
// The frame arrives as void*, so only the function name tells the sample width.
void SubtractOffsetUshortSse(void*, int, int, int, int) {}
void SubtractOffsetUshortAvx2(void*, int, int, int, int) {}

} // namespace zedra
