// Compiles the functions that follow for a wider instruction set, with GCC
// and Clang alike. Open it after the includes, so no inline function of a
// shared header is compiled wide, and close it at the end of the file.
#pragma once

#define ZEDRA_SIMD_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define ZEDRA_SIMD_TARGET_BEGIN(isa) \
    ZEDRA_SIMD_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define ZEDRA_SIMD_TARGET_END ZEDRA_SIMD_PRAGMA(clang attribute pop)
#else
#define ZEDRA_SIMD_TARGET_BEGIN(isa) ZEDRA_SIMD_PRAGMA(GCC target(isa))
#define ZEDRA_SIMD_TARGET_END
#endif
