#include "store/summary.h"

#include "shell/console.h"
#include "shell/define.h"
#include "shell/numbers.h"
#include "store/data_files.h"
#include "store/record_line.h"
#include "store/segments.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

namespace {
// The summary's rule: LF alone ends a line, so a CR LF line's CR stays in its payload, which then
// does not decode; the whole file must be UTF-8; a line of fewer than two words is no record.
constexpr RecordLineRules kSummaryLines{LineEnds::LineFeedOnly, TextCheck::Utf8, SkipLines::WithoutPayload};

QString segmentLine(const SegmentInfo& seg, const Clock& clock) {
    // Formatting throws for a time beyond any calendar date; the segmentation then stops.
    const QString start = formatTimeShort(seg.start, clock);
    const QString end = formatTimeShort(seg.end, clock);
    return start + QStringLiteral("     ") + end + QStringLiteral("     #") + QString::number(seg.number) +
           QLatin1Char(' ') + calcTimeSpan(seg.start, seg.end) + QLatin1Char(' ') +
           QString::number(seg.bytes);
}
} // namespace

SummaryResult summarizeFile(const QString& path, qint64 model, const Clock& clock, std::size_t blockSize) {
    SummaryResult result;
    if (!isRegularFile(path))
        return result;
    result.exists = true;

    // Streamed line by line: memory stays flat in the file size. The whole file must still be
    // UTF-8 before any segment counts, so the console lines of the segmentation wait until the
    // end.
    RecordLineReader reader(path, kSummaryLines, blockSize);
    if (!reader.open()) {
        result.error = reader.error();
        printConsole(result.error);
        return result;
    }
    const bool subtitleFile = path.endsWith(QStringLiteral(".ass"));
    QStringList lines;
    QList<qint64> durations;
    QList<SegmentInfo> segments;
    QStringList console;
    SegmentScanner scanner(model, [&](const SegmentInfo& seg) {
        lines.append(segmentLine(seg, clock));
        durations.append(seg.end - seg.start);
        segments.append(seg);
    });
    bool going = !subtitleFile;
    RecordLine line;
    try {
        while (going && reader.next(line)) {
            if (!line.time) {
                // A damaged time (or a line too long to be a record) stops the segmentation; the
                // open segment is dropped.
                console.append(recordLineProblem(line));
                going = false;
                break;
            }
            scanner.record(*line.time, line.payloadBytes);
        }
    } catch (const std::exception& e) {
        console.append(QString::fromUtf8(e.what()));
        going = false;
    }
    // Once the segmentation stops, the rest of the file is still read for its UTF-8 check.
    while (reader.next(line)) {
    }
    if (reader.failed()) {
        result.error = reader.error();
        printConsole(result.error);
        return result;
    }
    if (subtitleFile) {
        result.lines.append(QCoreApplication::translate("home", "此文件内容不予以显示"));
        result.durations.append(0);
        return result;
    }
    if (going) {
        try {
            scanner.finish();
        } catch (const std::exception& e) {
            console.append(QString::fromUtf8(e.what()));
        }
    }
    for (const QString& line : console)
        printConsole(line);
    // Emitted oldest first; the page shows the newest first.
    std::reverse(lines.begin(), lines.end());
    std::reverse(durations.begin(), durations.end());
    std::reverse(segments.begin(), segments.end());
    result.lines = std::move(lines);
    result.durations = std::move(durations);
    result.segments = std::move(segments);
    return result;
}
