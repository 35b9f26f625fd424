/*
 * Turns the command line of the subtitle commands into SubtitleRequests and holds what their runs
 * share: warnings, the progress bar, interruption and the generator's options.
 * readSubtitleRequests checks everything that needs no file first, then reads the remembered
 * offsets and probes the videos, and returns either all requests or none. Times in a request
 * already include its offset, so later code works on the data clock. warnBeforeSubtitles must run
 * before warnAfterSubtitles, because it marks the request to prevent a second warning about the
 * same cause.
 */
#include "video_options.h"

#include "cli.h"

#include "shell/define.h"
#include "shell/time_grammar.h"
#include "store/data_files.h"
#include "store/file_store.h"
#include "subtitles/video_offset.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
// Set from a signal handler and read by ordinary code, possibly on another thread, hence the
// atomic.
std::atomic<bool> g_interrupted{false};
// The actions in force before the guard, which its destructor restores. There is one pair for the
// process, so guards must not overlap: a second one would save onInterrupt here as the old action.
struct sigaction g_oldInt, g_oldTerm;

// Storing a lock-free atomic is among the few things a signal handler may do; printing or
// cancelling a job from here could deadlock. Code that polls the flag does the rest.
extern "C" void onInterrupt(int) {
    g_interrupted.store(true);
}

// Counted in decimal megabytes like formatMegabytes, so the first size that is warned about reads
// as about 100 MB.
constexpr qint64 kLargeFileBytes = 100LL * 1000 * 1000;

// Rounds to whole megabytes of 1000000 bytes: 123456789 gives "123 MB".
QString formatMegabytes(qint64 bytes) {
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / 1e6, 0, 'f', 0);
}
} // namespace

// The bool tells the parser whether the option takes a value; --force and --hide-absent are plain
// flags.
QList<CliOption> subtitleCliOptions() {
    return {{QStringLiteral("from"), true},     {QStringLiteral("to"), true},
            {QStringLiteral("video"), true},    {QStringLiteral("video-start"), true},
            {QStringLiteral("output"), true},   {QStringLiteral("force"), false},
            {QStringLiteral("offset"), true},   {QStringLiteral("clock"), true},
            {QStringLiteral("size"), true},     {QStringLiteral("fields"), true},
            {QStringLiteral("labels"), true},   {QStringLiteral("font-size"), true},
            {QStringLiteral("position"), true}, {QStringLiteral("hide-absent"), false}};
}

// With subtitleOutput false the text about --output is left out, for a command whose --output is
// something other than the subtitle file.
QString subtitleOptionsHelp(bool subtitleOutput) {
    return QStringLiteral("  --video=FILE        take the range from a video: its start (the container's\n"
                          "                      creation_time, read with ffprobe) and its length\n"
                          "  --video-start=TIME  the video's start, when it has none or it is wrong\n"
                          "  --offset=SHIFT      the data clock minus the video clock: seconds (-2.5),\n"
                          "                      hours and minutes (-8h, 1h30m) or -00:00:03.2; each\n"
                          "                      second of video shows the readings of that moment\n"
                          "                      (--from and --to are then times of the video's clock).\n"
                          "                      Without it a video takes the offset remembered beside\n"
                          "                      it (FILE.vesk, set in the application's video view),\n"
                          "                      else the one remembered for another clip given\n"
                          "  --clock=C           instrument (the default): the readings at the times the\n"
                          "                      instruments recorded; computer: each data file's times\n"
                          "                      through its clock log (SERIAL-MODEL.clock) first, on\n"
                          "                      the computer's clock\n") +
           (subtitleOutput
                ? QStringLiteral(
                      "  --output=PATH       where the subtitle file goes (with --video: beside the\n"
                      "                      video, its name with .ass)\n")
                : QString()) +
           QStringLiteral("  --force             overwrite an existing output file\n"
                          "Layout (any of these, or --video, switches from the fixed 1920x1080 layout):\n"
                          "  --size=WxH          the frame drawn on (default: the video's, else 1920x1080)\n"
                          "  --fields=LIST       the values shown, comma-separated: time, depth, speed,\n"
                          "                      heading, pitch, roll, gamma (default: all)\n"
                          "  --labels=zh|en      Chinese (default) or English labels\n"
                          "  --font-size=PX      the font size (default: 44 on 1080 lines, scaled)\n"
                          "  --position=bottom|top  where the two lines sit (default: bottom)\n"
                          "  --hide-absent       leave out a value with no reading instead of \"#\"\n");
}

namespace {
// The layout options: whether any was given, and the frame size apart from the layout (the
// video may give it later).
struct LayoutOptions {
    SubtitleLayout layout;
    // Decides whether the request gets a layout at all. Without one, the generator falls back to
    // the fixed 1920x1080 layout, so an option that changes the layout must set this too.
    bool asked = false;
    // Empty when --size was not given, which lets the video's own frame size be used; a default
    // stored in the layout could not be told from a choice.
    std::optional<std::pair<int, int>> size;
};

// Reads --size, --fields, --labels, --font-size, --position and --hide-absent into `out`, in this
// order; the reason the first bad value is refused, or nullopt.
std::optional<QString> readLayoutOptions(const CliArgs& args, LayoutOptions& out) {
    // Values go straight into `out`, so after a refusal it may be half filled and must be dropped.
    SubtitleLayout& layout = out.layout;
    if (args.isSet(QStringLiteral("size"))) {
        out.size = parseFrameSize(args.value(QStringLiteral("size")));
        if (!out.size)
            return QStringLiteral("--size takes WIDTHxHEIGHT such as 1080x1920, not \"%1\"")
                .arg(args.value(QStringLiteral("size")));
        out.asked = true;
    }
    if (args.isSet(QStringLiteral("fields"))) {
        QString error;
        const auto fields = parseSubtitleFields(args.value(QStringLiteral("fields")), &error);
        if (!fields)
            return QStringLiteral("--fields: ") + error;
        layout.fields = *fields;
        out.asked = true;
    }
    if (args.isSet(QStringLiteral("labels"))) {
        const QString labels = args.value(QStringLiteral("labels"));
        if (labels == QLatin1String("zh"))
            layout.labels = SubtitleLabels::Chinese;
        else if (labels == QLatin1String("en"))
            layout.labels = SubtitleLabels::English;
        else
            return QStringLiteral("--labels is zh or en, not \"%1\"").arg(labels);
        out.asked = true;
    }
    if (args.isSet(QStringLiteral("font-size"))) {
        // The upper limit of 1000 also makes the cast to int below lossless.
        const auto font = cliInteger(args.value(QStringLiteral("font-size")), 4, 1000);
        if (!font)
            return QStringLiteral("--font-size takes a whole number of pixels from 4 to 1000");
        layout.fontSize = static_cast<int>(*font);
        out.asked = true;
    }
    if (args.isSet(QStringLiteral("position"))) {
        const QString position = args.value(QStringLiteral("position"));
        if (position == QLatin1String("bottom"))
            layout.position = SubtitlePosition::Bottom;
        else if (position == QLatin1String("top"))
            layout.position = SubtitlePosition::Top;
        else
            return QStringLiteral("--position is bottom or top, not \"%1\"").arg(position);
        out.asked = true;
    }
    if (args.isSet(QStringLiteral("hide-absent"))) {
        layout.hideAbsent = true;
        out.asked = true;
    }
    return std::nullopt;
}

// The range from --from and --to into `request`; the reason it is refused, or nullopt.
std::optional<QString> readCliRange(const CliArgs& args, const Clock& clock, SubtitleRequest& request) {
    const QString from = args.value(QStringLiteral("from")), to = args.value(QStringLiteral("to"));
    // An empty value counts as missing, and one end without the other is refused too.
    if (from.isEmpty() || to.isEmpty())
        return QStringLiteral("needs --from and --to, or --video");
    QString error;
    // A time is read in the zone of the clock passed in, the same one formatLocal uses when a
    // warning shows times.
    const auto fromTime = parseTimeText(from, clock.zone, &error);
    if (!fromTime)
        return QStringLiteral("--from: ") + error;
    const auto toTime = parseTimeText(to, clock.zone, &error);
    if (!toTime)
        return QStringLiteral("--to: ") + error;
    // A range the generator would refuse is the user's mistake, not a failure: checked
    // here, it also keeps the generator's console line from repeating the reason.
    if (*toTime < *fromTime)
        return QStringLiteral("--to (%1) is before --from (%2)").arg(to, from);
    // Stored only after both ends were read and put in order. Equal ends pass this point; the
    // caller adds the offset and then lets checkSubtitleRange judge the range.
    request.fromTime = *fromTime;
    request.toTime = *toTime;
    return std::nullopt;
}
} // namespace

std::optional<QList<SubtitleRequest>> readSubtitleRequests(const QString& command, const CliArgs& args,
                                                           const Clock& clock, VideoUse use, int* exitCode) {
    *exitCode = CliUsage;
    // The exit code is already CliUsage from the line at the top, so this only reports. Success
    // and a failed probe are the paths that set another code.
    auto usage = [&](const QString& reason) {
        cliUsageError(command, reason);
        return std::nullopt;
    };
    // Either end alone is enough to conflict with --video, so a stray --to is reported and not
    // silently ignored.
    const bool ranged = args.isSet(QStringLiteral("from")) || args.isSet(QStringLiteral("to"));
    const QStringList videos = args.values(QStringLiteral("video"));
    // The checks on how options combine come before any value is read. They also establish what
    // the code below relies on: --video-start and --output never meet more than one clip.
    if (use == VideoUse::One && videos.isEmpty())
        return usage(QStringLiteral("needs --video"));
    if (use != VideoUse::Several && videos.size() > 1)
        return usage(QStringLiteral("takes one --video"));
    if (!videos.isEmpty() && ranged)
        return usage(QStringLiteral("--video gives the range; leave out --from and --to"));
    if (videos.isEmpty() && args.isSet(QStringLiteral("video-start")))
        return usage(QStringLiteral("--video-start needs --video"));
    if (videos.size() > 1 && args.isSet(QStringLiteral("video-start")))
        return usage(QStringLiteral("--video-start takes one --video; each of several clips starts at its "
                                    "own creation_time"));
    if (videos.size() > 1 && args.isSet(QStringLiteral("output")))
        return usage(QStringLiteral("--output takes one --video; several clips each get theirs beside them"));

    // Empty means that --offset was not given. That differs from 0: --offset=0 is a choice of its
    // own and keeps a remembered offset from being used.
    std::optional<qint64> given;
    if (args.isSet(QStringLiteral("offset"))) {
        QString error;
        given = parseShiftText(args.value(QStringLiteral("offset")), &error);
        if (!given)
            return usage(QStringLiteral("--offset: ") + error);
    }
    RecordClock recordClock = RecordClock::Instrument;
    if (args.isSet(QStringLiteral("clock"))) {
        const auto clockChoice = cliRecordClock(args.value(QStringLiteral("clock")));
        if (!clockChoice)
            return usage(QStringLiteral("--clock is instrument or computer, not \"%1\"")
                             .arg(args.value(QStringLiteral("clock"))));
        recordClock = *clockChoice;
    }

    // The layout, before the slow part (the videos), so a typo is reported at once.
    LayoutOptions layout;
    // A video alone asks for a layout, because the frame drawn on should then match the video's
    // size.
    layout.asked = !videos.isEmpty();
    if (const auto refused = readLayoutOptions(args, layout))
        return usage(*refused);

    std::optional<qint64> videoStart;
    // At most one video can be present here, so the single start below cannot be applied to
    // several clips by mistake.
    if (args.isSet(QStringLiteral("video-start"))) {
        QString error;
        videoStart = parseTimeText(args.value(QStringLiteral("video-start")), clock.zone, &error);
        if (!videoStart)
            return usage(QStringLiteral("--video-start: ") + error);
    }

    // Completes a request in both branches below. It must run after request.video is set, since
    // the default output name is made from it.
    auto finish = [&](SubtitleRequest& request, std::optional<std::pair<int, int>> size) {
        if (layout.asked) {
            SubtitleLayout chosen = layout.layout;
            // --size wins over the video's size: with --size=1080x1920 and a 1920x1080 video, the
            // frame is 1080x1920. With neither, the layout keeps its own default size.
            if (const auto frame = layout.size ? layout.size : size) {
                chosen.playWidth = frame->first;
                chosen.playHeight = frame->second;
            }
            request.layout = chosen;
        }
        request.clock = recordClock;
        request.force = args.isSet(QStringLiteral("force"));
        request.output = args.value(QStringLiteral("output"));
        // Without a video there is no name to derive, so the output stays empty when --output was
        // not given.
        if (request.output.isEmpty() && !request.video.isEmpty())
            request.output = subtitlePathBeside(request.video);
    };

    QList<SubtitleRequest> requests;
    if (videos.isEmpty()) {
        SubtitleRequest request;
        if (const auto refused = readCliRange(args, clock, request))
            return usage(*refused);
        // --from and --to are times on the video's clock and the offset leads to the data clock.
        // With --offset=-2.5, which is -2500 ms, a start of 10:00:00 reads the data from
        // 09:59:57.5.
        request.offset = given.value_or(0);
        request.fromTime += request.offset;
        request.toTime += request.offset;
        // Checked after the shift, because the shifted times are the ones the generator will use.
        if (const auto refused = checkSubtitleRange(request.fromTime, request.toTime))
            return usage(refused->reason);
        finish(request, std::nullopt);
        requests.append(request);
        *exitCode = CliOk;
        return requests;
    }

    // Each clip's offset: given for the run, else its own remembered one, else the camera's.
    QList<StoredOffset> stored;
    // The offsets of all clips are read before any is chosen, since a clip without its own may
    // take the one remembered for another clip. A file that cannot be read costs only a warning,
    // because the run can continue without it.
    for (const QString& video : videos) {
        stored.append(readVideoOffset(video));
        if (!stored.last().error.isEmpty())
            cliErr(QStringLiteral("vesk-cli %1: warning: %2; its offset is not used")
                       .arg(command, stored.last().error));
    }
    // The result is read by the index of the video below, so `stored` and `videos` must keep the
    // same order.
    const QList<ClipOffset> offsets = clipOffsets(stored, videos, given);
    for (qsizetype i = 0; i < videos.size(); ++i) {
        SubtitleRequest request;
        request.video = videos[i];
        const VideoProbe probe = probeVideo(request.video);
        if (!probe.info) {
            *exitCode = CliFailed;
            // One video that cannot be probed ends the whole call. Requests already built for
            // earlier clips are dropped, so the caller does not start on part of the list.
            cliErr(QStringLiteral("vesk-cli %1: %2").arg(command, probe.error));
            return std::nullopt;
        }
        request.videoInfo = probe.info;
        // --video-start comes first because it is meant for a container whose creation_time is
        // wrong as well as for one that has none.
        const std::optional<qint64> start = videoStart ? videoStart : probe.info->creationTime;
        if (!start)
            return usage(QStringLiteral("%1 carries no creation_time; give its start with --video-start")
                             .arg(request.video));
        const ClipOffset& offset = offsets[i];
        request.offset = offset.offsetMs;
        // An offset the user did not type for this run is reported with its origin; otherwise
        // readings shifted by a forgotten setting would be hard to explain.
        if (offset.source == ClipOffset::Source::Own || offset.source == ClipOffset::Source::Camera) {
            const QString where = offset.source == ClipOffset::Source::Own
                                      ? QStringLiteral("remembered in %1")
                                            .arg(QFileInfo(videoOffsetPath(request.video)).fileName())
                                      : QStringLiteral("the camera's, remembered for %1")
                                            .arg(QFileInfo(offset.from).fileName());
            cliErr(QStringLiteral("vesk-cli %1: %2: offset %3 (%4)")
                       .arg(command, QFileInfo(request.video).fileName(), shiftText(offset.offsetMs), where));
        }
        // Both ends move by the same offset, so the length of the range stays that of the video.
        request.fromTime = *start + request.offset;
        request.toTime = *start + videoSpanMs(probe.info->durationMs) + request.offset;
        if (const auto refused = checkSubtitleRange(request.fromTime, request.toTime))
            return usage(refused->reason);
        // The probed frame size is only the fallback here; finish prefers --size.
        finish(request, std::make_pair(probe.info->width, probe.info->height));
        requests.append(request);
    }
    *exitCode = CliOk;
    return requests;
}

std::optional<SubtitleRequest> readSubtitleRequest(const QString& command, const CliArgs& args,
                                                   const Clock& clock, bool needVideo, int* exitCode) {
    // Neither of these two uses accepts a second video, so a successful answer holds exactly one
    // request and first() is valid.
    auto requests =
        readSubtitleRequests(command, args, clock, needVideo ? VideoUse::One : VideoUse::Optional, exitCode);
    if (!requests)
        return std::nullopt;
    return requests->first();
}

QString videoPlacementWarning(const VideoPlacement& placement, qint64 offset) {
    // An empty text means that there is nothing to warn about.
    if (!placement.outside())
        return QString();
    QString text =
        QStringLiteral("the video starts %1 %2")
            .arg(durationWords(placement.distanceMs), placement.where == VideoPlacement::Where::Before
                                                          ? QStringLiteral("before the first record")
                                                          : QStringLiteral("after the last record"));
    // No shift is known that would bring the video to the data, so only the distance is told.
    if (!placement.shiftMs)
        return text;
    // The placement was measured with the present offset already applied, so the shift is added to
    // it. With an offset of -2500 ms and a shift of 28800000 ms the suggestion is 28797500 ms: the
    // user replaces the old --offset with it and does not add the two.
    const qint64 suggested = offset + *placement.shiftMs;
    // Only a positive value gets the plus sign here; zero and negative values appear just as
    // shiftText writes them.
    const QString option = QStringLiteral("--offset=") + (suggested > 0 ? QStringLiteral("+") : QString()) +
                           shiftText(suggested);
    // A shift that matches the time zone gets a likely cause in its text, the others only the
    // option to try.
    return text + (placement.shiftIsZone
                       ? QStringLiteral("; if the camera's clock was set to local time, %1 puts it "
                                        "inside %2")
                       : QStringLiteral("; %1 puts it inside %2"))
                      .arg(option, placement.shiftFile);
}

// The request is not const because a placement warning is recorded in it. The command must hand
// this same request to warnAfterSubtitles for the mark to have an effect.
void warnBeforeSubtitles(const QString& command, SubtitleRequest& request, const Clock& clock,
                         const FileStore& files) {
    const QString prefix = QStringLiteral("vesk-cli %1: warning: ").arg(command);
    // The classic mistake: the camera's clock hours away from the instruments'.
    if (request.videoInfo && QFileInfo(files.folder()).isDir()) {
        const FileListResult listed = listDataFolder(files.folder());
        // The zone's distance from UTC is taken at the start of the range, not today, so a video
        // from summer is judged with summer time. offsetFromUtc gives seconds, while the range is
        // in milliseconds.
        const VideoPlacement placement = placeVideo(request.fromTime, request.toTime, dataSpans(listed.files),
                                                    clock.toLocal(request.fromTime).offsetFromUtc());
        const QString warning = videoPlacementWarning(placement, request.offset);
        if (!warning.isEmpty()) {
            cliErr(prefix + warning);
            // Keeps warnAfterSubtitles from adding that no file has a reading, which would be the
            // same problem told twice.
            request.placementWarned = true;
        }
    }
    // Without a layout in the request the font is not checked. A missing font is only a warning,
    // and so is a check that itself failed; the subtitles are written either way.
    if (request.layout && needsCjkFont(*request.layout)) {
        QString error;
        switch (checkCjkFont(&error)) {
        case CjkFont::Missing:
            cliErr(prefix + cjkFontMissingMessage());
            break;
        case CjkFont::Unknown:
            cliErr(prefix + QStringLiteral("cannot tell whether a font for Chinese is installed: ") + error);
            break;
        case CjkFont::Found:
            break;
        }
    }
    // An estimate made from the range before anything is written, so the user can still stop a run
    // that would fill the disk.
    const qint64 bytes = estimateSubtitleBytes(request.fromTime, request.toTime, clock, request.layout);
    if (bytes > kLargeFileBytes)
        cliErr(prefix + QStringLiteral("the subtitle file will take about %1").arg(formatMegabytes(bytes)));
}

void warnAfterSubtitles(const QString& command, const SubtitleRequest& request, const GenerateResult& result,
                        const Clock& clock) {
    // Names the clock logs that the times went through, as a note and not as a warning. An empty
    // list means that no reading fell in the range, so none was needed.
    if (result.written() && request.clock == RecordClock::Computer) {
        cliErr(QStringLiteral("vesk-cli %1: times on the computer's clock, through %2")
                   .arg(command, result.clockLogs.isEmpty()
                                     ? QStringLiteral("no clock log (no reading in the range)")
                                     : result.clockLogs.join(QStringLiteral(", "))));
    }
    // The warning below is for a file that was written but holds no reading. A failed run has its
    // own message, and a video placed outside the data was reported before the run.
    if (!result.written() || !result.noReadings || request.placementWarned)
        return;
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    cliErr(QStringLiteral("vesk-cli %1: warning: no data file has a reading from %2 to %3; every value "
                          "is \"#\"")
               .arg(command, formatLocal(request.fromTime, pattern, clock),
                    formatLocal(request.toTime, pattern, clock)));
}

void TerminalBar::draw(double fraction, const QString& text) {
    constexpr int width = 30;
    // Cut down, not rounded, so the bar is full only at a fraction of 1. 0.5 gives 15 of the 30
    // marks and 50%; 0.99 gives 29 marks and 99%. The fraction is expected to lie from 0 to 1.
    const int filled = static_cast<int>(fraction * width);
    // The carriage return goes back to the start of the line to draw over the last bar, and the
    // escape sequence at the end erases the rest, so a shorter text leaves no tail of a longer
    // one.
    const QString line = QStringLiteral("\r[") + QString(filled, QLatin1Char('#')) +
                         QString(width - filled, QLatin1Char('.')) +
                         QStringLiteral("] %1% %2").arg(static_cast<int>(fraction * 100), 3).arg(text) +
                         QStringLiteral("\x1b[K");
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    // Remembered because the cursor now stands on a line without a line feed, which clear must
    // wipe before other text is printed.
    m_shown = true;
}

void TerminalBar::clear() {
    // Without a drawn bar nothing is written, which keeps the escape sequence out of a stderr that
    // goes to a file.
    if (!m_shown)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}

InterruptGuard::InterruptGuard() {
    // Reset before the handlers go in: a signal from an earlier run is forgotten, while one that
    // arrives right after the installation is kept.
    g_interrupted.store(false);
    // The braces zero the structure, so sa_flags has no SA_RESTART: a system call that blocks can
    // return with EINTR when the signal comes, and is not resumed.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
}

InterruptGuard::~InterruptGuard() {
    // Gives both signals back their saved actions, so Ctrl-C outside the guard does what it did
    // before.
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
}

// The flag has static storage, so the pointer stays valid even after the guard is gone; a
// generator can keep it as its cancel flag.
const std::atomic<bool>* InterruptGuard::flag() {
    return &g_interrupted;
}

bool InterruptGuard::interrupted() {
    return g_interrupted.load();
}

bool nameTaken(const QString& path) {
    const QFileInfo info(path);
    // exists() follows a link and is false for a dangling one, so the second test is what makes
    // such a name count as taken.
    return info.exists() || info.isSymLink();
}

GenerateOptions cliGenerateOptions(const SubtitleRequest& request, TerminalBar& bar,
                                   std::function<QString(const GenerateProgress&)> label) {
    GenerateOptions options;
    options.outputPath = request.output;
    options.replaceOutput = request.force;
    options.layout = request.layout;
    options.clock = request.clock;
    options.cancel = InterruptGuard::flag();
    // Holds the bar by reference, as the progress callback does, so the bar must outlive the
    // options. Clearing first keeps the message from being appended to a half-drawn bar; the next
    // progress call draws it again.
    options.console = [&bar](const QString& line) {
        bar.clear();
        cliErr(line);
    };
    // Progress is set up only when stderr is a terminal. Otherwise the callback stays empty and a
    // log file receives the messages without carriage returns and escapes.
    if (isatty(fileno(stderr)) != 0) {
        options.progressIntervalMs = 100;
        // The label is moved into the callback, which therefore owns it and can be called after
        // this function has returned.
        options.progress = [&bar, label = std::move(label)](const GenerateProgress& p) {
            bar.draw(p.fraction, label(p));
        };
    }
    return options;
}
