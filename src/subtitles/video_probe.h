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
