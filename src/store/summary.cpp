#include "store/summary.h"

#include "shell/base64.h"
#include "shell/console.h"
#include "shell/define.h"
#include "shell/models.h"
#include "shell/numbers.h"
#include "shell/utf8.h"
#include "store/data_files.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace {
constexpr qint64 kMaxPause = 3000;
constexpr qint64 kUndecodableDuration = 25000;

bool pauseExceeds(qint64 t, qint64 previousEnd)
{
    // t - previousEnd > 3000 without computing a difference that may not fit.
    return t > previousEnd &&
           static_cast<quint64>(t) - static_cast<quint64>(previousEnd) > static_cast<quint64>(kMaxPause);
}

struct Segmenter {
    qint64 model;
    const Clock& clock;
    QStringList lines;
    QList<qint64> durations;
    qint64 S = 0, E = 0, B = 0, K = 0;

    void emitSegment()
    {
        // Formatting throws for a time beyond any calendar date; the segment is then not
        // emitted.
        const QString start = formatTimeShort(S, clock);
        const QString end = formatTimeShort(E, clock);
        lines.append(start + QStringLiteral("     ") + end + QStringLiteral("     #") +
                     QString::number(K + 1) + QLatin1Char(' ') + calcTimeSpan(S, E) +
                     QLatin1Char(' ') + QString::number(B));
        durations.append(E - S);
    }

    // False when the segmentation stops at this line.
    bool line(std::string_view text)
    {
        const size_t space = text.find(' ');
        if (space == std::string_view::npos)
            return true;  // fewer than two words
        QString error;
        const auto t = parseDecimal(text.substr(0, space), &error);
        if (!t) {
            printConsole(error);
            return false;
        }
        if (pauseExceeds(*t, E)) {
            if (S > 0) {
                emitSegment();
                ++K;
                B = 0;
            }
            S = *t;
        }
        std::string_view payload = text.substr(space + 1);
        payload = payload.substr(0, payload.find(' '));
        qint64 duration = kUndecodableDuration;
        if (const auto n = base64DecodedSize(payload)) {
            B += *n;
            duration = recordDuration(model, *n);
        }
        // Damaged files can hold times anywhere in the 64-bit range.
        E = saturatingAdd(*t, duration);
        return true;
    }
};
} // namespace

SummaryResult summarizeFile(const QString& path, qint64 model, const Clock& clock)
{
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

    Segmenter seg{model, clock, {}, {}};
    try {
        size_t pos = 0;
        bool going = true;
        while (going && pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos)
                end = text.size();
            going = seg.line(text.substr(pos, end - pos));
            pos = end + 1;
        }
        if (going && seg.S > 0)
            seg.emitSegment();
    } catch (const std::exception& e) {
        printConsole(QString::fromUtf8(e.what()));
    }
    // Emitted oldest first; the page shows the newest first.
    std::reverse(seg.lines.begin(), seg.lines.end());
    std::reverse(seg.durations.begin(), seg.durations.end());
    result.lines = std::move(seg.lines);
    result.durations = std::move(seg.durations);
    return result;
}
