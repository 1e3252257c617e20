#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <malloc.h>

// Sanitizers bring their own allocator, and clang's static runtimes their own operator
// new as well: under one, the counter listens to the allocator's hooks instead of
// replacing anything.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define HALVORNE_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define HALVORNE_SANITIZER_ALLOCATOR 1
 #endif
#endif
#ifndef HALVORNE_SANITIZER_ALLOCATOR
 #define HALVORNE_SANITIZER_ALLOCATOR 0
#endif

#if HALVORNE_SANITIZER_ALLOCATOR
// Part of every sanitizer runtime; g++ ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));
#else
// glibc's own allocator entry points, used by the replacements below.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}
#endif

namespace
{
// The counting period running now, 0 while none runs. Every start() begins a new
// one, so a thread that joined an earlier count is not counted in a later one.
std::atomic<std::uint64_t> runningPeriod { 0 };
std::atomic<std::uint64_t> lastPeriod { 0 };
// The period the calling thread is counted in. Zero-initialised, so reading it
// needs no initialisation of its own, even inside the allocator.
thread_local std::uint64_t periodCountedHere = 0;

inline bool countedHere() noexcept
{
    const auto period = runningPeriod.load (std::memory_order_relaxed);
    return period != 0 && period == periodCountedHere;
}

std::atomic<std::size_t> allocations { 0 };

inline void countOne() noexcept
{
    if (countedHere())
        allocations.fetch_add (1, std::memory_order_relaxed);
}

// Bytes held beyond those held at start(), and their most.
std::atomic<std::int64_t> heldBytes { 0 };
std::atomic<std::int64_t> mostHeldBytes { 0 };

inline void countBytes (std::int64_t change) noexcept
{
    if (! countedHere())
        return;
    const auto now = heldBytes.fetch_add (change, std::memory_order_relaxed) + change;
    auto most = mostHeldBytes.load (std::memory_order_relaxed);
    while (now > most && ! mostHeldBytes.compare_exchange_weak (most, now, std::memory_order_relaxed))
    {
    }
}

// The bytes a block holds, when counting.
[[maybe_unused]] inline std::int64_t heldBy (void* p) noexcept
{
    return p != nullptr && countedHere() ? (std::int64_t) malloc_usable_size (p) : 0;
}

#if HALVORNE_SANITIZER_ALLOCATOR
// Every allocation, C or C++, reaches the sanitizer's allocator and so this hook.
void onAllocation (const volatile void*, std::size_t) { countOne(); }
void onRelease (const volatile void*) {}

const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
#else
void* allocate (std::size_t size)
{
    if (size == 0)
        size = 1;

    if (void* p = std::malloc (size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    auto align = static_cast<std::size_t> (alignment);
    if (align < sizeof (void*))
        align = sizeof (void*);

    // aligned_alloc wants the size to be a multiple of the alignment.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}
#endif
} // namespace

namespace AllocationCounter
{
void start() noexcept
{
    allocations.store (0, std::memory_order_relaxed);
    heldBytes.store (0, std::memory_order_relaxed);
    mostHeldBytes.store (0, std::memory_order_relaxed);
    periodCountedHere = lastPeriod.fetch_add (1, std::memory_order_relaxed) + 1;
    runningPeriod.store (periodCountedHere, std::memory_order_seq_cst);
}

void countThisThreadToo() noexcept
{
    periodCountedHere = runningPeriod.load (std::memory_order_seq_cst);
}

std::size_t stop() noexcept
{
    runningPeriod.store (0, std::memory_order_seq_cst);
    return allocations.load (std::memory_order_relaxed);
}

std::size_t current() noexcept
{
    return allocations.load (std::memory_order_relaxed);
}

std::size_t peakBytes() noexcept
{
    return (std::size_t) mostHeldBytes.load (std::memory_order_relaxed);
}

bool measuresBytes() noexcept
{
    return ! HALVORNE_SANITIZER_ALLOCATOR;
}

bool seesCAllocator() noexcept
{
#if HALVORNE_SANITIZER_ALLOCATOR
    return hooksInstalled != 0;
#else
    return true;
#endif
}
} // namespace AllocationCounter

#if ! HALVORNE_SANITIZER_ALLOCATOR
// The C allocator is replaced as well: the framework's buffers allocate with
// malloc, not with operator new, and the count must see them too.
extern "C"
{
void* malloc (std::size_t size)
{
    countOne();
    void* p = __libc_malloc (size);
    countBytes (heldBy (p));
    return p;
}

void* calloc (std::size_t count, std::size_t size)
{
    countOne();
    void* p = __libc_calloc (count, size);
    countBytes (heldBy (p));
    return p;
}

void* realloc (void* p, std::size_t size)
{
    countOne();
    const auto before = heldBy (p);
    void* q = __libc_realloc (p, size);
    if (q != nullptr || size == 0)
        countBytes (heldBy (q) - before);
    return q;
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    countOne();
    void* p = __libc_memalign (alignment, size);
    countBytes (heldBy (p));
    return p;
}

void* memalign (std::size_t alignment, std::size_t size)
{
    countOne();
    void* p = __libc_memalign (alignment, size);
    countBytes (heldBy (p));
    return p;
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL

    countOne();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM

    countBytes (heldBy (p));
    *result = p;
    return 0;
}

void free (void* p)
{
    countBytes (-heldBy (p));
    __libc_free (p);
}
}
#endif

#if ! HALVORNE_SANITIZER_ALLOCATOR
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
#endif
