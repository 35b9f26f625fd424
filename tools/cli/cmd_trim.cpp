// vesk-cli trim: the trim card of the files tab.
#include "cli.h"
#include "store_cli.h"

#include "store/data_files.h"

#include <QFileInfo>

namespace {
int runTrim(const QStringList& args)
{
    const auto parsed = parseStoreArgs(QStringLiteral("trim"), args, true, false);
    if (!parsed)
        return CliUsage;
    MyHomePageState page;
    const QString path = dataFolderPath() + QLatin1Char('/') + parsed->name;
    const qint64 before = QFileInfo(path).size();
    StoreConsoleCapture console;
    page.selectedFile = parsed->name;
    const StoreOutcome outcome = runStoreOperation([&](StoreDone done) { page.clearFile(std::move(done)); });
    if (!outcome.ok) {
        cliErr(QStringLiteral("vesk-cli trim: %1: %2").arg(parsed->name, outcome.error));
        return CliFailed;
    }
    console.replay();
    cliOut(QStringLiteral("trimmed %1: %2 -> %3 bytes").arg(parsed->name).arg(before).arg(QFileInfo(path).size()));
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("trim"),
    QStringLiteral("trim NAME               trim a data file to the last ten days"),
    QStringLiteral("usage: vesk-cli [--documents DIR] trim NAME\n\n"
                   "Trims the data file NAME to the records of the last ten days, keeping the newest\n"
                   "record older than that and always the last record. The file is replaced in one\n"
                   "atomic step, so it is never missing or partial.\n\n"
                   "Fails (exit 1) when the file does not exist or its name has no model."),
    runTrim}};
} // namespace
