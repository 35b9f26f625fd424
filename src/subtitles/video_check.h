#pragma once

#include <QString>

// What a video an outside program (ffmpeg) wrote must hold before it is put in place: a program
// that reports success over a broken file (ffmpeg on a full disk exits 0 over a video nothing can
// open) must not leave that file where the user looks for the video.
struct VideoExpectation {
    qint64 durationMs = 0;   // at least this, less what containers round away (0: any length)
    int subtitleStreams = 0; // at least this many subtitle streams
};

// Probes `path` with `ffprobe`: "" when it holds a video stream as expected, else why not (one
// line).
QString checkVideoOutput(const QString& path, const VideoExpectation& expected,
                         const QString& ffprobe = QStringLiteral("ffprobe"));
