// The data store's page operations: the file list, the file summary and file upkeep. The file
// work runs in the data file's work queue; only the results come back to the page's thread,
// where they are applied whole through setState.
#include "shell/home_state.h"
#include "store/data_files.h"
#include "store/file_work_queue.h"
#include "store/summary.h"
#include "store/upkeep.h"

namespace {
QString dataFilePath(const QString& name)
{
    return dataFolderPath() + QLatin1Char('/') + name;
}

// The file actions need a selected file; without one they say so and do nothing else.
bool refuseWithoutSelection(const QString& selectedFile, StoreDone& done)
{
    if (!selectedFile.isEmpty())
        return false;
    storeConsole(QStringLiteral("fileName empty"));
    done.fail(QStringLiteral("fileName empty"));
    return true;
}
} // namespace

void MyHomePageState::refreshFileList(StoreDone done)
{
    const QString folder = dataFolderPath();
    // All refreshes share the folder's queue, so they finish in the order they started and the
    // last to finish, which decides the list, is also the newest.
    FileWorkQueue::instance().post(
        folder, [folder] { return listDataFolder(folder); }, this,
        [this, done](FileListResult result) {
            if (!result.ok) {
                if (result.report)
                    storeConsole(result.error);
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
    const qint64 model = modelFromNameSecondPiece(fileName);
    const QString path = dataFilePath(fileName);
    FileWorkQueue::instance().post(
        path, [path, model, clock = clock] { return summarizeFile(path, model, clock); }, this,
        [this, run, fileName, done](SummaryResult result) {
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
    storeConsole(QStringLiteral("clear ") + name);
    if (modelFromNameSecondPiece(name) == 0) {
        storeConsole(QStringLiteral("unknown model"));
        done.fail(QStringLiteral("unknown model"));
        return;
    }
    const qint64 now = clock.now();
    const QString path = dataFilePath(name);
    FileWorkQueue::instance().post(
        path, [path, now] { return trimFile(path, now); }, this,
        [this, name, done](const TrimResult& result) {
            switch (result.status) {
            case TrimResult::Trimmed:
                fetchFileContent(name, [done] { done(); });
                return;
            case TrimResult::Missing:
                storeConsole(QStringLiteral("file does not exist"));
                done.fail(QStringLiteral("file does not exist"));
                return;
            case TrimResult::Failed:
            case TrimResult::Stopped:
                storeConsole(result.error);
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
    storeConsole(QStringLiteral("delete ") + name);
    const QString path = dataFilePath(name);
    FileWorkQueue::instance().post(
        path, [path] { return removeDataFile(path); }, this, [this, done](RemoveResult result) {
            // Failures of the delete are not reported; nothing changes.
            if (!result.removed) {
                done.fail(result.existed ? QStringLiteral("cannot delete the file")
                                         : QStringLiteral("file does not exist"));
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
    storeConsole(QStringLiteral("share ") + name);
    const QString path = dataFilePath(name);
    // In the file's queue, so the file handed over is the one left by the work before it.
    FileWorkQueue::instance().post(
        path, [path, name] { return shareFile(path, name); }, this, [done](bool started) {
            // A system without a share facility is ignored silently.
            if (started)
                done();
            else
                done.fail(QStringLiteral("no share facility"));
        });
}
