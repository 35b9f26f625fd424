// The data store's page operations: the file list, the file summary and file upkeep. The work
// is the FileStore's, in the data file's work queue; only the results come back to the page's
// thread, where they are applied whole through setState.
#include "screens/feedback.h"
#include "shell/console.h"
#include "shell/page/home_state.h"
#include "shell/page/page_log.h"
#include "store/folder_watch.h"
#include "store/services.h"

#include <algorithm>

namespace {
// The file actions need a selected file; without one they say so and do nothing else.
bool refuseWithoutSelection(const QString& selectedFile, StoreDone& done) {
    if (!selectedFile.isEmpty())
        return false;
    printConsole(QStringLiteral("fileName empty"));
    done.fail(QStringLiteral("fileName empty"));
    return true;
}
} // namespace

void MyHomePageState::refreshFileList(StoreDone done) {
    services.files.list(this, [this, done](FileListResult result) {
        if (!result.ok) {
            if (result.report)
                printConsole(result.error);
            else
                qCDebug(lcPage).noquote() << "file list not refreshed:" << result.error;
            done.fail(result.error);
            return;
        }
        setState([&] { files = std::move(result.files); });
        done();
    });
}

void MyHomePageState::fetchFileContent(const QString& fileName, StoreDone done) {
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

void MyHomePageState::clearFile(StoreDone done) {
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
            notify(feedback::trimmed(result.removed));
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

void MyHomePageState::deleteFile(StoreDone done) {
    if (refuseWithoutSelection(selectedFile, done))
        return;
    const QString name = selectedFile;
    printConsole(QStringLiteral("delete ") + name);
    services.files.remove(name, this, [this, done, name](RemoveResult result) {
        // Failures of the delete are not reported; nothing changes.
        if (!result.removed) {
            const QString why = !result.existed          ? QStringLiteral("file does not exist")
                                : result.error.isEmpty() ? QStringLiteral("cannot delete the file")
                                                         : result.error;
            qCDebug(lcPage).noquote() << "delete" << name << "failed:" << why;
            done.fail(why);
            return;
        }
        refreshFileList([this, done, name, result] {
            setState([&] {
                summaryDurations.clear();
                summaryLines.clear();
                selectedFile.clear();
            });
            if (result.trashPath.isEmpty()) {
                printConsole(QStringLiteral("delete: no trash for %1 (%2); deleted for good")
                                 .arg(name, result.noTrashReason));
                m_trashed.reset();
                notify(feedback::deletedForGood(name));
            } else {
                notify(feedback::deleted(name), feedback::undoAction());
                m_trashed = Trashed{name, result.trashPath, notice.serial};
            }
            done();
        });
    });
}

void MyHomePageState::undoDelete(StoreDone done) {
    // The undo belongs to its notice: once another one is up, the button is gone.
    if (!m_trashed || m_trashed->notice != notice.serial) {
        done.fail(QStringLiteral("nothing to undo"));
        return;
    }
    const Trashed trashed = *std::exchange(m_trashed, std::nullopt);
    services.files.restore(
        trashed.trashPath, trashed.name, this, [this, done, trashed](const RestoreResult& result) {
            if (!result.restored) {
                printConsole(result.error);
                notify(feedback::restoreFailed(trashed.name, result.nameTaken, result.error));
                done.fail(result.error);
                return;
            }
            refreshFileList([this, done, trashed](const StoreOutcome& listed) {
                notify(feedback::restored(trashed.name));
                done(listed);
            });
        });
}

void MyHomePageState::share(StoreDone done) {
    if (refuseWithoutSelection(selectedFile, done))
        return;
    const QString name = selectedFile;
    printConsole(QStringLiteral("share ") + name);
    services.files.share(name, this, [this, name, done](bool started) {
        if (started) {
            done();
            return;
        }
        // Without a mail client the user still gets to the file: its folder opens instead.
        printConsole(QStringLiteral("share: no mail client could be started for ") + name);
        services.files.showInFolder(name, this, [this, done](bool opened) {
            if (!opened)
                printConsole(QStringLiteral("share: no file manager could be started for ") +
                             services.files.folder());
            notify(feedback::shareFailed(opened));
            done.fail(QStringLiteral("no share facility"));
        });
    });
}

void MyHomePageState::openDataFolder() {
    // The folder of a name inside it: the data folder itself.
    services.files.showInFolder(QStringLiteral("."), this, [this](bool opened) {
        if (!opened)
            printConsole(QStringLiteral("no file manager could be started for ") + services.files.folder());
    });
}

void MyHomePageState::watchDataFolder() {
    m_folderWatch->start();
}

void MyHomePageState::dataFolderChanged(StoreDone done) {
    const auto entryOf = [](const QList<MyFileInfo>& list, const QString& name) {
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const MyFileInfo& f) { return f.fileName == name; });
        return it == list.end() ? std::optional<MyFileInfo>() : std::optional<MyFileInfo>(*it);
    };
    const QList<MyFileInfo> before = files;
    refreshFileList([this, done, before, entryOf](const StoreOutcome& listed) {
        if (!listed.ok || selectedFile.isEmpty()) {
            done(listed);
            return;
        }
        const auto now = entryOf(files, selectedFile);
        if (!now) {
            // A summary still being read for it must not bring the selection back.
            ++m_summaryRun;
            setState([&] {
                summaryDurations.clear();
                summaryLines.clear();
                selectedFile.clear();
            });
            done();
            return;
        }
        if (now != entryOf(before, selectedFile)) {
            fetchFileContent(selectedFile, done);
            return;
        }
        done();
    });
}
