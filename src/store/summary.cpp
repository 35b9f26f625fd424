#include "store/summary.h"

#include "shell/base64.h"
#include "shell/block_reader.h"
#include "shell/console.h"
#include "shell/define.h"
#include "shell/numbers.h"
#include "store/data_files.h"
#include "store/segments.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace {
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

    // Streamed in blocks of whole lines: memory stays flat in the file size. The whole file must
    // still be UTF-8 before any segment counts, so the console lines of the segmentation wait
    // until the end.
    BlockReader reader(path, blockSize, BlockReader::Ends::LineFeedOnly);
    if (!reader.open()) {
        result.error = reader.error();
        printConsole(result.error);
        return result;
    }
    const bool subtitleFile = path.endsWith(QStringLiteral(".ass"));
    QStringList lines;
    QList<qint64> durations;
    QStringList console;
    SegmentScanner scanner(model, [&](const SegmentInfo& seg) {
        lines.append(segmentLine(seg, clock));
        durations.append(seg.end - seg.start);
    });
    bool going = !subtitleFile;
    std::string_view block;
    while (reader.next(block)) {
        if (utf8ErrorOffset(block.data(), static_cast<qsizetype>(block.size())) >= 0) {
            result.error = QStringLiteral("invalid UTF-8 data");
            printConsole(result.error);
            return result;
        }
        if (!going)
            continue;
        try {
            forEachLineOfBlock(
                block,
                [&](std::string_view line) {
                    // Split at LF only: a CR stays inside the line's last word.
                    const size_t space = line.find(' ');
                    if (space == std::string_view::npos)
                        return true; // fewer than two words: no record
                    QString error;
                    const auto t = parseDecimal(line.substr(0, space), &error);
                    if (!t) {
                        // A damaged time stops the segmentation; the open segment is dropped.
                        console.append(error);
                        going = false;
                        return false;
                    }
                    std::string_view payload;
                    scanner.record(*t, base64FirstWordSize(line.substr(space + 1), payload));
                    return true;
                },
                BlockReader::Ends::LineFeedOnly);
        } catch (const std::exception& e) {
            console.append(QString::fromUtf8(e.what()));
            going = false;
        }
    }
    if (reader.failed()) {
        result.error = reader.error();
        printConsole(result.error);
        return result;
    }
    if (subtitleFile) {
        result.lines.append(QStringLiteral("此文件内容不予以显示"));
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
    result.lines = std::move(lines);
    result.durations = std::move(durations);
    return result;
}
