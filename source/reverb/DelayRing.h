#pragma once

#include <cstddef>
#include <vector>

namespace quillstrand::space::engines
{
/** Smallest power of two that is at least n (and at least 1). */
inline int nextPowerOfTwo (long long n) noexcept
{
    long long p = 1;
    while (p < n)
        p <<= 1;
    return (int) p;
}

/** A delay line as a power-of-two ring. The write counter only counts up and is masked on
    every access. Reading at delay p means the sample written p samples before the current
    write position (before this sample's write).
*/
struct DelayRing
{
    std::vector<float> buffer;
    int mask = 0;
    int counter = 0;

    /** Sizes the ring to the smallest power of two not below minLength, zero-filled. Allocates. */
    void allocate (long long minLength)
    {
        const int length = nextPowerOfTwo (minLength < 1 ? 1 : minLength);
        buffer.assign ((std::size_t) length, 0.0f);
        mask = length - 1;
        counter = 0;
    }

    int size() const noexcept { return (int) buffer.size(); }

    void clear() noexcept
    {
        for (auto& s : buffer)
            s = 0.0f;
        counter = 0;
    }

    /** Stores v, or 0 when |v| < 1e-15, and advances the counter. */
    void writeFlushed (float v) noexcept
    {
        buffer[(std::size_t) (counter & mask)] = (v < 1e-15f && v > -1e-15f) ? 0.0f : v;
        ++counter;
    }

    float readInteger (int delay) const noexcept
    {
        return buffer[(std::size_t) ((counter - delay) & mask)];
    }

    /** Catmull-Rom read at a fractional delay p >= 1, computed in double, rounded to float. */
    float readCubic (double p) const noexcept
    {
        const int i = (int) p;
        const double f = p - (double) i;
        const int base = counter - i;
        const double ym1 = buffer[(std::size_t) ((base + 1) & mask)];
        const double y0 = buffer[(std::size_t) (base & mask)];
        const double y1 = buffer[(std::size_t) ((base - 1) & mask)];
        const double y2 = buffer[(std::size_t) ((base - 2) & mask)];
        const double c1 = 0.5 * (y1 - ym1);
        const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
        const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
        return (float) (y0 + f * (c1 + f * (c2 + f * c3)));
    }
};
} // namespace quillstrand::space::engines
