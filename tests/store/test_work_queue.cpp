// The per-file work queue: order within a file, concurrency across files, delivery.
#include "store_test_util.h"

#include "store/file_work_queue.h"

#include <QSemaphore>

#include <atomic>
#include <thread>

namespace {

TEST(FileWorkQueue, OneFileRunsInSubmissionOrderOneAtATime) {
    std::vector<int> order; // touched only by the jobs, which must never overlap
    std::atomic<int> inside{0}, overlaps{0};
    // The queue ends first, waiting for its jobs, while what they touch still exists.
    FileWorkQueue queue;
    std::vector<std::future<int>> results;
    for (int i = 0; i < 300; ++i) {
        // Two spellings of one path share one queue.
        const QString key = i % 2 ? QStringLiteral("/tmp/q/a.txt") : QStringLiteral("/tmp/q/./b/../a.txt");
        results.push_back(queue.run(key, [&, i] {
            if (inside.fetch_add(1) != 0)
                ++overlaps;
            order.push_back(i);
            std::this_thread::yield();
            inside.fetch_sub(1);
            return i;
        }));
    }
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(results[static_cast<size_t>(i)].get(), i);
    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_EQ(order.size(), 300u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(FileWorkQueue, DifferentFilesRunAtTheSameTime) {
    QSemaphore bStarted;
    FileWorkQueue queue; // ends first, waiting for its jobs
    // The job of a.txt waits for the job of b.txt, which is queued after it: only if the two
    // files run concurrently does it see it start.
    auto a = queue.run(QStringLiteral("/tmp/q/a.txt"), [&] { return bStarted.tryAcquire(1, 10000); });
    auto b = queue.run(QStringLiteral("/tmp/q/b.txt"), [&] {
        bStarted.release();
        return true;
    });
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
}

TEST(FileWorkQueue, CompletionRunsOnTheContextThreadOrNotAtAll) {
    ensureApp();
    Qt::HANDLE jobThread = nullptr, doneThread = nullptr;
    FileWorkQueue queue; // ends first, waiting for its jobs
    QObject context;
    bool done = false;
    queue.post(
        QStringLiteral("/tmp/q/a.txt"),
        [&] {
            jobThread = QThread::currentThreadId();
            return 42;
        },
        &context,
        [&](int value) {
            EXPECT_EQ(value, 42);
            doneThread = QThread::currentThreadId();
            done = true;
        });
    ASSERT_TRUE(waitUntil(done));
    EXPECT_NE(jobThread, QThread::currentThreadId());
    EXPECT_EQ(doneThread, QThread::currentThreadId());

    // The context goes away while its job runs: the job finishes, the completion is dropped.
    Gate release;
    bool called = false;
    auto* doomed = new QObject;
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    queue.post(
        QStringLiteral("/tmp/q/a.txt"),
        [wait = release.waiter(), ran] {
            wait();
            *ran = true;
            return 1;
        },
        doomed, [&](int) { called = true; });
    delete doomed;
    release.letOneThrough();
    queue.waitForIdle();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(*ran);
    EXPECT_FALSE(called);
}

} // namespace
