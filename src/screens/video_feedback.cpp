#include "screens/video_feedback.h"

#include "shell/time_grammar.h"

#include "shell/define.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace feedback {

QString fromVideoButton(bool ffmpegAvailable) {
    return ffmpegAvailable ? QCoreApplication::translate("feedback", "从视频…")
                           : QCoreApplication::translate("feedback", "从视频…（需要安装 ffmpeg）");
}

QString burnCheckBox(bool ffmpegAvailable) {
    return ffmpegAvailable ? QCoreApplication::translate("feedback", "烧录到视频")
                           : QCoreApplication::translate("feedback", "烧录到视频（需要安装 ffmpeg）");
}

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

QString pickersDropMilliseconds(int ms) {
    return QCoreApplication::translate("feedback", "开始时间的 %1 毫秒不在选择器中，但照样使用").arg(ms);
}

QString badOffset() {
    return QCoreApplication::translate("feedback",
                                       "时差须是秒数（例如 -2.5）或 -8h、1h30m、-00:00:03.2 这样的时长");
}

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
    if (!placement.shiftMs)
        return text;
    const qint64 suggested = offset + *placement.shiftMs;
    const QString value = (suggested > 0 ? QStringLiteral("+") : QString()) + shiftText(suggested);
    return text + (placement.shiftIsZone
                       ? QCoreApplication::translate("feedback",
                                                     "；若相机时钟设的是本地时间，时差填 %1 即落在 %2 内")
                       : QCoreApplication::translate("feedback", "；时差填 %1 即落在 %2 内"))
                      .arg(value, placement.shiftFile);
}

QString noReadings() {
    return QCoreApplication::translate("feedback", "所选区段内没有任何数据记录，字幕中的值都是 #");
}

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
    case BurnResult::Status::Failed:
        break;
    }
    return QCoreApplication::translate("feedback", "烧录失败：") +
           result.error.section(QLatin1Char('\n'), -1);
}

QString burning(const QString& output) {
    return QCoreApplication::translate("feedback", "正在烧录到 %1").arg(QFileInfo(output).fileName());
}

} // namespace feedback
