#include "video_options.h"

#include "cli.h"

#include "shell/define.h"
#include "shell/time_grammar.h"
#include "store/data_files.h"
#include "store/file_store.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
std::atomic<bool> g_interrupted{false};
struct sigaction g_oldInt, g_oldTerm;

extern "C" void onInterrupt(int) {
    g_interrupted.store(true);
}

constexpr qint64 kLargeFileBytes = 100LL * 1000 * 1000;

QString formatMegabytes(qint64 bytes) {
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / 1e6, 0, 'f', 0);
}
} // namespace

QList<CliOption> subtitleCliOptions() {
    return {{QStringLiteral("from"), true},     {QStringLiteral("to"), true},
            {QStringLiteral("video"), true},    {QStringLiteral("video-start"), true},
            {QStringLiteral("output"), true},   {QStringLiteral("force"), false},
            {QStringLiteral("offset"), true},   {QStringLiteral("clock"), true},
            {QStringLiteral("size"), true},     {QStringLiteral("fields"), true},
            {QStringLiteral("labels"), true},   {QStringLiteral("font-size"), true},
            {QStringLiteral("position"), true}, {QStringLiteral("hide-absent"), false}};
}

QString subtitleOptionsHelp(bool subtitleOutput) {
    return QStringLiteral("  --video=FILE        take the range from a video: its start (the container's\n"
                          "                      creation_time, read with ffprobe) and its length\n"
                          "  --video-start=TIME  the video's start, when it has none or it is wrong\n"
                          "  --offset=SHIFT      the data clock minus the video clock: seconds (-2.5),\n"
                          "                      hours and minutes (-8h, 1h30m) or -00:00:03.2; each\n"
                          "                      second of video shows the readings of that moment\n"
                          "                      (--from and --to are then times of the video's clock)\n"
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
    bool asked = false;
    std::optional<std::pair<int, int>> size;
};

// Reads --size, --fields, --labels, --font-size, --position and --hide-absent into `out`, in this
// order; the reason the first bad value is refused, or nullopt.
std::optional<QString> readLayoutOptions(const CliArgs& args, LayoutOptions& out) {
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
    if (from.isEmpty() || to.isEmpty())
        return QStringLiteral("needs --from and --to, or --video");
    QString error;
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
    request.fromTime = *fromTime;
    request.toTime = *toTime;
    return std::nullopt;
}
} // namespace

std::optional<SubtitleRequest> readSubtitleRequest(const QString& command, const CliArgs& args,
                                                   const Clock& clock, bool needVideo, int* exitCode) {
    *exitCode = CliUsage;
    auto usage = [&](const QString& reason) {
        cliUsageError(command, reason);
        return std::nullopt;
    };
    SubtitleRequest request;
    const bool ranged = args.isSet(QStringLiteral("from")) || args.isSet(QStringLiteral("to"));
    request.video = args.value(QStringLiteral("video"));
    if (needVideo && request.video.isEmpty())
        return usage(QStringLiteral("needs --video"));
    if (!request.video.isEmpty() && ranged)
        return usage(QStringLiteral("--video gives the range; leave out --from and --to"));
    if (request.video.isEmpty() && args.isSet(QStringLiteral("video-start")))
        return usage(QStringLiteral("--video-start needs --video"));

    qint64 offset = 0;
    if (args.isSet(QStringLiteral("offset"))) {
        QString error;
        const auto parsed = parseShiftText(args.value(QStringLiteral("offset")), &error);
        if (!parsed)
            return usage(QStringLiteral("--offset: ") + error);
        offset = *parsed;
    }
    if (args.isSet(QStringLiteral("clock"))) {
        const auto clockChoice = cliRecordClock(args.value(QStringLiteral("clock")));
        if (!clockChoice)
            return usage(QStringLiteral("--clock is instrument or computer, not \"%1\"")
                             .arg(args.value(QStringLiteral("clock"))));
        request.clock = *clockChoice;
    }

    // The layout, before the slow part (the video), so a typo is reported at once.
    LayoutOptions layout;
    layout.asked = !request.video.isEmpty();
    if (const auto refused = readLayoutOptions(args, layout))
        return usage(*refused);

    std::optional<qint64> videoStart;
    if (args.isSet(QStringLiteral("video-start"))) {
        QString error;
        videoStart = parseTimeText(args.value(QStringLiteral("video-start")), clock.zone, &error);
        if (!videoStart)
            return usage(QStringLiteral("--video-start: ") + error);
    }

    if (request.video.isEmpty()) {
        if (const auto refused = readCliRange(args, clock, request))
            return usage(*refused);
    } else {
        const VideoProbe probe = probeVideo(request.video);
        if (!probe.info) {
            *exitCode = CliFailed;
            cliErr(QStringLiteral("vesk-cli %1: %2").arg(command, probe.error));
            return std::nullopt;
        }
        request.videoInfo = probe.info;
        if (!videoStart)
            videoStart = probe.info->creationTime;
        if (!videoStart)
            return usage(QStringLiteral("%1 carries no creation_time; give its start with --video-start")
                             .arg(request.video));
        request.fromTime = *videoStart;
        request.toTime = *videoStart + videoSpanMs(probe.info->durationMs);
        if (!layout.size)
            layout.size = std::make_pair(probe.info->width, probe.info->height);
    }
    request.fromTime += offset;
    request.toTime += offset;
    request.offset = offset;
    if (const auto refused = checkSubtitleRange(request.fromTime, request.toTime))
        return usage(refused->reason);

    if (layout.asked) {
        if (layout.size) {
            layout.layout.playWidth = layout.size->first;
            layout.layout.playHeight = layout.size->second;
        }
        request.layout = layout.layout;
    }
    request.force = args.isSet(QStringLiteral("force"));
    request.output = args.value(QStringLiteral("output"));
    if (request.output.isEmpty() && !request.video.isEmpty())
        request.output = subtitlePathBeside(request.video);
    *exitCode = CliOk;
    return request;
}

QString videoPlacementWarning(const VideoPlacement& placement, qint64 offset) {
    if (!placement.outside())
        return QString();
    QString text =
        QStringLiteral("the video starts %1 %2")
            .arg(durationWords(placement.distanceMs), placement.where == VideoPlacement::Where::Before
                                                          ? QStringLiteral("before the first record")
                                                          : QStringLiteral("after the last record"));
    if (!placement.shiftMs)
        return text;
    const qint64 suggested = offset + *placement.shiftMs;
    const QString option = QStringLiteral("--offset=") + (suggested > 0 ? QStringLiteral("+") : QString()) +
                           shiftText(suggested);
    return text + (placement.shiftIsZone
                       ? QStringLiteral("; if the camera's clock was set to local time, %1 puts it "
                                        "inside %2")
                       : QStringLiteral("; %1 puts it inside %2"))
                      .arg(option, placement.shiftFile);
}

void warnBeforeSubtitles(const QString& command, SubtitleRequest& request, const Clock& clock,
                         const FileStore& files) {
    const QString prefix = QStringLiteral("vesk-cli %1: warning: ").arg(command);
    // The classic mistake: the camera's clock hours away from the instruments'.
    if (request.videoInfo && QFileInfo(files.folder()).isDir()) {
        const FileListResult listed = listDataFolder(files.folder());
        const VideoPlacement placement = placeVideo(request.fromTime, request.toTime, dataSpans(listed.files),
                                                    clock.toLocal(request.fromTime).offsetFromUtc());
        const QString warning = videoPlacementWarning(placement, request.offset);
        if (!warning.isEmpty()) {
            cliErr(prefix + warning);
            request.placementWarned = true;
        }
    }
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
    const qint64 bytes = estimateSubtitleBytes(request.fromTime, request.toTime, clock, request.layout);
    if (bytes > kLargeFileBytes)
        cliErr(prefix + QStringLiteral("the subtitle file will take about %1").arg(formatMegabytes(bytes)));
}

void warnAfterSubtitles(const QString& command, const SubtitleRequest& request, const GenerateResult& result,
                        const Clock& clock) {
    if (result.written() && request.clock == RecordClock::Computer) {
        cliErr(QStringLiteral("vesk-cli %1: times on the computer's clock, through %2")
                   .arg(command, result.clockLogs.isEmpty()
                                     ? QStringLiteral("no clock log (no reading in the range)")
                                     : result.clockLogs.join(QStringLiteral(", "))));
    }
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
    const int filled = static_cast<int>(fraction * width);
    const QString line = QStringLiteral("\r[") + QString(filled, QLatin1Char('#')) +
                         QString(width - filled, QLatin1Char('.')) +
                         QStringLiteral("] %1% %2").arg(static_cast<int>(fraction * 100), 3).arg(text) +
                         QStringLiteral("\x1b[K");
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    m_shown = true;
}

void TerminalBar::clear() {
    if (!m_shown)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}

InterruptGuard::InterruptGuard() {
    g_interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
}

InterruptGuard::~InterruptGuard() {
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
}

const std::atomic<bool>* InterruptGuard::flag() {
    return &g_interrupted;
}

bool InterruptGuard::interrupted() {
    return g_interrupted.load();
}

GenerateOptions cliGenerateOptions(const SubtitleRequest& request, TerminalBar& bar,
                                   std::function<QString(const GenerateProgress&)> label) {
    GenerateOptions options;
    options.outputPath = request.output;
    options.layout = request.layout;
    options.clock = request.clock;
    options.cancel = InterruptGuard::flag();
    options.console = [&bar](const QString& line) {
        bar.clear();
        cliErr(line);
    };
    if (isatty(fileno(stderr)) != 0) {
        options.progressIntervalMs = 100;
        options.progress = [&bar, label = std::move(label)](const GenerateProgress& p) {
            bar.draw(p.fraction, label(p));
        };
    }
    return options;
}
