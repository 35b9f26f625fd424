// vesk-cli delete: the delete card of the files tab (no confirmation, as there).
#include "cli.h"
#include "store_cli.h"

#include "store/services.h"

namespace {
int runDelete(Services& services, const QStringList& args) {
    const auto parsed = parseStoreArgs(QStringLiteral("delete"), args, true, false);
    if (!parsed)
        return CliUsage;
    if (!checkFileExists(QStringLiteral("delete"), services, parsed->name))
        return CliFailed;
    // "deleted NAME" on stdout says what the page's "delete NAME" console line says.
    StoreConsoleCapture console;
    const RemoveResult result = runAndWait<RemoveResult>(
        [&](QObject* context, auto done) { services.files.remove(parsed->name, context, std::move(done)); });
    if (!result.removed) {
        const QString error = !result.existed          ? QStringLiteral("file does not exist")
                              : result.error.isEmpty() ? QStringLiteral("cannot delete the file")
                                                       : result.error;
        cliErr(QStringLiteral("vesk-cli delete: %1: %2").arg(parsed->name, error));
        return CliFailed;
    }
    console.replay();
    cliOut(QStringLiteral("deleted %1").arg(parsed->name));
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("delete"), QStringLiteral("delete NAME  delete a file from the data folder"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] delete NAME\n\n"
                   "Deletes the file NAME (a data or subtitle file) from the data folder at once,\n"
                   "without asking.\n\n"
                   "Exit status: 0 deleted, 1 failed (no such file), 2 usage error.\n\n"
                   "Examples:\n"
                   "  $ vesk-cli delete sub_250902_080000.ass"),
    runDelete}};
} // namespace
