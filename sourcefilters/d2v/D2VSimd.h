// Whether the SSE2 paths of the kernels are compiled in (always on x86-64).
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#define D2V_HAVE_SSE2 1
#else
#define D2V_HAVE_SSE2 0
#endif
