#pragma once

#include "args.h"

#include "shell/clock.h"
#include "subtitles/generate.h"
#include "subtitles/subtitle_layout.h"
#include "subtitles/video_placement.h"
#include "subtitles/video_probe.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class FileStore;
class Services;

// The subtitle options `subtitles` and `burn` share: the range (from --from/--to or a video),
// the clock offset, the output path and the layout.

// The option names both commands accept (burn adds none of its own beyond --output's meaning).
QList<CliOption> subtitleCliOptions();
// The help text of those options, 80 columns; burn's --output is the video, so it leaves out
// the subtitle file's --output.
QString subtitleOptionsHelp(bool subtitleOutput = true);

struct SubtitleRequest {
    qint64 fromTime = 0; // in the data's clock (the offset applied)
    qint64 toTime = 0;
    QString output; // empty: the data folder's "sub_..." name
    bool force = false;
    std::optional<SubtitleLayout> layout;
    QString video;
    std::optional<VideoInfo> videoInfo;
    RecordClock clock = RecordClock::Instrument; // --clock
    qint64 offset = 0;                           // the offset, already in fromTime and toTime
    bool placementWarned = false;                // the video lies outside the data: said before the run
};

// Whether a command takes --video: not necessarily (subtitles of a range), exactly one (burn,
// mux), or any number (subtitles of a range, or for several clips of one camera).
enum class VideoUse { Optional, One, Several };

// Reads the options: one request for --from/--to, one per --video (each probed with ffprobe).
// A video's offset is --offset when given, else the one remembered beside it (video_offset.h),
// else the first one remembered beside the other clips (one camera), else 0; a remembered one
// is told on stderr. On failure prints the reason and returns nullopt with `*exitCode` set (2:
// usage, 1: a video unreadable).
std::optional<QList<SubtitleRequest>> readSubtitleRequests(const QString& command, const CliArgs& args,
                                                           const Clock& clock, VideoUse use, int* exitCode);
// The same for at most one video; `needVideo`: --video is required and --from/--to are refused
// (burn).
std::optional<SubtitleRequest> readSubtitleRequest(const QString& command, const CliArgs& args,
                                                   const Clock& clock, bool needVideo, int* exitCode);

// Whether anything stands under `path`: a file, a folder, or a link (dangling or not), which the
// writers replace only with --force.
bool nameTaken(const QString& path);

// Warnings before the run: a missing CJK font for Chinese labels, a file over 100 MB, a video
// whose start lies outside every data file's span (how far, and the shift that would fix it).
void warnBeforeSubtitles(const QString& command, SubtitleRequest& request, const Clock& clock,
                         const FileStore& files);
// The warning for a video outside the data ("" when it lies inside or there is no data):
// "the video starts 1 h 30 min after the last record; if the camera's clock was set to local
// time, --offset=-8h puts it inside 31-5.txt". `offset`: the --offset given.
QString videoPlacementWarning(const VideoPlacement& placement, qint64 offset);
// After the run: a range in which no data file had a reading.
void warnAfterSubtitles(const QString& command, const SubtitleRequest& request, const GenerateResult& result,
                        const Clock& clock);

// A one-line bar on stderr, redrawn in place; clear() before any other line.
class TerminalBar {
  public:
    void draw(double fraction, const QString& text);
    void clear();

  private:
    bool m_shown = false;
};

// The generation as both commands run it: the request's file and layout, Ctrl-C as its cancel,
// console lines above `bar`, and on a terminal its progress on `bar`, each step named by `label`.
GenerateOptions cliGenerateOptions(const SubtitleRequest& request, TerminalBar& bar,
                                   std::function<QString(const GenerateProgress&)> label);

// Ctrl-C (SIGINT) and SIGTERM set the flag instead of ending the process while the guard
// lives, so a run can stop its child and remove its half-written file.
class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    static const std::atomic<bool>* flag();
    static bool interrupted();
};
