#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class VideoOutput;

// Draws a subtitle file into a copy of a video with ffmpeg (a child process with an argument
// list): the picture re-encoded through the `ass` filter, the audio copied. ffmpeg writes into a
// private folder beside the output (subtitles/video_output.h); the video is probed and renamed
// into place only when ffmpeg has finished, so a cancelled, failed or broken run leaves no half
// video behind.

struct BurnRequest {
    QString video;
    QString subtitles;
    QString output;
    qint64 durationMs = 0; // the video's length, for the progress fraction and the check
    QString ffmpeg = QStringLiteral("ffmpeg");
    // Whether whatever stands at `output` is replaced; without, an existing name fails the run.
    bool replace = true;
    QString ffprobe = QStringLiteral("ffprobe");
};

struct BurnResult {
    enum class Status { Done, Cancelled, Failed };
    Status status = Status::Done;
    QString output;
    QString error; // ffmpeg's own message (its last lines on stderr) when it failed
};

// `path` as the value of the ass filter's filename, escaped for the filter option and the
// filter graph, so that colons, quotes, commas and brackets in folder names survive.
QString ffmpegFilterPath(const QString& path);
QStringList burnArguments(const BurnRequest& request, const QString& partPath);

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

class BurnJob : public QObject {
    Q_OBJECT
  public:
    explicit BurnJob(QObject* parent = nullptr);
    ~BurnJob() override;

    // Starts ffmpeg; false (nothing started) while a run lasts. `finished` follows, also when
    // ffmpeg cannot be started.
    bool start(const BurnRequest& request);
    // Stops ffmpeg and removes what it wrote; `finished` with Cancelled follows.
    void cancel();
    bool running() const { return m_process != nullptr; }

  signals:
    void progress(double fraction);
    void finished(const BurnResult& result);

  private:
    void done(BurnResult::Status status, const QString& error);

    QProcess* m_process = nullptr;
    BurnRequest m_request;
    std::unique_ptr<VideoOutput> m_output;
    QByteArray m_stderr;
    std::optional<FfmpegProgress> m_progress;
    bool m_cancelled = false;
};
