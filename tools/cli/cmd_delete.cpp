// vesk-cli delete: the delete card of the files tab (no confirmation, as there): the file goes to
// the desktop's trash.
#include "cli.h"
#include "store_cli.h"

#include "shell/define.h"
#include "store/services.h"

#include <QFileInfo>

namespace {
// Checks the name first, then either describes the deletion or carries it out and waits for its
// result.
int runDelete(Services& services, const QStringList& args) {
    const auto parsed = parseStoreArgs(QStringLiteral("delete"), args, true, false, true);
    if (!parsed)
        return CliUsage;
    // Comes before the --dry-run branch, so a dry run on a missing file exits 1 just as a real
    // deletion would.
    if (!checkFileExists(QStringLiteral("delete"), services, parsed->name))
        return CliFailed;
    const QString name = shownName(parsed->name);
    if (parsed->dryRun) {
        // The parsed name is relative to the data folder, so pathOf has to turn it into a path
        // before the size can be read.
        cliOut(QStringLiteral("would delete %1 (%2): it would go to the trash")
                   .arg(name, formatBytes(QFileInfo(services.files.pathOf(parsed->name)).size())));
        return CliOk;
    }
    // "deleted NAME" on stdout says what the page's "delete NAME" console line says.
    StoreConsoleCapture console;
    // remove reports through a callback; runAndWait supplies the context and the callback and
    // hands back the RemoveResult, so the code below reads as if the call were synchronous. The
    // console capture has to exist before this point to catch the lines the removal writes.
    const RemoveResult result = runAndWait<RemoveResult>(
        [&](QObject* context, auto done) { services.files.remove(parsed->name, context, std::move(done)); });
    if (!result.removed) {
        // The file can vanish between checkFileExists and the removal, so that case is told apart
        // first; the generic text is used only when remove gave no reason of its own.
        const QString error = !result.existed          ? QStringLiteral("file does not exist")
                              : result.error.isEmpty() ? QStringLiteral("cannot delete the file")
                                                       : result.error;
        cliErr(QStringLiteral("vesk-cli delete: %1: %2").arg(name, error));
        return CliFailed;
    }
    // Reached only after a successful removal: the failure branch above returns without replaying
    // the captured lines.
    console.replay();
    // Removed with an empty trash path means the file is gone permanently. That still exits 0,
    // with the reason on stderr so that stdout keeps to the result line.
    if (result.trashPath.isEmpty()) {
        cliOut(QStringLiteral("deleted %1 for good").arg(name));
        cliErr(QStringLiteral("vesk-cli delete: no trash took it: %1").arg(result.noTrashReason));
    } else {
        cliOut(QStringLiteral("deleted %1: moved to the trash, %2").arg(name, shownName(result.trashPath)));
    }
    return CliOk;
}

CliRegistration reg{
    CliCommand{QStringLiteral("delete"),
               QStringLiteral("delete NAME [--dry-run]  move a file of the data folder to the trash"),
               QStringLiteral("Usage: vesk-cli [--documents=DIR] delete NAME [--dry-run]\n\n"
                              "Moves the file NAME (a data or subtitle file) from the data folder to the\n"
                              "desktop's trash at once, without asking, and says where it went:\n\n"
                              "  deleted NAME: moved to the trash, PATH\n\n"
                              "A file manager restores it from there. Where no trash can take it (a file\n"
                              "system without one, no home folder) the file is deleted for good, and\n"
                              "\"deleted NAME for good\" says so.\n\n"
                              "  --dry-run  say what would be deleted, change nothing\n\n"
                              "Exit status: 0 deleted (or, with --dry-run, found), 1 failed (no such\n"
                              "file), 2 usage error.\n\n"
                              "Examples:\n"
                              "  $ vesk-cli delete sub_250902_080000.ass --dry-run\n"
                              "  $ vesk-cli delete sub_250902_080000.ass"),
               runDelete}};
} // namespace
