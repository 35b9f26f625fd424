/*
 * Runs generateSubtitles on a worker thread and hands progress and the result back through queued
 * calls to the job's own thread. The members m_thread, m_cancel and m_run are touched only by
 * start, cancelAndWait and the queued completion, which is why they need no lock as long as the
 * owner calls from the job's thread. The worker works on captured copies, plus the file store,
 * which must outlive the job.
 */
#include "subtitles/subtitle_job.h"

#include "subtitles/subtitles_log.h"

#include <QThread>

SubtitleJob::SubtitleJob(const FileStore& files, QObject* parent) : QObject(parent), m_files(files) {}

SubtitleJob::~SubtitleJob() {
    cancelAndWait();
}

bool SubtitleJob::start(qint64 fromTime, qint64 toTime, const Clock& clock, const QString& outputPath,
                        const std::optional<SubtitleLayout>& layout, RecordClock recordClock) {
    if (m_thread)
        return false;
    const quint64 run = ++m_run;
    // Shared with the worker's closure, so the raw pointer in the options stays valid for the
    // whole run even after m_cancel is reset.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    // `this` outlives the thread: the destructor waits for it. Messages still queued for a job
    // that is gone are dropped by Qt.
    m_thread = QThread::create(
        [this, run, cancel, fromTime, toTime, runClock = clock, outputPath, layout, recordClock] {
            GenerateOptions options;
            options.outputPath = outputPath;
            options.layout = layout;
            options.clock = recordClock;
            options.cancel = cancel.get();
            options.progress = [this](const GenerateProgress& p) {
                // The message is copied because `p` belongs to the worker's call and may be gone
                // when the queued call runs.
                QMetaObject::invokeMethod(
                    this, [this, message = p.message] { emit progress(message); }, Qt::QueuedConnection);
            };
            qCDebug(lcSubtitles).noquote()
                << "subtitles from" << fromTime << "to" << toTime << "ms into"
                << (outputPath.isEmpty() ? QStringLiteral("the data folder") : outputPath);
            const GenerateResult result = generateSubtitles(fromTime, toTime, m_files, runClock, options);
            qCDebug(lcSubtitles).noquote()
                << "subtitles ended:" << (result.written() ? result.path : result.reason)
                << (result.noReadings ? "(no readings in the range)" : "");
            QMetaObject::invokeMethod(
                this,
                [this, run, result] {
                    // Cancelling run 1 after it has queued its result and then starting run 2
                    // leaves this call pending; 1 != 2 keeps it from deleting the new thread.
                    if (run != m_run || !m_thread)
                        return; // cancelled and waited for already
                    // The call is queued from inside the thread function, so the thread may still
                    // be finishing; it must end before it is deleted.
                    m_thread->wait();
                    delete m_thread;
                    m_thread = nullptr;
                    m_cancel.reset();
                    // Emitted last, with the state already cleared, so a slot may call start again
                    // at once.
                    emit finished(result);
                },
                Qt::QueuedConnection);
        });
    m_thread->start();
    return true;
}

void SubtitleJob::cancelAndWait() {
    if (!m_thread)
        return;
    // The flag has to be set before the wait, which blocks the caller until generateSubtitles
    // returns.
    m_cancel->store(true);
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_cancel.reset();
}
