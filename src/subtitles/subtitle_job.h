#pragma once

#include "shell/clock.h"
#include "subtitles/generate.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class FileStore;
class QThread;

// One subtitle generation at a time, on a thread of its own. Progress and the result come back
// as signals on the thread that owns the job; the run itself shares nothing with its owner but
// the cancel flag.
class SubtitleJob : public QObject {
    Q_OBJECT
  public:
    explicit SubtitleJob(const FileStore& files, QObject* parent = nullptr);
    ~SubtitleJob() override;

    // Starts generating for [fromTime, toTime) with its own copy of `clock`; false (and
    // nothing started) while a run lasts.
    // `outputPath`, `layout` and `recordClock` as in GenerateOptions (empty / nullopt: the data
    // folder's file with the fixed layout; the instruments' clocks).
    bool start(qint64 fromTime, qint64 toTime, const Clock& clock, const QString& outputPath = QString(),
               const std::optional<SubtitleLayout>& layout = std::nullopt,
               RecordClock recordClock = RecordClock::Instrument);
    // Stops a run (its partly written file is removed) and waits for its thread; no `finished`
    // follows for it.
    void cancelAndWait();
    bool running() const { return m_thread != nullptr; }

  signals:
    // The progress dialog's text: the record time being read, then the line being written.
    void progress(const QString& message);
    void finished(const GenerateResult& result);

  private:
    const FileStore& m_files;
    QThread* m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    quint64 m_run = 0;
};
