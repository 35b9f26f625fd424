#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class QThreadPool;

// Background file work, one queue per file.
//
// Jobs with the same key run strictly one at a time, in the order they were submitted; jobs
// with different keys may run at the same time on a small thread pool. The key of a data file
// is its path (the trim's backup belongs to its data file); `keyFor` normalises it, so any
// spelling of the same path lands in the same queue. Jobs take their inputs by value and
// return their result by value: they share nothing with the page.
//
// Every writer of a data file goes through this queue, so a trim can never lose records that
// are appended while it runs, and a reader never sees half of an append. The process owns one
// queue (see shell/services.h); FileStore puts every file operation into it.
class FileWorkQueue {
  public:
    FileWorkQueue();
    // Waits for the jobs already submitted, so a write that has started is always finished.
    ~FileWorkQueue();
    FileWorkQueue(const FileWorkQueue&) = delete;
    FileWorkQueue& operator=(const FileWorkQueue&) = delete;

    static QString keyFor(const QString& path);

    // Runs `job` in the queue of `key`; `done(result)` is then called on the thread of
    // `context`, through its event loop. When `context` is destroyed first, the job still runs
    // but neither callback is. Jobs report expected failures (a missing file, a full disk) in
    // their result; a job that throws all the same is a defect that must still reach its
    // caller: it is written to the store's log as a warning and `failed(text)` is called
    // instead of `done`, with the exception's text.
    template <class Job, class Done, class Failed>
    void post(const QString& key, Job job, QObject* context, Done done, Failed failed);

    // Runs `job` in the queue of `key`; the future holds its result (or its exception).
    template <class Job> auto run(const QString& key, Job job) -> std::future<std::invoke_result_t<Job&>>;

    // Blocks until every job submitted so far has finished.
    void waitForIdle();

  private:
    void enqueue(const QString& key, std::function<void()> task);
    void drain(const QString& key);

    std::unique_ptr<QThreadPool> m_pool;
    std::mutex m_mutex;
    // Pending tasks per key; a key is present while its drainer runs.
    std::map<QString, std::deque<std::function<void()>>> m_pending;
};

namespace filework_detail {
// Carries one completion to its context. It is created and connected on the context's thread
// while the context is alive; the worker only emits and deletes it. A connection, unlike a
// pointer, is removed under Qt's lock when the context is destroyed, so the completion can never
// reach a dead context.
class Relay : public QObject {
    Q_OBJECT
  signals:
    void finished();
};
Relay* makeRelay(QObject* context, std::function<void()> onContextThread);
void fire(Relay* relay);
// Writes a job's failure to the store's log and returns the text its caller gets.
QString reportFailure(const QString& key, const QString& what);
} // namespace filework_detail

template <class Job, class Done, class Failed>
void FileWorkQueue::post(const QString& key, Job job, QObject* context, Done done, Failed failed) {
    using R = std::invoke_result_t<Job&>;
    struct Outcome {
        std::optional<R> result;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    filework_detail::Relay* relay = filework_detail::makeRelay(
        context, [outcome, done = std::move(done), failed = std::move(failed)]() mutable {
            if (outcome->result)
                done(std::move(*outcome->result));
            else
                failed(outcome->error);
        });
    enqueue(key, [key, job = std::move(job), outcome, relay]() mutable {
        try {
            outcome->result.emplace(job());
        } catch (const std::exception& e) {
            outcome->error = filework_detail::reportFailure(key, QString::fromUtf8(e.what()));
        } catch (...) {
            // Not on the worker thread's stack any further: the queue goes on with the next job.
            outcome->error = filework_detail::reportFailure(key, QStringLiteral("unknown exception"));
        }
        filework_detail::fire(relay);
    });
}

template <class Job>
auto FileWorkQueue::run(const QString& key, Job job) -> std::future<std::invoke_result_t<Job&>> {
    using R = std::invoke_result_t<Job&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
    std::future<R> future = task->get_future();
    enqueue(key, [task] { (*task)(); });
    return future;
}
