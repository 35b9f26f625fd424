#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QProcess;
class VideoOutput;

// A copy of a video that ffmpeg (a child process with an argument list) makes with a subtitle
// file: the burn-in (burn.h) and the subtitle track (mux.h) differ only in ffmpeg's arguments
// and in what the copy must hold. ffmpeg writes into a private folder beside the output
// (video_output.h); the copy is probed and renamed into place only when ffmpeg has finished, so
// a cancelled, failed or broken run leaves no half video behind and a link at the output's name
// is replaced, never written through.

struct FfmpegRequest {
    QString video;
    QString subtitles;
    QString output;
    qint64 durationMs = 0; // the video's length, for the progress fraction and the check
    QString ffmpeg = QStringLiteral("ffmpeg");
    QString ffprobe = QStringLiteral("ffprobe");
    // Whether whatever stands at `output` is replaced; without, an existing name fails the run.
    bool replace = true;
};

struct BurnResult {
    enum class Status { Done, Cancelled, Failed };
    Status status = Status::Done;
    QString output;
    QString error; // ffmpeg's own message (its last lines on stderr) when it failed
};

// Reads ffmpeg's "-progress pipe:1" output (key=value lines) as it arrives.
class FfmpegProgress {
  public:
    explicit FfmpegProgress(qint64 durationMs) : m_durationMs(durationMs) {}
    // Feeds more bytes; returns the new fraction (0 to 1) when a progress block ended.
    std::optional<double> feed(const QByteArray& bytes);

  private:
    qint64 m_durationMs;
    QByteArray m_pending;
    qint64 m_outUs = 0;
};

class FfmpegJob : public QObject {
    Q_OBJECT
  public:
    ~FfmpegJob() override;

    // Starts ffmpeg; false (nothing started) while a run lasts. `finished` follows, also when
    // the output cannot be written or ffmpeg cannot be started.
    bool start(const FfmpegRequest& request);
    // Stops ffmpeg and removes what it wrote; `finished` with Cancelled follows.
    void cancel();
    bool running() const { return m_process != nullptr; }

  signals:
    void progress(double fraction);
    void finished(const BurnResult& result);

  protected:
    // What one kind of copy is.
    struct Kind {
        const char* name; // in the log
        // ffmpeg's arguments, writing to `workPath`.
        QStringList (*arguments)(const FfmpegRequest& request, const QString& workPath);
        int subtitleStreams; // how many the written copy must hold at least
    };
    FfmpegJob(const Kind& kind, QObject* parent);

  private:
    void done(BurnResult::Status status, const QString& error);

    Kind m_kind;
    QProcess* m_process = nullptr;
    FfmpegRequest m_request;
    std::unique_ptr<VideoOutput> m_output;
    QByteArray m_stderr;
    std::optional<FfmpegProgress> m_progress;
    bool m_cancelled = false;
};
