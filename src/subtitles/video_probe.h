#pragma once

#include "shell/clock.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the subtitles need to know of a video, read with ffprobe: its frame as shown (a
// rotation tag of 90 or 270 degrees swaps the sides), its length and the start time its
// container carries.
struct VideoInfo {
    int width = 0;
    int height = 0;
    qint64 durationMs = 0;
    std::optional<qint64> creationTime; // ms since the epoch, from the container's creation_time
    bool hasAudio = false;
    // The video stream's frame rate as a fraction (25/1, 30000/1001); 0/1 when ffprobe knows
    // none. A frame step of the video view is one frame's time.
    int frameRateNum = 0;
    int frameRateDen = 1;
    // The codecs of the subtitle streams, in stream order ("ass", "mov_text").
    QStringList subtitleCodecs;

    bool hasFrameRate() const { return frameRateNum > 0 && frameRateDen > 0; }
    // The time of frame `index` from the start, in ms rounded up (a seek there shows that frame);
    // 25 frames a second when the rate is unknown.
    qint64 frameTimeMs(qint64 index) const;
    // The frame shown at `ms` from the start.
    qint64 frameAt(qint64 ms) const;
    // One frame's length in ms, rounded to the nearest.
    qint64 frameMs() const;
};

struct VideoProbe {
    std::optional<VideoInfo> info;
    QString error; // one line when `info` is empty
};

// Runs `ffprobe` (a program name looked up on PATH, or a path) on `video` as a child process.
VideoProbe probeVideo(const QString& video, const QString& ffprobe = QStringLiteral("ffprobe"),
                      int timeoutMs = 30000);
// The same from ffprobe's JSON output (-show_format -show_streams -of json).
VideoProbe parseProbeJson(const QByteArray& json);

// "2025-03-01T02:00:00.000000Z" (ISO 8601; without a zone it is UTC, as containers store it)
// -> ms since the epoch.
std::optional<qint64> parseCreationTime(const QString& text);

// The span the subtitles of a video cover: from its start for its length rounded up to a whole
// second, so the last part-second still shows a reading.
inline qint64 videoSpanMs(qint64 durationMs) {
    return (durationMs + 999) / 1000 * 1000;
}

// The subtitle file beside a video: its folder and base name with ".ass", which players load
// with the video.
QString subtitlePathBeside(const QString& video);

// Whether a program can be started: found on PATH, or an executable path.
bool programAvailable(const QString& program);

// Whether the font configuration knows a font for Chinese (`fc-list :lang=zh`). A failing or
// missing fc-list is told in `error` and counts as unknown.
enum class CjkFont { Found, Missing, Unknown };
CjkFont checkCjkFont(QString* error = nullptr);
// The message for a missing CJK font when Chinese labels are asked for.
QString cjkFontMissingMessage();
