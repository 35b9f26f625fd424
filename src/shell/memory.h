#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>

// Memory that large arrays first touch costs one page fault per 4 KB page, and on a virtual
// machine each fault costs microseconds: a month's subtitle grid alone is tens of thousands.

// Asks the kernel to back [p, p + bytes) with huge pages where it can, for a range worth it
// (advice only: nothing changes where the kernel does not offer them). Call before the first
// touch.
void preferHugePages(void* p, std::size_t bytes);

// A capacity of at least `count` elements of `size` bytes whose allocation, on glibc, fills
// whole huge pages (see preferHugePages); `count` itself when that is not worth it.
std::size_t hugePageFriendlyCount(std::size_t count, std::size_t size);

// Compiles a hot loop twice, for AVX2 and for the baseline, the one to run chosen when the
// program loads (x86-64 with GCC or Clang; elsewhere the baseline only).
#if defined(__x86_64__) && defined(__GNUC__)
#define VESK_WITH_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define VESK_WITH_AVX2_CLONE
#endif

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using LargeArray = std::unique_ptr<T[], FreeDeleter>;

// Allocates `bytes` uninitialised; from a size worth it on, aligned to and rounded up to huge
// pages, with the advice above, so the first touch costs a fault per 2 MB.
void* allocateLarge(std::size_t bytes);

// An uninitialised array of `count` trivial values (see allocateLarge).
template <class T> LargeArray<T> makeLargeArray(std::size_t count) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    return LargeArray<T>(static_cast<T*>(allocateLarge(count * sizeof(T))));
}

// Hands the memory freed since the last time back to the system, now (returnFreedMemory) or
// once after a burst of calls, when a second has passed without one (returnFreedMemorySoon,
// on the application's thread and its event loop). glibc keeps what a program frees for its
// next allocations and gives back only the free top of each heap: after the views of a
// thousand connections or a month's plot are gone, the holes they leave would keep the peak
// resident for good.
void returnFreedMemory();
void returnFreedMemorySoon();
// Runs before a return that returnFreedMemorySoon asked for: the QML engine's collection, say,
// whose garbage (the views of what went) still holds blocks the return could give back. One;
// empty for none.
void collectBeforeMemoryReturn(std::function<void()> collect);
