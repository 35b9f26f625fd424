#pragma once

#include "link/read_queue.h"
#include "shell/device_class.h"
#include "store/clock_log.h"
#include "store/download_done.h"
#include "store/record_download.h"
#include "subtitles/generate.h"

#include <QString>

// The short messages the page shows once at the bottom of the window after an action, beside
// what the action itself does, and the other texts the views add to the fixed ones. The
// interface speaks Chinese, so these do too.
namespace feedback {

// How a read ended: saved records, none new, stopped by the user, abandoned, or not saved.
QString downloadEnded(const DownloadOutcome& outcome);
// What the home tab shows while a read runs: the records read against the most it can take,
// the rate since read was pressed and the time the rest would take at that rate (the read may
// stop sooner, at the first record the data file holds), and the bar's fill from 0 to 1.
struct ReadProgress {
    QString counts; // "已读取 N 条 / 最多 M 条"
    QString pace;   // "每秒 R 条，最多还需 T"; empty until a record came
    double fraction = 0;

    bool operator==(const ReadProgress&) const = default;
};
ReadProgress readProgress(const DownloadProgress& progress, qint64 now);
// The log's lines of a read: one that wrote nothing for `reason`; the torn tail the append
// removed first; the records kept beside the data file instead of in it.
QString downloadFailedLine(const QString& reason);
QString tornTailRemovedLine(const QString& fileName, qint64 bytes, const QString& text);
QString recordsRejectedLine(qint64 count, const QString& rejectedFile);
// A trim that left out `removed` records.
QString trimmed(qint64 removed);
// The selected file `name` went to the desktop's trash (the notice offers undoAction); or, with
// no trash for it, was deleted for good.
QString deleted(const QString& name);
QString deletedForGood(const QString& name);
// The notice's button that brings a deleted file back.
QString undoAction();
// The undo brought `name` back; or could not, because a file of that name exists again
// (`nameTaken`) or for `error`.
QString restored(const QString& name);
QString restoreFailed(const QString& name, bool nameTaken, const QString& error);
// No mail client could be started; the file manager was (or was not) opened on the folder.
QString shareFailed(bool folderOpened);
// The range dialog's OK with a range longer than the generator takes.
QString rangeTooLong();
// Why a subtitle run wrote no file ("" for a written one).
QString generateFailed(const GenerateResult& result);
// The write-depth dialog's text that is not a number.
QString depthNotANumber();
// The notice once the set-depth command went out: it replaces an earlier one (its reply is
// never read).
QString depthSent();
// The notice after a subtitle run that wrote `fileName` into the data folder.
QString subtitleWritten(const QString& fileName);
// The application bar's menu: how long the trim keeps records, and the instruments' port.
QString retentionText(qint64 retentionMs);
QString portText(quint16 port);
QString dataFolderText(const QString& folder);
// The hover text of an instrument's button: "serial-model" once its info reply is known.
QString instrumentTooltip(const DeviceClass& device);
// The mark beside an instrument's second line: "recording" while it records, "live" while it
// streams live readings without recording, "" otherwise (as last known for one not selected).
QString instrumentMark(const DeviceClass& device);
// What the mark says, for the button's tooltip and accessible description: "记录中", "实时输出", "".
QString instrumentMarkText(const QString& mark);
// The turn of "读取全部": "第 2 台 / 共 5 台" while the second of five is read.
QString readAllProgress(int position, int total);
// Why one instrument of the turn was not read to its end.
QString readAllFailure(ReadQueue::Ending ending);
// The turn's end: "5 台仪器，共保存 48210 条记录；1 台失败：10003-5 连接断开", led by
// "已停止读取全部。" when the user ended it.
QString readAllSummary(const QList<ReadQueue::Result>& results, bool stopped);
// The home tab's clock line: "时钟偏差 +2.4 秒，漂移 +0.8 秒/天", the offset alone until the
// drift is known, "" until the offset is.
QString clockLine(const ClockEstimate& estimate);
// After subtitles on the computer's clock: through which clock logs their times went.
QString clockCorrected(const QStringList& clockLogs);
// The log's line when a pair could not be written to the clock log.
QString clockLogFailedLine(const QString& reason);

} // namespace feedback
