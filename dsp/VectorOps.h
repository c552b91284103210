#pragma once

#include <cstddef>

// Carried by a function whose loops gain from wider vectors: the compiler makes
// an AVX2 copy beside the baseline one, and the loader picks one for the
// processor. AVX2 without FMA does the same IEEE operations, so both copies
// give the same results to the bit.
// Not under ThreadSanitizer: the clones' resolvers run before its runtime is set up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define KELO_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define KELO_VECTOR_CLONES
#endif

// Plain loops in place of the platform's vector library; the compiler
// vectorises them. Every length is a sample count; buffers must not overlap
// unless an operation says it works in place.
namespace zufx::vec
{
/** dst[i] = 0 */
inline void clear (float* dst, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = 0.0f;
}

/** dst[i] = a[i] + b[i]; dst may be a or b. */
inline void add (const float* a, const float* b, float* dst, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = a[i] + b[i];
}

/** dst[i] = src[i] * scale; dst may be src. */
inline void scale (const float* src, float scale, float* dst, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = src[i] * scale;
}

/** dst[i] = a[i] * b[i]; dst may be a or b. */
inline void multiply (const float* a, const float* b, float* dst, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = a[i] * b[i];
}

/** Double-precision dst[i] = a[i] * b[i]; dst may be a or b. */
inline void multiply (const double* a, const double* b, double* dst, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = a[i] * b[i];
}

/** dst[i] = a[i] * scale + b[i]; dst may be a or b. */
inline void multiplyAdd (const float* a, float scale, const float* b, float* dst, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = a[i] * scale + b[i];
}
} // namespace zufx::vec
