// vesk-cli trim: the trim card of the files tab.
#include "cli.h"
#include "store_cli.h"

#include "shell/define.h"
#include "store/services.h"

#include <QFileInfo>

#include <stdexcept>

namespace {
QString localTime(qint64 t, const Clock& clock) {
    try {
        return formatLocal(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"), clock);
    } catch (const std::out_of_range&) {
        return QString::number(t) + QStringLiteral(" ms");
    }
}

// What the trim would do, from the same pass over the file, changing nothing. The clock it goes
// by is named: a wrong clock trims the wrong records.
int dryRun(Services& services, const QString& name, const StoreConsoleCapture& console) {
    const qint64 now = services.clock.now();
    const TrimPlan plan = planTrim(services.files.pathOf(name), now);
    if (plan.status != TrimResult::Trimmed) {
        cliErr(QStringLiteral("vesk-cli trim: %1: %2")
                   .arg(shownName(name), plan.status == TrimResult::Missing
                                             ? QStringLiteral("file does not exist")
                                             : plan.error));
        return CliFailed;
    }
    console.replay();
    const qint64 removed = plan.records - plan.kept;
    cliOut(QStringLiteral("would trim %1: %2 of %3 records left out, %4 kept")
               .arg(shownName(name))
               .arg(removed)
               .arg(plan.records)
               .arg(plan.kept));
    cliOut(QStringLiteral("  keeps the records from %1 on (ten days before the clock's now, %2), the newest "
                          "one older than that, and always the last")
               .arg(localTime(now - kRetentionMs, services.clock), localTime(now, services.clock)));
    if (removed > 0)
        cliOut(QStringLiteral("  the newest record left out: %1")
                   .arg(localTime(plan.lastRemoved, services.clock)));
    if (plan.kept > 0)
        cliOut(QStringLiteral("  the oldest record kept: %1").arg(localTime(plan.firstKept, services.clock)));
    return CliOk;
}

int runTrim(Services& services, const QStringList& args) {
    const auto parsed = parseStoreArgs(QStringLiteral("trim"), args, true, false, true);
    if (!parsed)
        return CliUsage;
    const QString& name = parsed->name;
    if (!checkFileExists(QStringLiteral("trim"), services, name))
        return CliFailed;
    // Console lines (a damaged line, the reason of a model that does not parse) go to stderr only
    // when the command succeeds. Its "clear NAME" line is left out: "trimmed NAME" on stdout says
    // the same.
    StoreConsoleCapture console;
    // The trim card's order: refuse a name without a model, then trim.
    if (modelFromNameSecondPiece(name) == 0) {
        cliErr(
            QStringLiteral("vesk-cli trim: %1: unknown model: trim takes a data file, named SERIAL-MODEL.txt")
                .arg(shownName(name)));
        return CliFailed;
    }
    if (parsed->dryRun)
        return dryRun(services, name, console);
    const QString path = services.files.pathOf(name);
    const qint64 before = QFileInfo(path).size();
    QString error;
    const TrimResult result = runAndWait<TrimResult>([&](QObject* context, auto done) {
        services.files.trim(name, services.clock.now(), context, std::move(done));
    });
    if (result.status == TrimResult::Missing)
        error = QStringLiteral("file does not exist");
    else if (result.status != TrimResult::Trimmed)
        error = result.error;
    if (!error.isEmpty()) {
        cliErr(QStringLiteral("vesk-cli trim: %1: %2").arg(shownName(name), error));
        return CliFailed;
    }
    console.replay();
    cliOut(QStringLiteral("trimmed %1: %2 -> %3 bytes")
               .arg(shownName(name))
               .arg(before)
               .arg(QFileInfo(path).size()));
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("trim"), QStringLiteral("trim NAME [--dry-run]  trim a data file to the last ten days"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] trim NAME [--dry-run]\n\n"
                   "Trims the data file NAME to the records of the last ten days, keeping the newest\n"
                   "record older than that and always the last record. The file is replaced in one\n"
                   "atomic step, so it is never missing or partial.\n\n"
                   "  --dry-run  print how many records would be left out and the times the\n"
                   "             computer's clock gives the trim; change nothing\n\n"
                   "Exit status: 0 trimmed (or, with --dry-run, planned), 1 failed (no such file,\n"
                   "a name without a model), 2 usage error.\n\n"
                   "Examples:\n"
                   "  $ vesk-cli trim 10001-5.txt --dry-run\n"
                   "  $ vesk-cli trim 10001-5.txt"),
    runTrim}};
} // namespace
