#include "store/summary.h"

#include "shell/base64.h"
#include "shell/console.h"
#include "shell/define.h"
#include "shell/numbers.h"
#include "shell/utf8.h"
#include "store/data_files.h"
#include "store/segments.h"

#include <QFile>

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

SummaryResult summarizeFile(const QString& path, qint64 model, const Clock& clock) {
    SummaryResult result;
    if (!isRegularFile(path))
        return result;
    result.exists = true;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        printConsole(result.error);
        return result;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        printConsole(result.error);
        return result;
    }
    const std::string_view text(content.constData(), static_cast<size_t>(content.size()));
    if (!isValidUtf8(text)) {
        result.error = QStringLiteral("invalid UTF-8 data");
        printConsole(result.error);
        return result;
    }
    if (path.endsWith(QStringLiteral(".ass"))) {
        result.lines.append(QStringLiteral("此文件内容不予以显示"));
        result.durations.append(0);
        return result;
    }

    QStringList lines;
    QList<qint64> durations;
    SegmentScanner scanner(model, [&](const SegmentInfo& seg) {
        lines.append(segmentLine(seg, clock));
        durations.append(seg.end - seg.start);
    });
    try {
        size_t pos = 0;
        bool going = true;
        while (going && pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos)
                end = text.size();
            if (const auto words = SegmentScanner::splitLine(text.substr(pos, end - pos))) {
                QString error;
                const auto t = parseDecimal(words->time, &error);
                if (t) {
                    scanner.record(*t, base64DecodedSize(words->payload));
                } else {
                    // A damaged time stops the segmentation; the open segment is dropped.
                    printConsole(error);
                    going = false;
                }
            }
            pos = end + 1;
        }
        if (going)
            scanner.finish();
    } catch (const std::exception& e) {
        printConsole(QString::fromUtf8(e.what()));
    }
    // Emitted oldest first; the page shows the newest first.
    std::reverse(lines.begin(), lines.end());
    std::reverse(durations.begin(), durations.end());
    result.lines = std::move(lines);
    result.durations = std::move(durations);
    return result;
}
