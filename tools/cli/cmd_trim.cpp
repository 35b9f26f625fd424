// vesk-cli trim: the trim card of the files tab.
#include "cli.h"
#include "store_cli.h"

#include "store/services.h"

#include <QFileInfo>

namespace {
int runTrim(Services& services, const QStringList& args) {
    const auto parsed = parseStoreArgs(QStringLiteral("trim"), args, true, false);
    if (!parsed)
        return CliUsage;
    const QString& name = parsed->name;
    if (!checkFileExists(QStringLiteral("trim"), services, name))
        return CliFailed;
    const QString path = services.files.pathOf(name);
    const qint64 before = QFileInfo(path).size();
    // The trim card's order: refuse a name without a model, then trim. Its "clear NAME" console
    // line is left out: "trimmed NAME" on stdout says the same.
    StoreConsoleCapture console;
    QString error;
    if (modelFromNameSecondPiece(name) == 0) {
        error = QStringLiteral("unknown model: trim takes a data file, named SERIAL-MODEL.txt");
    } else {
        const TrimResult result = runAndWait<TrimResult>([&](QObject* context, auto done) {
            services.files.trim(name, services.clock.now(), context, std::move(done));
        });
        if (result.status == TrimResult::Missing)
            error = QStringLiteral("file does not exist");
        else if (result.status != TrimResult::Trimmed)
            error = result.error;
    }
    if (!error.isEmpty()) {
        cliErr(QStringLiteral("vesk-cli trim: %1: %2").arg(name, error));
        return CliFailed;
    }
    console.replay();
    cliOut(QStringLiteral("trimmed %1: %2 -> %3 bytes")
               .arg(parsed->name)
               .arg(before)
               .arg(QFileInfo(path).size()));
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("trim"), QStringLiteral("trim NAME  trim a data file to the last ten days"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] trim NAME\n\n"
                   "Trims the data file NAME to the records of the last ten days, keeping the newest\n"
                   "record older than that and always the last record. The file is replaced in one\n"
                   "atomic step, so it is never missing or partial.\n\n"
                   "Exit status: 0 trimmed, 1 failed (no such file, a name without a model), 2\n"
                   "usage error.\n\n"
                   "Examples:\n"
                   "  $ vesk-cli trim 10001-5.txt"),
    runTrim}};
} // namespace
