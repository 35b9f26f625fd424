// The per-file work queue: order within a file, concurrency across files, delivery.
#include "store_test_util.h"

#include "store/file_work_queue.h"

#include <QSemaphore>

#include <stdexcept>

#include <atomic>
#include <optional>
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
        },
        [](const QString& error) {
            ADD_FAILURE() << "a job that returned was reported failed: " << error.toStdString();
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
        doomed, [&](int) { called = true; }, [&](const QString&) { called = true; });
    delete doomed;
    release.letOneThrough();
    queue.waitForIdle();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(*ran);
    EXPECT_FALSE(called);
}

// A job that throws is a defect, yet its caller must hear of it, with its text, and the file's
// queue must go on with the next job.
TEST(FileWorkQueue, AThrowingJobReachesItsCallerAsAFailureAndIsLogged) {
    ensureApp();
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtWarningMsg && QByteArrayView(context.category) == "vesk.store")
                warnings << text;
        });
    FileWorkQueue queue;
    QObject context;
    const QString key = QStringLiteral("/tmp/q/a.txt");
    std::optional<QString> failure;
    bool done = false;
    for (const bool stdException : {true, false}) {
        failure.reset();
        queue.post(
            key,
            [stdException]() -> int {
                if (stdException)
                    throw std::runtime_error("disk on fire");
                throw 7;
            },
            &context, [&](int) { ADD_FAILURE() << "done called for a job that threw"; },
            [&](const QString& error) { failure = error; });
        ASSERT_TRUE(waitFor([&] { return failure.has_value(); }));
        EXPECT_TRUE(failure->contains(key)) << failure->toStdString();
        EXPECT_TRUE(failure->contains(stdException ? QStringLiteral("disk on fire")
                                                   : QStringLiteral("unknown exception")))
            << failure->toStdString();
    }
    queue.post(
        key, [] { return 1; }, &context, [&](int) { done = true; }, [](const QString&) {});
    EXPECT_TRUE(waitUntil(done));
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("disk on fire")));
}

} // namespace
