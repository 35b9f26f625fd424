#include "shell/memory.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace {
constexpr std::size_t kHuge = std::size_t{2} << 20;
// Below this a huge page would zero more memory than the small pages' faults cost.
constexpr std::size_t kWorthHugePages = std::size_t{512} << 10;
} // namespace

void preferHugePages(void* p, std::size_t bytes) {
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void* allocateLarge(std::size_t bytes) {
    if (bytes < kWorthHugePages) {
        void* p = std::malloc(bytes == 0 ? 1 : bytes);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    const std::size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
    void* p = std::aligned_alloc(kHuge, rounded);
    if (!p)
        throw std::bad_alloc();
    preferHugePages(p, rounded);
    return p;
}
