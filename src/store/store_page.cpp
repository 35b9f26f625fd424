// The data store's page operations: the file list, the file summary and file upkeep. The work
// is the FileStore's, in the data file's work queue; only the results come back to the page's
// thread, where they are applied whole through setState.
#include "shell/console.h"
#include "shell/home_state.h"
#include "shell/services.h"

namespace {
// The file actions need a selected file; without one they say so and do nothing else.
bool refuseWithoutSelection(const QString& selectedFile, StoreDone& done)
{
    if (!selectedFile.isEmpty())
        return false;
    printConsole(QStringLiteral("fileName empty"));
    done.fail(QStringLiteral("fileName empty"));
    return true;
}
} // namespace

void MyHomePageState::refreshFileList(StoreDone done)
{
    services.files.list(this, [this, done](FileListResult result) {
        if (!result.ok) {
            if (result.report)
                printConsole(result.error);
            done.fail(result.error);
            return;
        }
        setState([&] { files = std::move(result.files); });
        done();
    });
}

void MyHomePageState::fetchFileContent(const QString& fileName, StoreDone done)
{
    const quint64 run = ++m_summaryRun;
    // Emptied at once, before the file is read; the next redraw shows the empty lists.
    summaryLines.clear();
    summaryDurations.clear();
    services.files.summary(fileName, clock, this, [this, run, fileName, done](SummaryResult result) {
        // A run started later owns the lists; this one's lines must not mix in.
        if (run != m_summaryRun) {
            done();
            return;
        }
        if (!result.exists) {
            setState();
            done.fail(QStringLiteral("file does not exist"));
            return;
        }
        setState([&] {
            summaryLines = std::move(result.lines);
            summaryDurations = std::move(result.durations);
            selectedFile = fileName;
        });
        if (result.error.isEmpty())
            done();
        else
            done.fail(result.error);
    });
}

void MyHomePageState::clearFile(StoreDone done)
{
    if (refuseWithoutSelection(selectedFile, done))
        return;
    const QString name = selectedFile;
    printConsole(QStringLiteral("clear ") + name);
    if (modelFromNameSecondPiece(name) == 0) {
        printConsole(QStringLiteral("unknown model"));
        done.fail(QStringLiteral("unknown model"));
        return;
    }
    services.files.trim(name, clock.now(), this, [this, name, done](const TrimResult& result) {
        switch (result.status) {
        case TrimResult::Trimmed:
            fetchFileContent(name, [done] { done(); });
            return;
        case TrimResult::Missing:
            printConsole(QStringLiteral("file does not exist"));
            done.fail(QStringLiteral("file does not exist"));
            return;
        case TrimResult::Failed:
        case TrimResult::Stopped:
            printConsole(result.error);
            done.fail(result.error);
            return;
        }
    });
}

void MyHomePageState::deleteFile(StoreDone done)
{
    if (refuseWithoutSelection(selectedFile, done))
        return;
    const QString name = selectedFile;
    printConsole(QStringLiteral("delete ") + name);
    services.files.remove(name, this, [this, done](RemoveResult result) {
        // Failures of the delete are not reported; nothing changes.
        if (!result.removed) {
            done.fail(!result.existed ? QStringLiteral("file does not exist")
                      : result.error.isEmpty() ? QStringLiteral("cannot delete the file")
                                               : result.error);
            return;
        }
        refreshFileList([this, done] {
            setState([&] {
                summaryDurations.clear();
                summaryLines.clear();
                selectedFile.clear();
            });
            done();
        });
    });
}

void MyHomePageState::share(StoreDone done)
{
    if (refuseWithoutSelection(selectedFile, done))
        return;
    const QString name = selectedFile;
    printConsole(QStringLiteral("share ") + name);
    services.files.share(name, this, [done](bool started) {
        // A system without a share facility is ignored silently.
        if (started)
            done();
        else
            done.fail(QStringLiteral("no share facility"));
    });
}
