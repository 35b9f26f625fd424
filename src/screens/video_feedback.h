#pragma once

#include "subtitles/burn.h"
#include "subtitles/video_placement.h"
#include "subtitles/video_probe.h"

#include <QString>

// The texts of the range dialog's video controls and the short messages after a run for a
// video, in the interface's language.
namespace feedback {

// The "从视频…" button: its text says when ffmpeg is missing.
QString fromVideoButton(bool ffmpegAvailable);
QString burnCheckBox(bool ffmpegAvailable);
// What the dialog says of the chosen video: its name, frame and length, and where its start
// comes from.
QString videoDescription(const QString& path, const VideoInfo& info, const QString& startText);
QString videoUnreadable(const QString& error);
// The start pickers cannot hold the year, or drop the start's milliseconds.
QString pickersCannotShowYear(int year);
QString pickersDropMilliseconds(int ms);
QString badOffset();
QString largeFile(qint64 bytes);
QString noCjkFont();
// The video lies outside every data file: how far, and the offset (the one given plus the
// shift) that puts it inside one; "" when it lies inside.
QString videoOutsideData(const VideoPlacement& placement, qint64 offset);
// After the dialogs closed.
QString noReadings();
QString videoSubtitlesWritten(const QString& path, bool noReadings);
QString burnEnded(const BurnResult& result, bool noReadings);
QString burning(const QString& output);

} // namespace feedback
