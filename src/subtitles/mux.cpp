/*
 * Builds the ffmpeg command that puts a subtitle stream beside a video's copied streams, and gives
 * it to FfmpegJob, which MuxJob configures with muxArguments as its argument builder. The output's
 * suffix alone decides the subtitle codec.
 */
#include "subtitles/mux.h"

#include <QFileInfo>

std::optional<QString> muxSubtitleCodec(const QString& output) {
    const QString suffix = QFileInfo(output).suffix().toLower();
    if (suffix == QLatin1String("mkv"))
        return QStringLiteral("ass");
    if (suffix == QLatin1String("mp4") || suffix == QLatin1String("m4v") || suffix == QLatin1String("mov"))
        return QStringLiteral("mov_text");
    return std::nullopt;
}

// The order matters: the video is input 0 and the subtitles input 1, which the -map values rely
// on. "0:a?" lets a silent video pass, and -c:s comes after -c copy to override it for the
// subtitles.
QStringList muxArguments(const MuxRequest& request, const QString& workPath) {
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
            QStringLiteral("error"), QStringLiteral("-nostats"), QStringLiteral("-progress"),
            QStringLiteral("pipe:1"), QStringLiteral("-y"), QStringLiteral("-i"), request.video,
            QStringLiteral("-i"), request.subtitles,
            // The picture and the sound; data streams (a camera's timecode, its telemetry) do
            // not go into every container, and the readings are the subtitles here.
            QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("0:a?"),
            QStringLiteral("-map"), QStringLiteral("1:0"), QStringLiteral("-c"), QStringLiteral("copy"),
            QStringLiteral("-c:s"), muxSubtitleCodec(request.output).value_or(QStringLiteral("ass")),
            QStringLiteral("-metadata:s:s:0"), QStringLiteral("title=VeskProject readings"),
            QStringLiteral("-disposition:s:0"), QStringLiteral("default"), workPath};
}

MuxJob::MuxJob(QObject* parent) : FfmpegJob(Kind{"mux", muxArguments, 1}, parent) {}
