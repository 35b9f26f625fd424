#pragma once

#include "subtitles/ffmpeg_job.h"

#include <QString>
#include <QStringList>

// Draws a subtitle file into a copy of a video with ffmpeg: the picture re-encoded through the
// `ass` filter, the audio copied.

using BurnRequest = FfmpegRequest;

// `path` as the value of the ass filter's filename, escaped for the filter option and the
// filter graph, so that colons, quotes, commas and brackets in folder names survive.
QString ffmpegFilterPath(const QString& path);
QStringList burnArguments(const BurnRequest& request, const QString& partPath);

class BurnJob : public FfmpegJob {
    Q_OBJECT
  public:
    explicit BurnJob(QObject* parent = nullptr);
};
