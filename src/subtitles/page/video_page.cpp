// The page's side of subtitles for a video: the range dialog's video controls, the range they
// give, and the burn-in that follows a run for a video. The work is the services'.
#include "screens/feedback.h"
#include "screens/video_feedback.h"
#include "shell/console.h"
#include "shell/define.h"
#include "shell/page/home_state.h"
#include "subtitles/burn.h"
#include "subtitles/generate.h"
#include "subtitles/page/range_values.h"
#include "subtitles/payload.h"
#include "subtitles/subtitle_job.h"
#include "subtitles/video_placement.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace {
qint64 floorSecond(qint64 ms) {
    return ms >= 0 ? ms / 1000 * 1000 : -((-ms + 999) / 1000 * 1000);
}

// Which values each model's records carry.
struct ModelFields {
    qint64 model;
    QStringList fields;
};
const ModelFields kModelFields[] = {
    {5, {QStringLiteral("depth"), QStringLiteral("speed")}},
    {7, {QStringLiteral("heading"), QStringLiteral("pitch"), QStringLiteral("roll")}},
    {3, {QStringLiteral("gamma")}},
};

struct FieldChoice {
    const char* name;
    SubtitleField field;
};
constexpr FieldChoice kFieldChoices[] = {
    {"time", FieldTime},   {"depth", FieldDepth}, {"speed", FieldSpeed}, {"heading", FieldHeading},
    {"pitch", FieldPitch}, {"roll", FieldRoll},   {"gamma", FieldGamma},
};
} // namespace

bool MyHomePageState::ffmpegAvailable() const {
    return programAvailable(ffmpegProgram) && programAvailable(ffprobeProgram);
}

QVariantMap MyHomePageState::chooseVideo(const QString& path, const QVariantMap& current) {
    const QUrl url(path);
    const QString local = url.isLocalFile() ? url.toLocalFile() : path;
    const VideoProbe probe = probeVideo(local, ffprobeProgram);
    if (!probe.info) {
        setState([&] {
            videoPath.clear();
            videoInfo.reset();
            videoError = probe.error;
        });
        return current;
    }
    QVariantMap values = current;
    if (probe.info->creationTime)
        putLocal(values, clock.toLocal(*probe.info->creationTime), "1");
    setState([&] {
        videoPath = local;
        videoInfo = probe.info;
        videoError.clear();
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
                {QStringLiteral("burn"), false}};
        }
    });
    // A depth-only video gets no empty heading, pitch, roll and gamma: the boxes start with the
    // values that have readings in its range (each new video afresh).
    const QVariantMap picked = videoPickerValues(values);
    if (const auto range = videoRange(picked))
        setState([&] {
            videoOptions.insert(QStringLiteral("fields"),
                                videoFieldsWithReadings(range->first, range->second));
        });
    return picked;
}

QStringList MyHomePageState::videoFieldsWithReadings(qint64 start, qint64 end) const {
    QSet<QString> present;
    for (const DataSpan& span : dataSpans(files)) {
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
        if (present.isEmpty() || choice.field == FieldTime || present.contains(name))
            names.append(name);
    }
    return names;
}

void MyHomePageState::clearVideo() {
    setState([&] {
        videoPath.clear();
        videoInfo.reset();
        videoError.clear();
    });
}

void MyHomePageState::setVideoOption(const QString& key, const QVariant& value) {
    setState([&] { videoOptions.insert(key, value); });
}

QVariantMap MyHomePageState::videoPickerValues(const QVariantMap& values) const {
    if (!videoInfo)
        return values;
    QVariantMap out = values;
    const qint64 start = rangeBounds(values).first;
    putLocal(out, clock.toLocal(start + videoSpanMs(videoInfo->durationMs)), "2");
    return out;
}

std::optional<std::pair<qint64, qint64>> MyHomePageState::videoRange(const QVariantMap& values) const {
    if (!videoInfo)
        return std::nullopt;
    const auto offset = parseOffsetSeconds(videoOptions.value(QStringLiteral("offset")).toString());
    if (!offset)
        return std::nullopt;
    qint64 start = rangeBounds(values).first;
    // While the pickers show the video's own start, its milliseconds count too.
    if (videoInfo->creationTime && floorSecond(*videoInfo->creationTime) == start)
        start = *videoInfo->creationTime;
    return std::make_pair(start + *offset, start + *offset + videoSpanMs(videoInfo->durationMs));
}

std::optional<SubtitleLayout> MyHomePageState::videoLayout() const {
    if (!videoInfo)
        return std::nullopt;
    SubtitleLayout layout;
    layout.playWidth = videoInfo->width;
    layout.playHeight = videoInfo->height;
    const QStringList names = videoOptions.value(QStringLiteral("fields")).toStringList();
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
    layout.fontSize = font >= 4 && font <= 1000 ? font : 0;
    layout.hideAbsent = videoOptions.value(QStringLiteral("hideAbsent")).toBool();
    return layout;
}

QString MyHomePageState::videoSubtitlePath() const {
    return videoPath.isEmpty() ? QString() : subtitlePathBeside(videoPath);
}

QString MyHomePageState::burnedVideoPath() const {
    if (videoPath.isEmpty())
        return QString();
    const QFileInfo info(videoPath);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("mp4") : info.suffix();
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral("_subtitled.") + suffix);
}

void MyHomePageState::cancelBurn() {
    m_burnJob->cancel();
}

void MyHomePageState::videoSubtitlesWritten(const GenerateResult& result) {
    if (!videoOptions.value(QStringLiteral("burn")).toBool() || !ffmpegAvailable()) {
        notify(feedback::videoSubtitlesWritten(result.path, m_noReadings));
        return;
    }
    const QString output = burnedVideoPath();
    setState([&] {
        burning = true;
        burnProgress = 0;
        burnMessage = feedback::burning(output);
    });
    m_burnJob->start(BurnRequest{videoPath, result.path, output, videoInfo->durationMs, ffmpegProgram});
}

void MyHomePageState::burned(const BurnResult& result) {
    if (result.status == BurnResult::Status::Failed)
        printConsole(QStringLiteral("burn failed: ") + result.error);
    setState([&] { burning = false; });
    notify(feedback::burnEnded(result, m_noReadings));
}
