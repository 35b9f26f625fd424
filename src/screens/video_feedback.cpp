/*
 * Composes the interface's sentences about a video: its size and length, its place relative to the
 * records, the results of subtitle, burn and mux runs, and the steps for matching video and data.
 * The functions keep no state and look their text up in the "feedback" translation context at the
 * time of the call, so a text already shown has to be asked for again after a change of language.
 * Paths passed in are cut to the file name, and times are formatted here or by shared helpers.
 */
#include "screens/video_feedback.h"

#include "shell/time_grammar.h"

#include "shell/define.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace feedback {

QString fromVideoButton(bool ffmpegAvailable) {
    return ffmpegAvailable ? QCoreApplication::translate("feedback", "从视频…")
                           : QCoreApplication::translate("feedback", "从视频…（需要安装 ffmpeg）");
}

QString burnCheckBox(bool ffmpegAvailable) {
    return ffmpegAvailable ? QCoreApplication::translate("feedback", "烧录到视频")
                           : QCoreApplication::translate("feedback", "烧录到视频（需要安装 ffmpeg）");
}

QString muxCheckBox(bool ffmpegAvailable) {
    return ffmpegAvailable ? QCoreApplication::translate("feedback", "嵌入字幕轨")
                           : QCoreApplication::translate("feedback", "嵌入字幕轨（需要安装 ffmpeg）");
}

// The length is shown in whole seconds: left(8) keeps "00:00:03" of a period such as
// "00:00:03.200".
QString videoDescription(const QString& path, const VideoInfo& info, const QString& startText) {
    return QCoreApplication::translate("feedback", "视频 %1：%2×%3，时长 %4，%5")
        .arg(QFileInfo(path).fileName())
        .arg(info.width)
        .arg(info.height)
        .arg(getTimePeriod(info.durationMs).left(8), startText);
}

QString videoUnreadable(const QString& error) {
    return QCoreApplication::translate("feedback", "无法读取视频：") + error;
}

QString pickersCannotShowYear(int year) {
    return QCoreApplication::translate("feedback", "开始年份 %1 不在选项中，选择器无法显示").arg(year);
}

// Only a notice: the text says that the pickers do not show the milliseconds but that they are
// used all the same.
QString pickersDropMilliseconds(int ms) {
    return QCoreApplication::translate("feedback", "开始时间的 %1 毫秒不在选择器中，但照样使用").arg(ms);
}

// The forms named in the text (plain seconds, 8h or 1h30m style, and clock style, each with an
// optional minus) are what the user will try next, so they have to match what the offset field
// accepts.
QString badOffset() {
    return QCoreApplication::translate("feedback",
                                       "时差须是秒数（例如 -2.5）或 -8h、1h30m、-00:00:03.2 这样的时长");
}

// Megabytes are decimal and rounded to a whole number: 2600000 bytes read as 3 MB, and 400000
// bytes as 0 MB.
QString largeFile(qint64 bytes) {
    return QCoreApplication::translate("feedback", "字幕文件将有约 %1 MB")
        .arg(static_cast<double>(bytes) / 1e6, 0, 'f', 0);
}

QString noCjkFont() {
    return QCoreApplication::translate("feedback", "系统没有中文字体，中文标签将显示为方框");
}

QString videoOutsideData(const VideoPlacement& placement, qint64 offset) {
    if (!placement.outside())
        return QString();
    // Whole minutes choose the units. 3725000 ms is 62 minutes and reads as 1 hour 2 minutes, the
    // seconds dropped; 200000 ms is 3 minutes and reads as 3 minutes 20 seconds.
    const qint64 m = placement.distanceMs / 60000;
    const QString distance =
        m >= 60 ? QCoreApplication::translate("feedback", "%1 小时 %2 分").arg(m / 60).arg(m % 60)
                : QCoreApplication::translate("feedback", "%1 分 %2 秒")
                      .arg(m)
                      .arg(placement.distanceMs / 1000 % 60);
    QString text =
        placement.where == VideoPlacement::Where::Before
            ? QCoreApplication::translate("feedback", "视频开始于第一条记录之前 %1").arg(distance)
            : QCoreApplication::translate("feedback", "视频开始于最后一条记录之后 %1").arg(distance);
    // Without a shift there is no offset to suggest, and the dereference below needs one, so the
    // text ends with the distance.
    if (!placement.shiftMs)
        return text;
    // The shift is relative to the offset already in use, so the value to type in is their sum:
    // offset -2000 and shift 5000 suggest 3000, not 5000. A plus is put only before a positive
    // sum; zero and negative sums appear as shiftText gives them.
    const qint64 suggested = offset + *placement.shiftMs;
    const QString value = (suggested > 0 ? QStringLiteral("+") : QString()) + shiftText(suggested);
    // Both wordings name the offset and the file it leads into; the zone one adds the condition
    // that the camera's clock was set to local time.
    return text + (placement.shiftIsZone
                       ? QCoreApplication::translate("feedback",
                                                     "；若相机时钟设的是本地时间，时差填 %1 即落在 %2 内")
                       : QCoreApplication::translate("feedback", "；时差填 %1 即落在 %2 内"))
                      .arg(value, placement.shiftFile);
}

QString noReadings() {
    return QCoreApplication::translate("feedback", "所选区段内没有任何数据记录，字幕中的值都是 #");
}

// The parameter noReadings hides the function of the same name in here; it is a flag that adds a
// short remark to the success text.
QString videoSubtitlesWritten(const QString& path, bool noReadings) {
    const QString text =
        QCoreApplication::translate("feedback", "字幕已写入 %1").arg(QFileInfo(path).fileName());
    return noReadings ? text + QCoreApplication::translate("feedback", "；区段内没有任何数据记录") : text;
}

QString burnEnded(const BurnResult& result, bool noReadings) {
    switch (result.status) {
    case BurnResult::Status::Done: {
        const QString text =
            QCoreApplication::translate("feedback", "已烧录到 %1").arg(QFileInfo(result.output).fileName());
        return noReadings ? text + QCoreApplication::translate("feedback", "；区段内没有任何数据记录") : text;
    }
    case BurnResult::Status::Cancelled:
        return QCoreApplication::translate("feedback", "烧录已取消，没有留下视频文件");
    // Failed leaves the switch for the return at the end, which also gives the function a result
    // for a status outside the three cases.
    case BurnResult::Status::Failed:
        break;
    }
    // Only the text after the last line break is shown, which keeps a long, many-line error to one
    // line; an error without a line break is shown whole.
    return QCoreApplication::translate("feedback", "烧录失败：") +
           result.error.section(QLatin1Char('\n'), -1);
}

QString burning(const QString& output) {
    return QCoreApplication::translate("feedback", "正在烧录到 %1").arg(QFileInfo(output).fileName());
}

// Splits the magnitude into hours, minutes, seconds and milliseconds and puts the sign in front
// once. 3725040 ms gives 1 hour, 2 minutes and 5.040 seconds with a plus; zero takes a plus too.
QString offsetText(qint64 ms) {
    const QString sign = ms < 0 ? QStringLiteral("-") : QStringLiteral("+");
    // Negated as an unsigned number, because negating the smallest qint64 would overflow.
    const quint64 magnitude = ms < 0 ? 0 - static_cast<quint64>(ms) : static_cast<quint64>(ms);
    const quint64 hours = magnitude / 3600000, minutes = magnitude / 60000 % 60;
    // The milliseconds are padded to three digits, so 2005 ms reads 2.005 and not 2.5.
    const QString seconds = QCoreApplication::translate("feedback", "%1.%2 秒")
                                .arg(magnitude / 1000 % 60)
                                .arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
    if (magnitude < 60000)
        return sign + seconds;
    // Hours of zero are left out, but once there are hours the minutes stay even when they are 0.
    if (hours == 0)
        return sign + QCoreApplication::translate("feedback", "%1 分 ").arg(minutes) + seconds;
    return sign + QCoreApplication::translate("feedback", "%1 小时 %2 分 ").arg(hours).arg(minutes) + seconds;
}

// A negative position is shown as zero time, while the frame number is printed as given.
QString videoPosition(qint64 ms, qint64 frame) {
    return QCoreApplication::translate("feedback", "%1 · 第 %2 帧")
        .arg(getTimePeriod(std::max<qint64>(0, ms)))
        .arg(frame);
}

QString readingsLoading() {
    return QCoreApplication::translate("feedback", "正在读取数据…");
}

QString readingsUnreadable() {
    return QCoreApplication::translate("feedback", "无法读取数据文件夹");
}

// An empty error is replaced by a translated "unknown error", so the first line does not stop at
// its colon. The second line says that offset, readings and plot still work.
QString playerFailed(const QString& error) {
    return QCoreApplication::translate(
               "feedback", "无法显示视频画面（可能缺少 GStreamer 解码插件，如 gstreamer1.0-libav）：%1\n"
                           "时差、读数和曲线照常可用。")
        .arg(error.isEmpty() ? QCoreApplication::translate("feedback", "未知错误") : error);
}

QString plotEmpty(const QString& value) {
    return QCoreApplication::translate("feedback", "此时段没有%1数据").arg(value);
}

// The span is the plot's full width, so half of it lies on either side, in whole seconds. 60000 ms
// gives 30 seconds, 240000 ms gives 2 minutes, and 180000 ms stays at 90 seconds because that is
// no whole number of minutes.
QString plotSpan(qint64 spanMs) {
    const qint64 half = spanMs / 2000;
    return half >= 60 && half % 60 == 0
               ? QCoreApplication::translate("feedback", "曲线 ±%1 分").arg(half / 60)
               : QCoreApplication::translate("feedback", "曲线 ±%1 秒").arg(half);
}

// First of three texts for one procedure: this one explains it, syncMarked confirms the marked
// video time and asks for the click on the plot, and syncSet reports the resulting offset.
QString syncHint() {
    return QCoreApplication::translate(
        "feedback", "对时：在画面显示某一事件时按“标记视频时刻”，再在曲线上点击数据中的同一事件");
}

QString syncMarked(const QString& position) {
    return QCoreApplication::translate("feedback", "已标记视频时刻 %1：请在曲线上点击数据中同一事件的位置")
        .arg(position);
}

QString syncSet(const QString& offset) {
    return QCoreApplication::translate("feedback", "时差已设为 %1").arg(offset);
}

QString muxing(const QString& output) {
    return QCoreApplication::translate("feedback", "正在嵌入字幕轨到 %1").arg(QFileInfo(output).fileName());
}

// Takes the same result type as burnEnded and shortens a failure to its last line in the same way,
// but has no remark about absent readings.
QString muxEnded(const BurnResult& result) {
    switch (result.status) {
    case BurnResult::Status::Done:
        return QCoreApplication::translate("feedback", "已嵌入字幕轨：%1")
            .arg(QFileInfo(result.output).fileName());
    case BurnResult::Status::Cancelled:
        return QCoreApplication::translate("feedback", "嵌入字幕轨已取消，没有留下视频文件");
    case BurnResult::Status::Failed:
        break;
    }
    return QCoreApplication::translate("feedback", "嵌入字幕轨失败：") +
           result.error.section(QLatin1Char('\n'), -1);
}

// The third placeholder is filled with an empty string unless the clip has an offset of its own.
QString clipLine(const QString& path, const QString& offset, bool own) {
    return QCoreApplication::translate("feedback", "%1：时差 %2%3")
        .arg(QFileInfo(path).fileName(), offset,
             own ? QCoreApplication::translate("feedback", "（此片段单独设定）") : QString());
}

QString offsetNotRemembered(const QString& error) {
    return QCoreApplication::translate("feedback", "无法记住时差：") + error;
}

QString clipWithoutStart(const QString& path) {
    return QCoreApplication::translate("feedback",
                                       "%1 没有记录开始时间：只选这一个视频，在上面选择它的开始时间")
        .arg(QFileInfo(path).fileName());
}

QString clipsDone(int clips) {
    return QCoreApplication::translate("feedback", "已为 %1 个片段写入字幕").arg(clips);
}

} // namespace feedback
