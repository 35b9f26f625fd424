#pragma once

#include "subtitles/burn.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// Adds a subtitle file to a copy of a video as a subtitle stream, without re-encoding: the
// picture and sound are copied as they are (ffmpeg -c copy), so it takes about as long as
// copying the file, and every player can switch the readings on and off. Matroska keeps the
// subtitles as ASS with their layout; MP4 and MOV take them as mov_text (the text, in the
// player's own style). ffmpeg writes into a private folder made beside the output (its mode lets
// nobody else plant a name there); the copy is probed before it is renamed into place, so a
// cancelled, failed or broken run leaves no half video and a link at the output's name is
// replaced, never written through.

struct MuxRequest {
    QString video;
    QString subtitles;
    QString output;
    qint64 durationMs = 0; // the video's length, for the progress fraction and the check
    QString ffmpeg = QStringLiteral("ffmpeg");
    QString ffprobe = QStringLiteral("ffprobe");
};

// The subtitle codec the output's container takes ("ass" for .mkv, "mov_text" for .mp4, .m4v
// and .mov), or nullopt for a container that takes neither.
std::optional<QString> muxSubtitleCodec(const QString& output);
// ffmpeg's arguments, writing to `workPath`.
QStringList muxArguments(const MuxRequest& request, const QString& workPath);

class MuxJob : public QObject {
    Q_OBJECT
  public:
    explicit MuxJob(QObject* parent = nullptr);
    ~MuxJob() override;

    // Starts ffmpeg; false (nothing started) while a run lasts. `finished` follows, also when
    // the output cannot be written or ffmpeg cannot be started.
    bool start(const MuxRequest& request);
    // Stops ffmpeg and removes what it wrote; `finished` with Cancelled follows.
    void cancel();
    bool running() const { return m_process != nullptr; }

  signals:
    void progress(double fraction);
    void finished(const BurnResult& result);

  private:
    void done(BurnResult::Status status, const QString& error);
    // Removes the private folder and what ffmpeg left in it.
    void removeWork();

    QProcess* m_process = nullptr;
    MuxRequest m_request;
    QString m_workFolder;
    QString m_workPath;
    QByteArray m_stderr;
    std::optional<FfmpegProgress> m_progress;
    bool m_cancelled = false;
};
