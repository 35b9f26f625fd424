#pragma once

#include "subtitles/ffmpeg_job.h"

#include <QString>
#include <QStringList>

#include <optional>

// Adds a subtitle file to a copy of a video as a subtitle stream, without re-encoding: the
// picture and sound are copied as they are (ffmpeg -c copy), so it takes about as long as
// copying the file, and every player can switch the readings on and off. Matroska keeps the
// subtitles as ASS with their layout; MP4 and MOV take them as mov_text (the text, in the
// player's own style). The copy must hold the subtitle stream before it is put in place.

using MuxRequest = FfmpegRequest;

// The subtitle codec the output's container takes ("ass" for .mkv, "mov_text" for .mp4, .m4v
// and .mov), or nullopt for a container that takes neither.
std::optional<QString> muxSubtitleCodec(const QString& output);
// ffmpeg's arguments, writing to `workPath`.
QStringList muxArguments(const MuxRequest& request, const QString& workPath);

class MuxJob : public FfmpegJob {
    Q_OBJECT
  public:
    explicit MuxJob(QObject* parent = nullptr);
};
