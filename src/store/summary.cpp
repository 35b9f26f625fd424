#include "store/summary.h"

#include "shell/base64.h"
#include "shell/block_reader.h"
#include "shell/console.h"
#include "shell/define.h"
#include "shell/numbers.h"
#include "shell/utf8.h"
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
    QList<SegmentInfo> segments;
    QStringList console;
    SegmentScanner scanner(model, [&](const SegmentInfo& seg) {
        lines.append(segmentLine(seg, clock));
        durations.append(seg.end - seg.start);
        segments.append(seg);
    });
    bool going = !subtitleFile;
    std::string_view block;
    while (reader.next(block)) {
        // A record line whose time parses and whose payload is all Base64 is ASCII: only the
        // other lines, and the rest of the file once the segmentation stops, need the UTF-8 check.
        std::size_t proven = 0; // the lines of the block before here are valid UTF-8
        bool malformed = false;
        if (going) {
            try {
                forEachLineOfBlock(
                    block,
                    [&](std::string_view line) {
                        // Split at LF only: a CR stays inside the line's last word.
                        const size_t space = line.find(' ');
                        bool ascii = false;
                        if (space != std::string_view::npos) {
                            QString error;
                            const auto t = parseDecimal(line.substr(0, space), &error);
                            if (!t) {
                                // A damaged time stops the segmentation; the open segment is
                                // dropped.
                                console.append(error);
                                going = false;
                                return false;
                            }
                            std::string_view payload;
                            const auto bytes = base64FirstWordSize(line.substr(space + 1), payload);
                            ascii = bytes && payload.size() == line.size() - space - 1;
                            scanner.record(*t, bytes);
                        }
                        if (!ascii && !isValidUtf8(line)) {
                            malformed = true;
                            return false;
                        }
                        proven = static_cast<std::size_t>(line.data() - block.data()) + line.size() + 1;
                        return true;
                    },
                    BlockReader::Ends::LineFeedOnly);
            } catch (const std::exception& e) {
                console.append(QString::fromUtf8(e.what()));
                going = false;
            }
        }
        const std::string_view rest = block.substr(std::min(proven, block.size()));
        if (malformed || utf8ErrorOffset(rest.data(), static_cast<qsizetype>(rest.size())) >= 0) {
            result.error = QStringLiteral("invalid UTF-8 data");
            printConsole(result.error);
            return result;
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
    std::reverse(segments.begin(), segments.end());
    result.lines = std::move(lines);
    result.durations = std::move(durations);
    result.segments = std::move(segments);
    return result;
}
