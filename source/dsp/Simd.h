#pragma once

// The power amp's four-wide paths. Defining QUILLSTRAND_POWERAMP_SCALAR builds the scalar
// fallbacks instead, which give the same results (used to check that they do).
#if defined(__SSE2__) && ! defined(QUILLSTRAND_POWERAMP_SCALAR)
 #define QUILLSTRAND_POWERAMP_SSE 1
 #include <emmintrin.h>
#else
 #define QUILLSTRAND_POWERAMP_SSE 0
#endif
