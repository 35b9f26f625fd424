/*
 * Reads a video's facts from ffprobe's JSON and converts between frame numbers and milliseconds.
 * probeVideo runs the program to its end and hands its stdout to parseProbeJson, which fills a
 * VideoInfo or gives a one-line error; the caller tests `info` before using it. The frame methods
 * then work on the rate stored there, as a whole-number fraction so that no error builds up over a
 * long video. The remaining functions name the subtitle file and check for programs and fonts.
 * Nothing is kept between calls, and the process calls block the calling thread.
 */
#include "subtitles/video_probe.h"

#include "subtitles/subtitles_log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {
// Empty lines are dropped first, so "a\nb\n\n" gives "b"; output of nothing but newlines gives an
// empty string.
QString lastLine(const QByteArray& bytes) {
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

// "30000/1001" -> {30000, 1001}; nullopt for "0/0", a bad text or a rate beyond belief.
std::optional<std::pair<int, int>> parseRate(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    bool okNum = false, okDen = false;
    const int num = parts[0].toInt(&okNum), den = parts[1].toInt(&okDen);
    // The order matters: a zero denominator is refused before the division is reached. The
    // division is of whole numbers, so 30000/1001 counts as 29 and passes, while 90000/1 is
    // refused.
    if (!okNum || !okDen || num <= 0 || den <= 0 || num / den > 10000)
        return std::nullopt;
    return std::make_pair(num, den);
}

// The angle of a video stream in whole degrees, 0 to 359. The "rotate" tag is read first and a
// numeric rotation in the side data replaces it; with neither, the result is 0.
int rotationOf(const QJsonObject& stream) {
    double rotation =
        stream.value(QStringLiteral("tags")).toObject().value(QStringLiteral("rotate")).toString().toDouble();
    for (const QJsonValue& side : stream.value(QStringLiteral("side_data_list")).toArray()) {
        const QJsonValue r = side.toObject().value(QStringLiteral("rotation"));
        if (r.isDouble())
            rotation = r.toDouble();
    }
    // In C++ the remainder keeps the sign of the dividend, hence the second step: -90 stays -90,
    // becomes 270 with 360 added, and 270 is what the caller compares with.
    return (static_cast<int>(std::lround(rotation)) % 360 + 360) % 360;
}
} // namespace

std::optional<qint64> parseCreationTime(const QString& text) {
    QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // A text without a zone is parsed as local time. Setting the zone keeps the clock reading and
    // changes only its meaning; a conversion to UTC would move it by the machine's own offset.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeZone(QTimeZone::utc());
    return time.toMSecsSinceEpoch();
}

VideoProbe parseProbeJson(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject())
        return {std::nullopt,
                QStringLiteral("ffprobe gave no readable answer: %1").arg(parseError.errorString())};
    const QJsonObject root = doc.object();
    VideoInfo info;
    bool video = false;
    double streamDuration = 0;
    // One pass over all streams: audio and subtitle streams are noted wherever they stand, also
    // after the video has been found, because only the video part below is skipped with
    // `continue`.
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        if (type == QLatin1String("audio"))
            info.hasAudio = true;
        if (type == QLatin1String("subtitle"))
            info.subtitleCodecs.append(stream.value(QStringLiteral("codec_name")).toString());
        if (type != QLatin1String("video") || video)
            continue;
        // A cover picture is a video stream of one frame; the first real one is the video.
        if (stream.value(QStringLiteral("disposition"))
                .toObject()
                .value(QStringLiteral("attached_pic"))
                .toInt() == 1)
            continue;
        // Set only after the cover test, so a cover that comes before the film does not take its
        // place.
        video = true;
        info.width = stream.value(QStringLiteral("width")).toInt();
        info.height = stream.value(QStringLiteral("height")).toInt();
        const int rotation = rotationOf(stream);
        // A 1920x1080 stream turned by 90 degrees is shown as 1080x1920. Half a turn leaves the
        // sides as they are.
        if (rotation == 90 || rotation == 270)
            std::swap(info.width, info.height);
        streamDuration = stream.value(QStringLiteral("duration")).toString().toDouble();
        // The average rate is the one frames come at; a variable-rate phone video states its
        // nominal rate only as r_frame_rate.
        auto rate = parseRate(stream.value(QStringLiteral("avg_frame_rate")).toString());
        // parseRate refuses "0/0", which leads here. If this one is refused too, the fraction
        // stays 0/1 and hasFrameRate() is false.
        if (!rate)
            rate = parseRate(stream.value(QStringLiteral("r_frame_rate")).toString());
        if (rate)
            std::tie(info.frameRateNum, info.frameRateDen) = *rate;
    }
    if (!video || info.width <= 0 || info.height <= 0)
        return {std::nullopt, QStringLiteral("no video stream")};
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    double seconds = format.value(QStringLiteral("duration")).toString().toDouble();
    // The container's length comes first. A missing or unreadable number reads as 0, and then the
    // video stream's own length is taken.
    if (seconds <= 0)
        seconds = streamDuration;
    // Written as a negation so that NaN is refused too, as every comparison with NaN is false.
    // Infinity has to be stopped here because it has no rounded whole number.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return {std::nullopt, QStringLiteral("the video's length is unknown")};
    info.durationMs = std::llround(seconds * 1000);
    const QJsonObject tags = format.value(QStringLiteral("tags")).toObject();
    // Looking a key up in a QJsonObject depends on its case, so the tags are walked instead. A
    // time that cannot be parsed leaves creationTime empty without failing the probe.
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (it.key().compare(QLatin1String("creation_time"), Qt::CaseInsensitive) == 0)
            info.creationTime = parseCreationTime(it.value().toString());
    }
    return {info, QString()};
}

// Works out index * 1000 * den / num, rounded up. At 30000/1001, frame 1 begins at 33.37 ms and
// gives 34, for which frameAt returns 1 again; 33 would still be frame 0. This round trip holds
// while a frame lasts at least 1 ms.
qint64 VideoInfo::frameTimeMs(qint64 index) const {
    const qint64 num = hasFrameRate() ? frameRateNum : 25;
    const qint64 den = hasFrameRate() ? frameRateDen : 1;
    const qint64 scaled = index * 1000 * den;
    // Rounded up (toward the later time for negative indices too): a seek lands inside the frame.
    return scaled >= 0 ? (scaled + num - 1) / num : -((-scaled) / num);
}

// Rounds down for negative times too. Plain division goes toward zero and would put -1 ms in frame
// 0; here, at 25 frames a second, -1 and -40 give frame -1 and -41 gives -2.
qint64 VideoInfo::frameAt(qint64 ms) const {
    const qint64 num = hasFrameRate() ? frameRateNum : 25;
    const qint64 den = hasFrameRate() ? frameRateDen : 1;
    const qint64 scaled = ms * num;
    const qint64 per = 1000 * den;
    return scaled >= 0 ? scaled / per : -((-scaled + per - 1) / per);
}

qint64 VideoInfo::frameMs() const {
    const qint64 num = hasFrameRate() ? frameRateNum : 25;
    const qint64 den = hasFrameRate() ? frameRateDen : 1;
    // Half the divisor is added to round to the nearest: 60/1 gives 1030 / 60 = 17. Above 2000
    // frames a second the quotient is 0, and the minimum of 1 keeps a step from standing still.
    return std::max<qint64>(1, (1000 * den + num / 2) / num);
}

// The timeout applies to the start and to the run separately, so a call can take about twice that
// long, and a second more after a kill.
VideoProbe probeVideo(const QString& video, const QString& ffprobe, int timeoutMs) {
    if (!QFileInfo(video).isFile())
        return {std::nullopt, QStringLiteral("%1: no such file").arg(video)};
    QProcess process;
    const QStringList arguments{QStringLiteral("-v"),           QStringLiteral("error"),
                                QStringLiteral("-show_format"), QStringLiteral("-show_streams"),
                                QStringLiteral("-of"),          QStringLiteral("json"),
                                QStringLiteral("--"),           video};
    qCDebug(lcSubtitles).noquote() << "probe:" << ffprobe << arguments.join(QLatin1Char(' '));
    process.start(ffprobe, arguments);
    if (!process.waitForStarted(timeoutMs))
        return {std::nullopt, QStringLiteral("cannot run %1: %2").arg(ffprobe, process.errorString())};
    // A process that runs too long is killed and then waited for, so that it has ended before the
    // QProcess object goes away.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return {std::nullopt, QStringLiteral("%1 did not finish on %2").arg(ffprobe, video)};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString why = lastLine(process.readAllStandardError());
        return {std::nullopt,
                QStringLiteral("%1 cannot read %2: %3")
                    .arg(ffprobe, video,
                         why.isEmpty() ? QStringLiteral("exit status %1").arg(process.exitCode()) : why)};
    }
    VideoProbe probe = parseProbeJson(process.readAllStandardOutput());
    // The parser knows only the JSON, so the video's path is put before its message here.
    if (!probe.info)
        probe.error = QStringLiteral("%1: %2").arg(video, probe.error);
    return probe;
}

// Only the last suffix is replaced: "trip.day1.mp4" gives "trip.day1.ass". A relative path is
// resolved against the current folder, so the result is absolute.
QString subtitlePathBeside(const QString& video) {
    const QFileInfo info(video);
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".ass"));
}

bool programAvailable(const QString& program) {
    // A slash means a path, which is tested as it stands; a bare name is searched for on PATH.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The answer rests on fc-list's output: a normal exit with nothing but blanks printed means
// Missing. `error` may be null, and is written only when the result is Unknown.
CjkFont checkCjkFont(QString* error) {
    QProcess process;
    process.start(QStringLiteral("fc-list"), {QStringLiteral(":lang=zh"), QStringLiteral("family")});
    if (!process.waitForStarted(5000) || !process.waitForFinished(10000)) {
        // The message is taken before the kill, which can replace the process's error with one of
        // its own.
        if (error)
            *error = QStringLiteral("cannot run fc-list: %1").arg(process.errorString());
        process.kill();
        process.waitForFinished(1000);
        return CjkFont::Unknown;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("fc-list failed: %1").arg(lastLine(process.readAllStandardError()));
        return CjkFont::Unknown;
    }
    return process.readAllStandardOutput().trimmed().isEmpty() ? CjkFont::Missing : CjkFont::Found;
}

QString cjkFontMissingMessage() {
    return QStringLiteral("no font for Chinese is installed (fc-list :lang=zh finds none): the labels "
                          "will be drawn as empty boxes. Install one (sudo apt-get install "
                          "fonts-wqy-microhei) or choose English labels (--labels en).");
}
