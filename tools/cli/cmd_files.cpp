// vesk-cli files: the file list of the files tab.
#include "cli.h"
#include "store_cli.h"

#include "shell/services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
int runFiles(Services& services, const QStringList& args)
{
    const auto parsed = parseStoreArgs(QStringLiteral("files"), args, false, true);
    if (!parsed)
        return CliUsage;
    StoreConsoleCapture console;
    const FileListResult listed = runAndWait<FileListResult>(
        [&](QObject* context, auto done) { services.files.list(context, std::move(done)); });
    if (!listed.ok) {
        cliErr(QStringLiteral("vesk-cli files: ") + listed.error);
        return CliFailed;
    }
    console.replay();
    if (parsed->json) {
        QJsonArray array;
        for (const MyFileInfo& file : listed.files) {
            array.append(QJsonObject{{QStringLiteral("fileName"), file.fileName},
                                     {QStringLiteral("startTime"), file.startTime},
                                     {QStringLiteral("endTime"), file.endTime},
                                     {QStringLiteral("size"), file.size},
                                     {QStringLiteral("lastRecordTime"), file.lastRecordTime}});
        }
        cliOut(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
        return CliOk;
    }
    // As the files tab shows each card: the name, then the span and size (or the size alone).
    for (const MyFileInfo& file : listed.files) {
        cliOut(file.fileName);
        cliOut(fileCardDetail(file, services.clock));
    }
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("files"),
    QStringLiteral("files [--json]          list the data and subtitle files"),
    QStringLiteral("usage: vesk-cli [--documents DIR] files [--json]\n\n"
                   "Lists the data files and subtitle files of the data folder (.vesk.data in the\n"
                   "documents folder) in name order, as the files tab does: for each file its name,\n"
                   "then its first record time, its end and its size (the size alone when the file\n"
                   "has no readable first record). The data folder is created when missing.\n\n"
                   "  --json  print an array of {fileName, startTime, endTime, size, lastRecordTime}\n"
                   "          (times in ms since the Unix epoch, size in bytes, -1 for a vanished file)"),
    runFiles}};
} // namespace
