#pragma once

#include "shell/safe_folder.h"
#include "subtitles/video_check.h"

#include <QString>

#include <optional>

// A video that an outside program (ffmpeg) writes for us, to a path the user chose. The program
// opens files by path, following whatever stands there, so it never writes beside the destination
// directly: it writes into a folder of our own made there (readable and writable by the user
// alone, so nobody can plant a name in it). What it wrote is then probed with ffprobe (a video
// stream, a length close to the one expected, the subtitle streams asked for) before it is
// renamed to the destination: a program that reports success over a broken file (ffmpeg on a
// full disk exits 0 over a video nothing can open) leaves no file behind. Every writer of videos
// goes through it.
class VideoOutput {
  public:
    // `replace`: whether whatever stands at `destination` (a file, a link) is replaced by the
    // new video; without, an existing name fails the commit.
    explicit VideoOutput(QString destination, bool replace = true);
    // Removes the private folder and whatever is still in it.
    ~VideoOutput();
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // Makes the private folder; false (and error()) when it cannot.
    bool prepare();
    // Where the program writes: the destination's name (so its extension picks the container) in
    // the private folder. Empty before prepare().
    const QString& workPath() const { return m_workPath; }

    // Probes the finished work file with `ffprobe` and, when it holds what `expected` asks
    // (video_check.h), renames it to the destination. False (and error(), with
    // `programMessages` appended, the program's last lines) otherwise; the work file is then
    // removed.
    bool commit(const VideoExpectation& expected, const QString& programMessages,
                const QString& ffprobe = QStringLiteral("ffprobe"));
    // Removes the private folder and what it holds.
    void discard();

    const QString& error() const { return m_error; }

  private:
    QString m_destination;
    bool m_replace;
    QString m_name;
    std::optional<SafeFolder> m_folder;
    QString m_workFolder; // its name in m_folder
    QString m_workPath;
    QString m_error;
};
