#include "shell/memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <new>
#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
constexpr std::size_t kHuge = std::size_t{2} << 20;
// Below this a huge page would zero more memory than the small pages' faults cost.
constexpr std::size_t kWorthHugePages = std::size_t{512} << 10;
#ifdef MADV_COLLAPSE
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25; // Linux 6.1
#endif
// Connections that come and go by the thousand free memory all the time: the return waits until
// a second has passed without a new request (the views of what went are gone by then), and
// never longer than five, so that its cost (a walk over the free blocks) stays out of sight.
constexpr int kQuietMs = 1000;
constexpr qint64 kLongestWaitMs = 5000;
constexpr int kAfterCollectionMs = 100;

std::function<void()>& collector() {
    static std::function<void()> collect;
    return collect;
}
} // namespace

void preferHugePages(void* p, std::size_t bytes) {
    // The whole pages of the range: the kernel then uses a huge page for every 2 MB-aligned
    // stretch that its mapping covers.
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(p) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes + kPage - 1) & ~(kPage - 1);
    if (bytes < kWorthHugePages)
        return;
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    // A block from malloc starts just after its header on a huge page boundary, and writing the
    // header already gave that first stretch a small page: collapse it into a huge one now (an
    // older kernel refuses, and it stays as it is).
    const auto head = begin & ~(kHuge - 1);
    if (begin - head == 0 && end - head >= kHuge)
        ::madvise(reinterpret_cast<void*>(head), kHuge, kCollapse);
}

std::size_t hugePageFriendlyCount(std::size_t count, std::size_t size) {
    // malloc maps a large block with a 16-byte header and a rounding to whole pages; a request
    // of whole huge pages less that header makes the mapping whole huge pages, which the kernel
    // places on a huge page boundary.
    const std::size_t bytes = count * size;
    if (bytes < kWorthHugePages)
        return count;
    const std::size_t mapped = (bytes + 32 + kHuge - 1) & ~(kHuge - 1);
    return (mapped - 32) / size;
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

void collectBeforeMemoryReturn(std::function<void()> collect) {
    collector() = std::move(collect);
}

void returnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void returnFreedMemorySoon() {
    // Everything here happens on the application's thread, so the two need no lock.
    static QPointer<QTimer> timer;
    static QElapsedTimer waiting;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (!timer) {
        timer = new QTimer(app);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, app, [app] {
            if (!collector()) {
                returnFreedMemory();
                return;
            }
            // What the collection frees is partly deleted later, on the way back to the event
            // loop: the return waits for that.
            collector()();
            QTimer::singleShot(kAfterCollectionMs, app, [] { returnFreedMemory(); });
        });
    }
    if (!timer->isActive())
        waiting.start();
    else if (waiting.elapsed() + kQuietMs > kLongestWaitMs)
        return; // due soon enough as it stands
    timer->start(kQuietMs);
}
