// The data-file readers over any file content: the file list's summary, the download's look-up,
// the segment summary, the subtitle reader, the export and the trim all finish; the export numbers
// the segments as the summary shows them (and goes on where the summary stops); and the trim never
// loses the last record the look-up trusts.
#include "export/export.h"
#include "fuzz_check.h"
#include "shell/console.h"
#include "shell/models.h"
#include "store/data_files.h"
#include "store/summary.h"
#include "store/upkeep.h"
#include "subtitles/payload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int consoleLines = 0;
    static const bool quiet = [] {
        setConsoleSink([](const QString&) { ++consoleLines; });
        return true;
    }();
    (void)quiet;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("7-5.txt"));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const MyFileInfo info = getMyFileInfo(dir.path(), 0, 0, QStringLiteral("7-5.txt"));
    FUZZ_CHECK(info.size == static_cast<qint64>(size));
    const MyFileInfo newest = newestStoredRecord(dir.path(), 7, 5);
    FUZZ_CHECK(newest.lastRecordTime < kLatestPlausibleTime);
    const int linesBefore = consoleLines;
    const SummaryResult summary = summarizeFile(path, 5, Clock::fixed(1757100000000LL, QTimeZone::utc()));
    // A summary that printed nothing read every record line; otherwise it stopped early.
    const bool summaryComplete = consoleLines == linesBefore;
    ExportOptions exportOptions;
    exportOptions.utc = true;
    const ExportResult exported = exportDataFile(path, exportOptions, [](std::string_view) { return true; });
    FUZZ_CHECK(exported.ok);
    FUZZ_CHECK(summaryComplete ? summary.lines.size() == exported.counts.segments
                               : summary.lines.size() <= exported.counts.segments);
    for (const int model : {3, 5, 7}) {
        QString error;
        readDataFile(path, QStringLiteral("7-5.txt"), *findModelLayout(model),
                     SampleWindow{0, 4102444800000LL}, {}, &error);
    }
    const TrimResult trimmed = trimFile(path, 1757100000000LL);
    if (trimmed.status == TrimResult::Trimmed) {
        // The trim keeps the last record, so the download starts where it did.
        FUZZ_CHECK(newestStoredRecord(dir.path(), 7, 5).lastRecordTime == newest.lastRecordTime ||
                   newest.lastRecordTime == 0);
    }
    return 0;
}
