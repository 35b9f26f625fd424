// The page's side of subtitles for videos: the range dialog's video controls, the clips and
// their offsets, the ranges they give, the video view, and the burn-in and subtitle track that
// follow a run for a video. The work is the services'.
#include "screens/feedback.h"
#include "screens/video_feedback.h"
#include "shell/console.h"
#include "shell/define.h"
#include "shell/page/home_state.h"
#include "shell/time_grammar.h"
#include "store/services.h"
#include "subtitles/burn.h"
#include "subtitles/generate.h"
#include "subtitles/mux.h"
#include "subtitles/page/range_values.h"
#include "subtitles/page/video_sync.h"
#include "subtitles/payload.h"
#include "subtitles/subtitle_job.h"
#include "subtitles/video_offset.h"
#include "subtitles/video_placement.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace {
// Rounds down for negative times as well, where plain division would round towards zero: 2300
// gives 2000, and -1500 gives -(2499 / 1000 * 1000) = -2000.
qint64 floorSecond(qint64 ms) {
    return ms >= 0 ? ms / 1000 * 1000 : -((-ms + 999) / 1000 * 1000);
}

// Which values each model's records carry.
struct ModelFields {
    qint64 model;
    QStringList fields;
};
// The names must be spelled as in kFieldChoices, or videoFieldsWithReadings would not match them.
const ModelFields kModelFields[] = {
    {5, {QStringLiteral("depth"), QStringLiteral("speed")}},
    {7, {QStringLiteral("heading"), QStringLiteral("pitch"), QStringLiteral("roll")}},
    {3, {QStringLiteral("gamma")}},
};

struct FieldChoice {
    const char* name;
    SubtitleField field;
};
// Ties the option names to the layout's field bits. The order here is also the order in which
// videoFieldsWithReadings returns names.
constexpr FieldChoice kFieldChoices[] = {
    {"time", FieldTime},   {"depth", FieldDepth}, {"speed", FieldSpeed}, {"heading", FieldHeading},
    {"pitch", FieldPitch}, {"roll", FieldRoll},   {"gamma", FieldGamma},
};

QString localPath(const QString& path) {
    const QUrl url(path);
    return url.isLocalFile() ? url.toLocalFile() : path;
}

// A path in the video's own folder. A given fallbackSuffix replaces the video's suffix; an empty
// one keeps it, or gives mp4 if the video has none. So "trip.1.mov" with "_subtitled" and no
// suffix becomes "trip.1_subtitled.mov", since completeBaseName cuts at the last dot.
QString besideVideo(const QString& video, const QString& tail, const QString& fallbackSuffix) {
    if (video.isEmpty())
        return QString();
    const QFileInfo info(video);
    const QString suffix =
        fallbackSuffix.isEmpty() && !info.suffix().isEmpty() ? info.suffix() : fallbackSuffix;
    return info.absoluteDir().filePath(info.completeBaseName() + tail + QLatin1Char('.') +
                                       (suffix.isEmpty() ? QStringLiteral("mp4") : suffix));
}
} // namespace

// Both programs are required together, because the track job is given both.
bool MyHomePageState::ffmpegAvailable() const {
    return programAvailable(ffmpegProgram) && programAvailable(ffprobeProgram);
}

QVariantMap MyHomePageState::chooseVideo(const QString& path, const QVariantMap& current) {
    return chooseVideos({path}, current);
}

// Probes every path and keeps the readable videos in the order given, joining the errors of the
// rest into videoError. If none is readable the old selection is dropped and the pickers' values
// come back unchanged; otherwise the result holds the new start and end.
QVariantMap MyHomePageState::chooseVideos(const QStringList& paths, const QVariantMap& current) {
    QList<VideoClip> clips;
    QStringList errors;
    for (const QString& path : paths) {
        const QString local = localPath(path);
        const VideoProbe probe = probeVideo(local, ffprobeProgram);
        if (!probe.info) {
            errors.append(probe.error);
            continue;
        }
        const StoredOffset stored = readVideoOffset(local);
        // A stored offset that cannot be read is reported but does not cost the clip its place.
        if (!stored.error.isEmpty())
            errors.append(stored.error);
        clips.append(VideoClip{local, *probe.info, stored.offsetMs});
    }
    if (clips.isEmpty()) {
        setState([&] {
            videoPath.clear();
            videoInfo.reset();
            videoClips.clear();
            videoError = errors.join(QLatin1Char('\n'));
        });
        return current;
    }
    QVariantMap values = current;
    // Without a recording time the start pickers keep what they showed.
    if (clips.first().info.creationTime)
        putLocal(values, clock.toLocal(*clips.first().info.creationTime), "1");
    setState([&] {
        videoClips = clips;
        videoPath = clips.first().path;
        videoInfo = clips.first().info;
        videoError = errors.join(QLatin1Char('\n'));
        // Set up for the first video; afterwards the user's choices carry over, except for the
        // offset and the fields, which are handled below.
        if (videoOptions.isEmpty()) {
            videoOptions = {
                {QStringLiteral("offset"), QStringLiteral("0")},
                {QStringLiteral("fields"),
                 QStringList{QStringLiteral("time"), QStringLiteral("depth"), QStringLiteral("speed"),
                             QStringLiteral("heading"), QStringLiteral("pitch"), QStringLiteral("roll"),
                             QStringLiteral("gamma")}},
                {QStringLiteral("labels"), QStringLiteral("zh")},
                {QStringLiteral("position"), QStringLiteral("bottom")},
                {QStringLiteral("fontSize"), QString()},
                {QStringLiteral("hideAbsent"), false},
                {QStringLiteral("burn"), false},
                {QStringLiteral("mux"), false}};
        }
        // The camera's offset: the first one remembered beside the clips, until the user types
        // another.
        for (const VideoClip& clip : clips) {
            // If no clip has a stored offset, the text already in the field stays.
            if (clip.ownOffset) {
                videoOptions.insert(QStringLiteral("offset"), shiftText(*clip.ownOffset));
                break;
            }
        }
        // While this is false, clipOffset prefers each clip's own offset to the field's text.
        videoOptions.insert(QStringLiteral("offsetEdited"), false);
    });
    // A depth-only video gets no empty heading, pitch, roll and gamma: the boxes start with the
    // values that have readings in its range (each new video afresh).
    const QVariantMap picked = videoPickerValues(values);
    // This must follow the setState above, since the end pickers are computed from videoInfo.
    // Without a range the ticked fields stay as they are.
    if (const auto range = videoRange(picked))
        setState([&] {
            videoOptions.insert(QStringLiteral("fields"),
                                videoFieldsWithReadings(range->first, range->second));
        });
    return picked;
}

// Judges by the files' time spans and the model in their names, not by the records themselves.
QStringList MyHomePageState::videoFieldsWithReadings(qint64 start, qint64 end) const {
    QSet<QString> present;
    for (const DataSpan& span : dataSpans(files)) {
        // The range's end is exclusive and a span's is not: a span ending exactly at start counts,
        // one beginning exactly at end does not.
        if (span.end < start || span.start >= end)
            continue;
        const ModelFromName model = modelFromFileName(span.fileName);
        for (const ModelFields& m : kModelFields)
            if (model.named && model.model == m.model)
                present.unite(QSet<QString>(m.fields.begin(), m.fields.end()));
    }
    QStringList names;
    for (const FieldChoice& choice : kFieldChoices) {
        const QString name = QLatin1String(choice.name);
        // Time is listed regardless. With just model 5 in the range the result is time, depth and
        // speed; if no known model is found every field is listed, rather than time alone.
        if (present.isEmpty() || choice.field == FieldTime || present.contains(name))
            names.append(name);
    }
    return names;
}

// videoOptions is left alone, so the next video starts with the same choices.
void MyHomePageState::clearVideo() {
    setState([&] {
        videoPath.clear();
        videoInfo.reset();
        videoClips.clear();
        videoError.clear();
    });
}

void MyHomePageState::setVideoOption(const QString& key, const QVariant& value) {
    setState([&] {
        videoOptions.insert(key, value);
        // From here the typed offset applies to every clip, even those with an offset of their
        // own, until a new choice of videos or a change made in the video view resets the flag.
        if (key == QLatin1String("offset"))
            videoOptions.insert(QStringLiteral("offsetEdited"), true);
    });
}

// Nullopt means that the field's text was needed and could not be parsed. An index outside the
// clips gives the field's value.
std::optional<qint64> MyHomePageState::clipOffset(int clip) const {
    const auto field = parseOffsetSeconds(videoOptions.value(QStringLiteral("offset")).toString());
    if (clip < 0 || clip >= videoClips.size())
        return field;
    // Tested before the field's value is used, so text that does not parse does no harm to a clip
    // that has its own offset.
    if (!videoOptions.value(QStringLiteral("offsetEdited")).toBool() && videoClips[clip].ownOffset)
        return videoClips[clip].ownOffset;
    return field;
}

QVariantMap MyHomePageState::videoPickerValues(const QVariantMap& values) const {
    if (!videoInfo)
        return values;
    QVariantMap out = values;
    // The end follows from the start and the first clip's length. The offset is left out: the
    // pickers show the video's time, and clipRange shifts it.
    const qint64 start = rangeBounds(values).first;
    putLocal(out, clock.toLocal(start + videoSpanMs(videoInfo->durationMs)), "2");
    return out;
}

std::optional<qint64> MyHomePageState::clipStart(int clip, const QVariantMap& values) const {
    if (clip < 0 || clip >= videoClips.size())
        return std::nullopt;
    const VideoInfo& info = videoClips[clip].info;
    // One start picker cannot serve several clips, so each needs its own recording time; a clip
    // without one has no start.
    if (videoClips.size() > 1)
        return info.creationTime;
    // The pickers hold whole seconds. With a creation time of 5400 ms they give 5000, which equals
    // floorSecond(5400), so 5400 is restored; had the user moved them to 6000, that would stand.
    qint64 start = rangeBounds(values).first;
    // While the pickers show the video's own start, its milliseconds count too.
    if (info.creationTime && floorSecond(*info.creationTime) == start)
        start = *info.creationTime;
    return start;
}

std::optional<std::pair<qint64, qint64>> MyHomePageState::clipRange(int clip,
                                                                    const QVariantMap& values) const {
    const auto start = clipStart(clip, values);
    const auto offset = clipOffset(clip);
    // clipStart has already rejected a bad index, so videoClips[clip] below is in range.
    if (!start || !offset)
        return std::nullopt;
    // A positive offset moves the range later: start 100000, offset -2500 and a span of 60000 give
    // 97500 to 157500.
    const qint64 from = *start + *offset;
    return std::make_pair(from, from + videoSpanMs(videoClips[clip].info.durationMs));
}

std::optional<SubtitleLayout> MyHomePageState::videoLayout(int clip) const {
    if (clip < 0 || clip >= videoClips.size())
        return std::nullopt;
    SubtitleLayout layout;
    layout.playWidth = videoClips[clip].info.width;
    layout.playHeight = videoClips[clip].info.height;
    const QStringList names = videoOptions.value(QStringLiteral("fields")).toStringList();
    // Cleared first so that just the ticked fields are set. With none ticked all are used, as the
    // lines would otherwise hold nothing.
    layout.fields = 0;
    for (const FieldChoice& choice : kFieldChoices)
        if (names.contains(QLatin1String(choice.name)))
            layout.fields |= choice.field;
    if (layout.fields == 0)
        layout.fields = kAllSubtitleFields;
    layout.labels = videoOptions.value(QStringLiteral("labels")).toString() == QLatin1String("en")
                        ? SubtitleLabels::English
                        : SubtitleLabels::Chinese;
    layout.position = videoOptions.value(QStringLiteral("position")).toString() == QLatin1String("top")
                          ? SubtitlePosition::Top
                          : SubtitlePosition::Bottom;
    const int font = videoOptions.value(QStringLiteral("fontSize")).toString().trimmed().toInt();
    // Empty text or text that is not a number converts to 0, and sizes outside 4 to 1000 become 0
    // as well.
    layout.fontSize = font >= 4 && font <= 1000 ? font : 0;
    layout.hideAbsent = videoOptions.value(QStringLiteral("hideAbsent")).toBool();
    return layout;
}

QString MyHomePageState::videoSubtitlePath(int clip) const {
    return clip >= 0 && clip < videoClips.size() ? subtitlePathBeside(videoClips[clip].path) : QString();
}

QString MyHomePageState::burnedVideoPath(int clip) const {
    // The added tail keeps the result from having the source video's own name.
    return clip >= 0 && clip < videoClips.size()
               ? besideVideo(videoClips[clip].path, QStringLiteral("_subtitled"), {})
               : QString();
}

QString MyHomePageState::muxedVideoPath(int clip) const {
    // Matroska keeps the subtitles' layout; MP4 would take only their text.
    return clip >= 0 && clip < videoClips.size()
               ? besideVideo(videoClips[clip].path, QStringLiteral("_track"), QStringLiteral("mkv"))
               : QString();
}

void MyHomePageState::cancelBurn() {
    // Both jobs are told, without asking which of them is at work.
    m_burnJob->cancel();
    m_muxJob->cancel();
}

// ---- the run for the chosen clips: subtitles, then burn-in and track, clip after clip ----

void MyHomePageState::startClipRun() {
    // m_clipIndex must be a valid index into m_clipRuns. The job's outcome comes back through
    // generated(), which leads on to the burn, the track and the next clip.
    const ClipRun& run = m_clipRuns[m_clipIndex];
    setState([&] {
        generating = true;
        generateMessage = QStringLiteral("Processing...");
        generateProgress = 0;
    });
    m_subtitleJob->start(run.from, run.to, clock, run.output, run.layout,
                         m_runComputerClock ? RecordClock::Computer : RecordClock::Instrument);
}

void MyHomePageState::videoSubtitlesWritten(const GenerateResult& result) {
    // Kept for clipMuxStep, which may run much later, once the burn has ended.
    m_clipSubtitles = result.path;
    ++m_clipsWritten;
    const int clip = m_clipRuns.value(m_clipIndex).clip;
    if (!videoOptions.value(QStringLiteral("burn")).toBool() || !ffmpegAvailable()) {
        // When a track follows, its own notice reports the outcome, so this one is held back.
        if (!videoOptions.value(QStringLiteral("mux")).toBool() || !ffmpegAvailable())
            notify(feedback::videoSubtitlesWritten(result.path, m_noReadings));
        clipMuxStep();
        return;
    }
    const QString output = burnedVideoPath(clip);
    setState([&] {
        // Set before the job starts; generateSub refuses a new run while it is true.
        burning = true;
        burnProgress = 0;
        burnMessage = feedback::burning(output);
    });
    m_burnJob->start(BurnRequest{videoClips[clip].path, result.path, output, videoClips[clip].info.durationMs,
                                 ffmpegProgram});
}

void MyHomePageState::burned(const BurnResult& result) {
    if (result.status == BurnResult::Status::Failed)
        printConsole(QStringLiteral("burn failed: ") + result.error);
    // Must come before clipMuxStep, which sets burning again if a track follows.
    setState([&] { burning = false; });
    notify(feedback::burnEnded(result, m_noReadings));
    if (result.status != BurnResult::Status::Done) {
        m_clipRuns.clear(); // a cancel or a failure stops the clips that would follow
        return;
    }
    clipMuxStep();
}

// Reached straight after the subtitles or after a successful burn. With no track to add it passes
// on to the next clip.
void MyHomePageState::clipMuxStep() {
    if (!videoOptions.value(QStringLiteral("mux")).toBool() || !ffmpegAvailable()) {
        nextClip();
        return;
    }
    const int clip = m_clipRuns.value(m_clipIndex).clip;
    const QString output = muxedVideoPath(clip);
    setState([&] {
        burning = true;
        burnProgress = 0;
        burnMessage = feedback::muxing(output);
    });
    // The track goes into a copy of the chosen video, not of the burned one, so the readings do
    // not appear twice.
    m_muxJob->start(MuxRequest{videoClips[clip].path, m_clipSubtitles, output,
                               videoClips[clip].info.durationMs, ffmpegProgram, ffprobeProgram});
}

void MyHomePageState::muxed(const BurnResult& result) {
    if (result.status == BurnResult::Status::Failed)
        printConsole(QStringLiteral("subtitle track failed: ") + result.error);
    setState([&] { burning = false; });
    notify(feedback::muxEnded(result));
    if (result.status != BurnResult::Status::Done) {
        // As after a burn, anything but success drops the remaining clips.
        m_clipRuns.clear();
        return;
    }
    nextClip();
}

void MyHomePageState::nextClip() {
    if (m_clipIndex + 1 >= m_clipRuns.size()) {
        // A single clip has had its notice already; a total is worth showing for several.
        if (m_clipRuns.size() > 1)
            notify(feedback::clipsDone(m_clipsWritten));
        m_clipRuns.clear();
        return;
    }
    ++m_clipIndex;
    // generated() cleared this when the previous clip finished. Without it the next result would
    // be treated as a plain run's and the chain would stop.
    m_runForVideo = true;
    startClipRun();
}

// ---- the video view ----

VideoSyncState* MyHomePageState::videoSync() {
    // Created on first use and connected once, so that reopening the view does not handle its
    // closing twice. The page is its parent and deletes it.
    if (!m_videoSync) {
        m_videoSync = new VideoSyncState(services.files, clock, this);
        connect(m_videoSync, &VideoSyncState::closed, this,
                [this](qint64 offset, bool changed) { videoViewClosed(offset, changed); });
    }
    return m_videoSync;
}

bool MyHomePageState::openVideoView(int clip, const QVariantMap& values) {
    if (clip < 0 || clip >= videoClips.size())
        return false;
    const auto start = clipStart(clip, values);
    if (!start) {
        notify(feedback::clipWithoutStart(videoClips[clip].path));
        return false;
    }
    const auto offset = clipOffset(clip);
    if (!offset) {
        notify(feedback::badOffset());
        return false;
    }
    // Remembered for videoViewClosed, whose signal carries no clip index. It is set after the
    // checks, so a refused opening leaves it unchanged.
    m_viewClip = clip;
    VideoSyncState::Opening opening;
    opening.path = videoClips[clip].path;
    opening.info = videoClips[clip].info;
    opening.startMs = *start;
    opening.offsetMs = *offset;
    opening.layout = videoLayout(clip);
    opening.recordClock = values.value(QStringLiteral("computerClock")).toBool() ? RecordClock::Computer
                                                                                 : RecordClock::Instrument;
    videoSync()->open(opening);
    return true;
}

bool MyHomePageState::openVideos(const QStringList& paths) {
    // There is no dialog here, so the default range stands in for the pickers; a recording time in
    // the first clip replaces its start.
    const QVariantMap values = chooseVideos(paths, rangeDefaults());
    if (videoClips.isEmpty()) {
        notify(feedback::videoUnreadable(videoError));
        return false;
    }
    return openVideoView(0, values);
}

void MyHomePageState::videoViewClosed(qint64 offset, bool changed) {
    // The clips may have been replaced by a shorter list while the view was open.
    if (!changed || m_viewClip >= videoClips.size())
        return;
    VideoClip& clip = videoClips[m_viewClip];
    QString error;
    // A failed write is just reported: the offset still counts for as long as the clip stays
    // chosen.
    if (!writeVideoOffset(clip.path, offset, &error))
        notify(feedback::offsetNotRemembered(error));
    // The clip has its own offset now, and it is the camera's for the clips without one.
    setState([&] {
        clip.ownOffset = offset;
        videoOptions.insert(QStringLiteral("offset"), shiftText(offset));
        // Resetting the flag lets every clip with its own offset use it again, while the others
        // take the text set above.
        videoOptions.insert(QStringLiteral("offsetEdited"), false);
    });
}
