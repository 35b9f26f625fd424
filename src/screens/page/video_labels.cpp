// The range dialog's video controls and the burn dialog, as the views see them.
#include "screens/page/home_build.h"

#include "screens/video_feedback.h"
#include "shell/define.h"
#include "subtitles/generate.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
// The comparison in rangeNote is strict, so an estimate of exactly 100,000,000 bytes brings no
// note.
constexpr qint64 kLargeFileBytes = 100LL * 1000 * 1000;
} // namespace

// An error with no video info stands alone; an error beside info is added as a last line, so the
// description stays visible. With neither, the text is empty.
QString MyHomeStateBuilder::videoText() const {
    if (!videoError.isEmpty() && !videoInfo)
        return feedback::videoUnreadable(videoError);
    if (!videoInfo)
        return QString();
    const QString start =
        videoInfo->creationTime
            ? QCoreApplication::translate("home", "开始于 ") +
                  formatLocal(*videoInfo->creationTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"), clock)
            : QCoreApplication::translate("home", "没有记录开始时间：请在上面选择开始时间");
    QString text = feedback::videoDescription(videoPath, *videoInfo, start);
    if (videoClips.size() > 1)
        text +=
            QCoreApplication::translate("home", "；共 %1 个片段，各自按其开始时间").arg(videoClips.size());
    if (!videoError.isEmpty())
        text += QLatin1Char('\n') + feedback::videoUnreadable(videoError);
    return text;
}

// A clip without a usable offset shows "?" in its place. The last argument is true only for a clip
// with an offset of its own while offsetEdited is unset: once it is set, no line is marked.
QStringList MyHomeStateBuilder::videoClipLines() const {
    QStringList lines;
    const bool edited = videoOptions.value(QStringLiteral("offsetEdited")).toBool();
    for (int i = 0; i < videoClips.size(); ++i) {
        const auto offset = clipOffset(i);
        lines.append(feedback::clipLine(videoClips[i].path,
                                        offset ? feedback::offsetText(*offset) : QStringLiteral("?"),
                                        !edited && videoClips[i].ownOffset.has_value()));
    }
    return lines;
}

QString MyHomeStateBuilder::fromVideoText() const {
    return feedback::fromVideoButton(ffmpegAvailable());
}

QString MyHomeStateBuilder::burnText() const {
    return feedback::burnCheckBox(ffmpegAvailable());
}

// The table only marks the labels for translation; the lookup runs on each call, so a call after a
// language change returns new labels while the names stay fixed as keys.
QVariantList MyHomeStateBuilder::videoFields() {
    const std::pair<const char*, const char*> fields[] = {
        {"time", QT_TRANSLATE_NOOP("values", "时间")},  {"depth", QT_TRANSLATE_NOOP("values", "深度")},
        {"speed", QT_TRANSLATE_NOOP("values", "速度")}, {"heading", QT_TRANSLATE_NOOP("values", "方位")},
        {"pitch", QT_TRANSLATE_NOOP("values", "俯仰")}, {"roll", QT_TRANSLATE_NOOP("values", "横滚")},
        {"gamma", QT_TRANSLATE_NOOP("values", "伽玛")},
    };
    QVariantList out;
    for (const auto& [name, label] : fields)
        out.append(QVariantMap{{QStringLiteral("name"), QString::fromUtf8(name)},
                               {QStringLiteral("label"), QCoreApplication::translate("values", label)}});
    return out;
}

// Starts from the pickers' bounds and swaps in the video's range when there is one and the first
// clip's offset is usable, so the size estimate at the end covers that range. The notes come back
// one per line, and an empty string means there is nothing to say.
QString MyHomeStateBuilder::rangeNote(const QVariantMap& values) const {
    QStringList notes;
    std::optional<SubtitleLayout> layout;
    auto [start, end] = rangeBounds(values);
    if (videoInfo) {
        if (const auto created = videoInfo->creationTime) {
            const int year = clock.toLocal(*created).date().year();
            if (pickerIndex(YearPicker, year) < 0)
                notes << feedback::pickersCannotShowYear(year);
            // The second remainder keeps the result within 0 to 999 for times before 1970 too:
            // 1500 gives 500, and -1 gives -1, then 999.
            const int ms = static_cast<int>(((*created % 1000) + 1000) % 1000);
            // The note applies only while the range still starts at the creation time cut to its
            // whole second; with another start chosen, it is left out.
            if (ms != 0 && rangeBounds(values).first == *created - ms)
                notes << feedback::pickersDropMilliseconds(ms);
        }
        const auto range = videoRange(values);
        if (!clipOffset(0)) {
            notes << feedback::badOffset();
        } else if (range) {
            std::tie(start, end) = *range;
            const auto offset = clipOffset(0);
            const QString outside = feedback::videoOutsideData(
                placeVideo(start, end, dataSpans(files), clock.toLocal(start).offsetFromUtc()),
                offset.value_or(0));
            if (!outside.isEmpty())
                notes << outside;
        }
        // A single clip never enters this loop, because the size test is part of its condition.
        for (int clip = 0; videoClips.size() > 1 && clip < videoClips.size(); ++clip) {
            if (!videoClips[clip].info.creationTime)
                notes << feedback::clipWithoutStart(videoClips[clip].path);
        }
        layout = videoLayout();
        // Fonts are not installed while the program runs: one look is enough.
        static const CjkFont cjk = checkCjkFont();
        if (layout && needsCjkFont(*layout) && cjk == CjkFont::Missing)
            notes << feedback::noCjkFont();
    }
    const qint64 bytes = estimateSubtitleBytes(start, end, clock, layout);
    if (bytes > kLargeFileBytes)
        notes << feedback::largeFile(bytes);
    return notes.join(QLatin1Char('\n'));
}
