/*
 * Builds the texts that tell the user how downloads, file operations, subtitle generation and
 * instrument reads went, together with progress, settings and clock lines. The functions work from
 * their arguments and keep no state, so they can be called in any order. Visible wording goes
 * through QCoreApplication::translate, and several functions return an empty string when there is
 * nothing to report. A few build on others: readAllSummary takes its reasons from readAllFailure,
 * and instrumentMarkText words the marks that instrumentMark gives.
 */
#include "screens/feedback.h"

#include "shell/define.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace feedback {

// A written download with no records gets its own text, as nothing new is not a failure. The
// cancelled and failed texts give the discarded count instead, with one flag each to tell the two
// causes apart.
QString downloadEnded(const DownloadOutcome& outcome) {
    switch (outcome.ending) {
    case DownloadOutcome::Written:
        return outcome.records > 0
                   ? QCoreApplication::translate("feedback", "已保存 %1 条记录").arg(outcome.records)
                   : QCoreApplication::translate("feedback", "没有新记录");
    case DownloadOutcome::Cancelled:
        return outcome.abandoned ? QCoreApplication::translate("feedback", "读取已中断，%1 条记录未保存")
                                       .arg(outcome.discarded)
                                 : QCoreApplication::translate("feedback", "已停止读取，%1 条记录未保存")
                                       .arg(outcome.discarded);
    case DownloadOutcome::Failed:
        return outcome.instrumentFault
                   ? QCoreApplication::translate("feedback", "仪器应答异常，读取已中止，%1 条记录未保存")
                         .arg(outcome.discarded)
                   : QCoreApplication::translate("feedback", "保存失败，%1 条记录未保存")
                         .arg(outcome.discarded);
    }
    return {};
}

namespace {
// Minutes are not carried into hours: 59 stays in seconds, 125 gives 2 minutes 5 seconds, and 3700
// gives 61 minutes 40 seconds.
QString seconds(qint64 s) {
    return s < 60 ? QCoreApplication::translate("feedback", "%1 秒").arg(s)
                  : QCoreApplication::translate("feedback", "%1 分 %2 秒").arg(s / 60).arg(s % 60);
}
} // namespace

// Times are in milliseconds. With 200 of at most 500 records after 4000 ms, the fraction is 0.4,
// the rate 50 a second, and the 300 left need at most 6 seconds.
ReadProgress readProgress(const DownloadProgress& progress, qint64 now) {
    ReadProgress shown;
    shown.counts = QCoreApplication::translate("feedback", "已读取 %1 条 / 最多 %2 条")
                       .arg(progress.records)
                       .arg(progress.maxRecords);
    // Without a maximum the fraction keeps its initial value, which also avoids dividing by zero.
    // The clamp holds it at 1 when more records arrive than the maximum.
    if (progress.maxRecords > 0)
        shown.fraction = std::clamp(
            static_cast<double>(progress.records) / static_cast<double>(progress.maxRecords), 0.0, 1.0);
    const qint64 elapsed = now - progress.startedAt;
    // No rate can be formed before the first record, or when the clock has not advanced or was set
    // back. The counts are still returned, with the pace left as it was.
    if (progress.records <= 0 || elapsed <= 0)
        return shown;
    const double rate = static_cast<double>(progress.records) * 1000.0 / static_cast<double>(elapsed);
    // Kept at zero or above, so records beyond the maximum do not give a negative time.
    const qint64 left = std::max<qint64>(progress.maxRecords - progress.records, 0);
    // The time is worked out from the unrounded rate and rounded up, so a remaining fraction of a
    // second shows as 1 and not as 0.
    shown.pace = QCoreApplication::translate("feedback", "每秒 %1 条，最多还需 %2")
                     .arg(static_cast<qint64>(std::llround(rate)))
                     .arg(seconds(static_cast<qint64>(std::ceil(static_cast<double>(left) / rate))));
    return shown;
}

QString downloadFailedLine(const QString& reason) {
    // The reason is appended, not filled in with arg, so a percent sign in it stays as it is.
    return QCoreApplication::translate("feedback", "读取失败，未写入任何记录: ") + reason;
}

QString tornTailRemovedLine(const QString& fileName, qint64 bytes, const QString& text) {
    return QCoreApplication::translate("feedback", "已删除 %1 末尾不完整的一行 (%2 字节): %3")
        .arg(fileName)
        .arg(bytes)
        .arg(text);
}

QString recordsRejectedLine(qint64 count, const QString& rejectedFile) {
    return QCoreApplication::translate("feedback", "%1 条记录无法作为数据保存，已写入 %2")
        .arg(count)
        .arg(rejectedFile);
}

// Zero is a normal result and gets a sentence of its own instead of a count of 0.
QString trimmed(qint64 removed) {
    return removed > 0 ? QCoreApplication::translate("feedback", "已删除 %1 条旧记录").arg(removed)
                       : QCoreApplication::translate("feedback", "没有需要删除的旧记录");
}

QString deleted(const QString& name) {
    return QCoreApplication::translate("feedback", "已删除文件 %1").arg(name);
}

QString deletedForGood(const QString& name) {
    return QCoreApplication::translate("feedback", "已永久删除文件 %1（没有可用的回收站）").arg(name);
}

QString undoAction() {
    return QCoreApplication::translate("feedback", "撤销");
}

QString restored(const QString& name) {
    return QCoreApplication::translate("feedback", "已恢复文件 %1").arg(name);
}

// A taken name has its own text, which says that the deleted file is still in the recycle bin; the
// error is not shown then. In the other text one arg call fills both places, so a "%2" inside the
// name is not replaced by the error.
QString restoreFailed(const QString& name, bool nameTaken, const QString& error) {
    return nameTaken ? QCoreApplication::translate("feedback",
                                                   "无法恢复 %1：同名文件已存在，删除的文件仍在回收站中")
                           .arg(name)
                     : QCoreApplication::translate("feedback", "无法恢复 %1：%2").arg(name, error);
}

QString shareFailed(bool folderOpened) {
    return folderOpened
               ? QCoreApplication::translate("feedback", "无法启动邮件客户端，已打开文件所在的文件夹")
               : QCoreApplication::translate("feedback", "无法启动邮件客户端，也无法打开文件所在的文件夹");
}

// The number of days is derived from the limit itself, at 86400000 ms a day, so the text follows
// when the constant changes. The division drops any part of a day.
QString rangeTooLong() {
    return QCoreApplication::translate("feedback", "时间区段不能超过 %1 天")
        .arg(kMaxSubtitleRangeMs / 86400000);
}

// Success returns an empty string, so the caller can tell from the text whether there is anything
// to show. Each other status has its own reason.
QString generateFailed(const GenerateResult& result) {
    switch (result.status) {
    case GenerateStatus::Written:
        return {};
    case GenerateStatus::ZeroLength:
        return QCoreApplication::translate("feedback", "结束时间须比开始时间至少晚一秒");
    case GenerateStatus::RangeTooLong:
        return rangeTooLong();
    case GenerateStatus::NoDataFolder:
        return QCoreApplication::translate("feedback", "数据文件夹不存在");
    case GenerateStatus::ListFailed:
        return QCoreApplication::translate("feedback", "无法读取数据文件夹");
    case GenerateStatus::WriteFailed:
        return QCoreApplication::translate("feedback", "无法写入字幕文件");
    case GenerateStatus::NoClockLog:
        return QCoreApplication::translate("feedback", "有数据文件没有时钟记录，无法按电脑时钟校正");
    case GenerateStatus::Cancelled:
        return QCoreApplication::translate("feedback", "字幕生成已取消");
    case GenerateStatus::Failed:
        return QCoreApplication::translate("feedback", "字幕生成失败");
    }
    // Reached only by a value outside the cases above; it gets the general failure text, because
    // an empty one would look like success.
    return QCoreApplication::translate("feedback", "字幕生成失败");
}

QString depthNotANumber() {
    return QCoreApplication::translate("feedback", "请输入有效的浮点数字");
}

QString depthSent() {
    return QCoreApplication::translate("feedback", "已发送");
}

QString subtitleWritten(const QString& fileName) {
    return QCoreApplication::translate("feedback", "已生成 %1").arg(fileName);
}

QString retentionText(qint64 retentionMs) {
    // Whole days only: 216000000 ms, two and a half days, shows as 2.
    return QCoreApplication::translate("feedback", "数据保留 %1 天").arg(retentionMs / 86400000);
}

QString portText(quint16 port) {
    return QCoreApplication::translate("feedback", "设备端口 %1").arg(port);
}

QString dataFolderText(const QString& folder) {
    // Shows the path with the separators of the platform, such as backslashes on Windows.
    return QCoreApplication::translate("feedback", "数据文件夹 %1").arg(QDir::toNativeSeparators(folder));
}

// Gives "12-3" for serial number 12 and model 3. A serial number of zero or less counts as not
// identified and gives an empty text.
QString instrumentTooltip(const DeviceClass& device) {
    if (device.serialNumber <= 0)
        return {};
    return QString::number(device.serialNumber) + QLatin1Char('-') + QString::number(device.model);
}

// Recording is tested first, so an instrument that records and also sends live output is marked as
// recording. The marks are fixed keys, not translated, because instrumentMarkText compares against
// them.
QString instrumentMark(const DeviceClass& device) {
    if (device.recording != 0)
        return QStringLiteral("recording");
    if (device.liveOutput != 0)
        return QStringLiteral("live");
    return {};
}

QString instrumentMarkText(const QString& mark) {
    if (mark == QLatin1String("recording"))
        return QCoreApplication::translate("home", "记录中");
    if (mark == QLatin1String("live"))
        return QCoreApplication::translate("home", "实时输出");
    // An empty or unknown mark has no text.
    return {};
}

QString readAllProgress(int position, int total) {
    return QCoreApplication::translate("home", "第 %1 台 / 共 %2 台").arg(position).arg(total);
}

// Written is the one ending that is not a failure, hence its empty text; readAllSummary does not
// ask for it.
QString readAllFailure(ReadQueue::Ending ending) {
    switch (ending) {
    case ReadQueue::Ending::Written:
        return {};
    case ReadQueue::Ending::Left:
        return QCoreApplication::translate("home", "连接断开");
    case ReadQueue::Ending::NoAnswer:
        return QCoreApplication::translate("home", "无应答");
    case ReadQueue::Ending::Recording:
        return QCoreApplication::translate("home", "正在记录，未读取");
    case ReadQueue::Ending::Failed:
        return QCoreApplication::translate("home", "读取出错");
    case ReadQueue::Ending::Stopped:
        return QCoreApplication::translate("home", "已停止");
    }
    return {};
}

// The instrument count covers every result, but only written reads add to the saved records. Two
// written reads of 10 and 5 records and one NoAnswer give 3 instruments, 15 records and 1 failure,
// listed by name and reason. A read with the ending Stopped is listed among the failures too.
QString readAllSummary(const QList<ReadQueue::Result>& results, bool stopped) {
    qint64 saved = 0;
    QStringList failures;
    for (const ReadQueue::Result& r : results) {
        if (r.ending == ReadQueue::Ending::Written)
            saved += r.records;
        else
            failures.append(r.name + QLatin1Char(' ') + readAllFailure(r.ending));
    }
    // The notice about stopping depends on the flag alone, not on the endings in the results.
    QString text = stopped ? QCoreApplication::translate("home", "已停止读取全部。") : QString();
    text += QCoreApplication::translate("home", "%1 台仪器，共保存 %2 条记录").arg(results.size()).arg(saved);
    if (!failures.isEmpty())
        text += QCoreApplication::translate("home", "；%1 台失败：%2")
                    .arg(failures.size())
                    .arg(failures.join(QCoreApplication::translate("home", "，")));
    return text;
}

// Offset and drift come in milliseconds and are shown in seconds, so an offset of 1234 reads
// "+1.2".
QString clockLine(const ClockEstimate& estimate) {
    if (!estimate.known())
        return {};
    // One decimal with its sign: which clock is ahead matters as much as by how much.
    const auto signedTenths = [](double value) {
        const QString text = formatFixed(value, 1);
        // A small negative value such as -0.04 can round to a zero that keeps its minus sign. The
        // check is therefore made on the finished text and not on the number.
        if (text == QLatin1String("-0.0"))
            return QStringLiteral("+0.0");
        return text.startsWith(QLatin1Char('-')) ? text : QStringLiteral("+") + text;
    };
    QString line = QCoreApplication::translate("feedback", "时钟偏差 %1 秒")
                       .arg(signedTenths(static_cast<double>(estimate.offsetMs) / 1000.0));
    // Tests whether a drift is present, not its size; without one the line ends after the offset.
    if (estimate.driftMsPerDay)
        line += QCoreApplication::translate("feedback", "，漂移 %1 秒/天")
                    .arg(signedTenths(*estimate.driftMsPerDay / 1000.0));
    return line;
}

// An empty list means no clock log was used, and the text then says that the range holds no data.
// Otherwise it names the logs behind the correction.
QString clockCorrected(const QStringList& clockLogs) {
    if (clockLogs.isEmpty())
        return QCoreApplication::translate("feedback", "字幕时间按电脑时钟校正（时间区段内没有数据）");
    return QCoreApplication::translate("feedback", "字幕时间已按电脑时钟校正（%1）")
        .arg(clockLogs.join(QStringLiteral("、")));
}

QString clockLogFailedLine(const QString& reason) {
    return QCoreApplication::translate("feedback", "无法记录仪器时钟: ") + reason;
}

} // namespace feedback
