#pragma once

// Vector paths of the power amp. The four-wide SSE paths are compiled wherever SSE2 is (the
// x86-64 baseline); the eight-wide AVX2 paths are compiled in beside them and chosen at run
// time. Every path keeps the scalar path's operation order per value, so all give the same bits.
#if defined(__SSE2__)
 #define QUILLSTRAND_POWERAMP_SSE 1
 #include <emmintrin.h>
#else
 #define QUILLSTRAND_POWERAMP_SSE 0
#endif

#if defined(__x86_64__) && defined(__GNUC__)
 #define QUILLSTRAND_POWERAMP_AVX2 1
 #include <immintrin.h>
#else
 #define QUILLSTRAND_POWERAMP_AVX2 0
#endif

/** How wide a vector path runs: plain floats, four lanes or eight. */
enum class SimdLevel : int { scalar = 0, sse2 = 1, avx2 = 2 };

/** The widest level this processor runs, checked once. */
inline SimdLevel widestSimdLevel() noexcept
{
    static const SimdLevel level = [] {
#if QUILLSTRAND_POWERAMP_AVX2
        __builtin_cpu_init();  // static initialisers may run before the library's own detection
        if (__builtin_cpu_supports ("avx2"))
            return SimdLevel::avx2;
#endif
        return QUILLSTRAND_POWERAMP_SSE ? SimdLevel::sse2 : SimdLevel::scalar;
    }();
    return level;
}

/** The wanted level, or the widest this processor runs when that is narrower. */
inline SimdLevel usableSimdLevel (SimdLevel wanted) noexcept
{
    return (int) wanted < (int) widestSimdLevel() ? wanted : widestSimdLevel();
}
