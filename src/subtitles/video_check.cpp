/*
 * Judges a finished video by what the probe reports, testing in turn whether it can be read, its
 * length and its subtitle streams, and returns the first failure as text.
 */
#include "subtitles/video_check.h"

#include "subtitles/video_probe.h"

#include <algorithm>

namespace {
// How much shorter than expected a written video may be: container and codec round its length.
qint64 lengthTolerance(qint64 expectedMs) {
    // A twentieth, but at least one second: 10 s expected may lose 1 s, 60 s may lose 3 s.
    return std::max<qint64>(1000, expectedMs / 20);
}
} // namespace

QString checkVideoOutput(const QString& path, const VideoExpectation& expected, const QString& ffprobe) {
    const VideoProbe probe = probeVideo(path, ffprobe);
    if (!probe.info)
        return QStringLiteral("the written video cannot be read: %1").arg(probe.error);
    // Only a video that is too short fails; a longer one passes.
    if (expected.durationMs > 0 &&
        probe.info->durationMs < expected.durationMs - lengthTolerance(expected.durationMs)) {
        return QStringLiteral("the written video lasts %1 s instead of %2 s")
            .arg(static_cast<double>(probe.info->durationMs) / 1000.0, 0, 'f', 1)
            .arg(static_cast<double>(expected.durationMs) / 1000.0, 0, 'f', 1);
    }
    if (probe.info->subtitleCodecs.size() < expected.subtitleStreams)
        return QStringLiteral("the written video holds no subtitle stream");
    return QString();
}
