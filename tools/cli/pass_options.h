#pragma once

#include "args.h"

#include "export/passes.h"
#include "store/clock_log.h"

#include <QList>
#include <QString>

#include <optional>

class Services;

// The pass options `summary`, `export` and `subtitles` share: which pass (--pass N, from the
// model 5 file --depth-file names, or the only one in the data folder) and how passes are found
// (--min-rate, --min-duration).

QList<CliOption> passCliOptions();
// Their help lines, 80 columns, for an option column `width` wide: --pass, --depth-file, and
// --min-rate with --min-duration.
QString passNumberHelp(int width);
QString depthFileHelp(int width);
QString passTuningHelp(int width);

// --min-rate and --min-duration over the defaults; the reason a value is refused, or nullopt.
std::optional<QString> readPassOptions(const CliArgs& args, PassOptions& options);

struct PassRange {
    qint64 from = 0; // on the clock asked for
    qint64 to = 0;
    QString depthFile;
    Pass pass;
    QString description; // "pass 3 of 10001-5.txt"
};

// The range of --pass N. `name`: the data file the command works on, its own passes when it is
// of model 5 (empty: none). With the computer's clock the pass's times go through the depth
// file's clock log. On failure prints the reason and returns nullopt with `*exitCode` set (2: a
// usage error, 1: no such pass or file).
std::optional<PassRange> resolvePassRange(const QString& command, const Services& services,
                                          const CliArgs& args, const QString& name, RecordClock clock,
                                          int* exitCode);
