#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

/** A vector of floats whose storage starts on a 64-byte boundary.

    Every buffer of the convolver and of RealFft is one, so that the vector loads of the
    transform and the multiply-accumulate never straddle a cache line. Storage is reused
    whenever it is large enough; it only grows (or is released).
*/
class AlignedFloatVector
{
public:
    static constexpr std::size_t alignment = 64;

    AlignedFloatVector() = default;
    ~AlignedFloatVector() { release(); }

    AlignedFloatVector (const AlignedFloatVector& other) { copyFrom (other); }
    AlignedFloatVector& operator= (const AlignedFloatVector& other)
    {
        if (this != &other)
            copyFrom (other);
        return *this;
    }

    AlignedFloatVector (AlignedFloatVector&& other) noexcept
        : storage (other.storage), count (other.count), capacity (other.capacity)
    {
        other.storage = nullptr;
        other.count = other.capacity = 0;
    }

    AlignedFloatVector& operator= (AlignedFloatVector&& other) noexcept
    {
        if (this != &other)
        {
            release();
            storage = other.storage;
            count = other.count;
            capacity = other.capacity;
            other.storage = nullptr;
            other.count = other.capacity = 0;
        }
        return *this;
    }

    /** Makes the vector n copies of value. Reuses the storage when it holds n floats,
        otherwise allocates max(n, twice the old capacity). Throws std::bad_alloc. */
    void assign (std::size_t n, float value)
    {
        if (n > capacity)
        {
            const std::size_t newCapacity = n > 2 * capacity ? n : 2 * capacity;
            float* fresh = allocate (newCapacity);
            std::free (storage);
            storage = fresh;
            capacity = newCapacity;
        }
        count = n;
        for (std::size_t i = 0; i < n; ++i)
            storage[i] = value;
    }

    /** Grows to n floats keeping the contents; new floats are 0. Never shrinks. */
    void grow (std::size_t n)
    {
        if (n <= count)
            return;
        if (n > capacity)
        {
            float* fresh = allocate (n);
            if (count > 0)
                std::memcpy (fresh, storage, count * sizeof (float));
            std::free (storage);
            storage = fresh;
            capacity = n;
        }
        for (std::size_t i = count; i < n; ++i)
            storage[i] = 0.0f;
        count = n;
    }

    /** Sets every float to 0 without touching the size. */
    void clear() noexcept
    {
        if (count > 0)
            std::memset (storage, 0, count * sizeof (float));
    }

    /** Frees the storage; the vector becomes empty. */
    void release() noexcept
    {
        std::free (storage);
        storage = nullptr;
        count = capacity = 0;
    }

    float* data() noexcept { return storage; }
    const float* data() const noexcept { return storage; }
    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    float& operator[] (std::size_t i) noexcept { return storage[i]; }
    float operator[] (std::size_t i) const noexcept { return storage[i]; }

private:
    static float* allocate (std::size_t n)
    {
        const std::size_t bytes = ((n * sizeof (float) + alignment - 1) / alignment) * alignment;
        void* p = std::aligned_alloc (alignment, bytes > 0 ? bytes : alignment);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<float*> (p);
    }

    void copyFrom (const AlignedFloatVector& other)
    {
        assign (other.count, 0.0f);
        if (other.count > 0)
            std::memcpy (storage, other.storage, other.count * sizeof (float));
    }

    float* storage = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
};
