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
QString muxCheckBox(bool ffmpegAvailable);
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

// The video view.
// The offset as the view shows it: "+2.400 秒", "-3.000 秒", "-8 小时 0 分 0.000 秒".
QString offsetText(qint64 ms);
// "00:00:03.200 · 第 80 帧"
QString videoPosition(qint64 ms, qint64 frame);
QString readingsLoading();
QString readingsUnreadable();
QString playerFailed(const QString& error);
QString plotEmpty(const QString& value);
// "曲线 ±30 秒"
QString plotSpan(qint64 spanMs);
QString syncHint();
QString syncMarked(const QString& position);
QString syncSet(const QString& offset);
// The subtitle track: the progress dialog's text and the notice after it.
QString muxing(const QString& output);
QString muxEnded(const BurnResult& result);
// A clip's offset in the range dialog: its own (remembered beside it) or the camera's.
QString clipLine(const QString& path, const QString& offset, bool own);
QString offsetNotRemembered(const QString& error);
QString clipWithoutStart(const QString& path);
// After a run over several clips.
QString clipsDone(int clips);

} // namespace feedback
