// The page operations: what they change on the page, what they print and how runs overlap.
#include "store_test_util.h"

#include "shell/page/home_state.h"
#include "store/file_work_queue.h"
#include "store/upkeep.h"

#include <QSignalSpy>

namespace {
constexpr qint64 T = 1741597200000LL;    // 2025-03-10 09:00:00 UTC
constexpr qint64 kNow = 1741618800000LL; // 15:00 the same day
// One record is a 31-byte line: 13 digits of time, a space, 16 characters of payload and the line
// feed. The payload decodes to ten bytes, which count as 1000 ms of recording in the results
// below.
QByteArray rec(qint64 t) {
    return QByteArray::number(t) + ' ' + kTen + '\n';
}

class Page : public StoreDir {
  protected:
    // Time stands still at kNow in UTC, so the trim threshold and the printed times do not depend
    // on the machine's clock or zone.
    Clock testClock() const override { return Clock::fixed(kNow, QTimeZone::utc()); }
    // The page takes services(), so the base set-up must come first; TearDown goes the other way
    // and releases the page before the base.
    void SetUp() override {
        StoreDir::SetUp();
        page = std::make_unique<MyHomePageState>(services());
    }
    void TearDown() override {
        page.reset();
        StoreDir::TearDown();
    }
    // Runs one operation to its end and returns how it ended.
    StoreOutcome wait(const std::function<void(StoreDone)>& op) {
        bool done = false;
        StoreOutcome outcome;
        // The outcome is stored before the flag is set, because the flag is what ends the wait
        // below.
        op([&](const StoreOutcome& o) {
            outcome = o;
            done = true;
        });
        EXPECT_TRUE(waitUntil(done));
        return outcome;
    }
    std::unique_ptr<MyHomePageState> page;
};

TEST_F(Page, RefreshReplacesTheListAndRedraws) {
    write(QStringLiteral("99-3.txt"), rec(T));
    // Written second but listed first: 1234-7.txt comes before 99-3.txt although 99 is the smaller
    // number.
    write(QStringLiteral("1234-7.txt"), rec(T));
    QSignalSpy redraws(page.get(), &MyHomePageState::changed);
    EXPECT_TRUE(wait([&](StoreDone d) { page->refreshFileList(d); }).ok);
    ASSERT_EQ(page->files.size(), 2);
    EXPECT_EQ(page->files[0], (MyFileInfo{QStringLiteral("1234-7.txt"), T, T + 1000, 31, T}));
    EXPECT_EQ(page->files[1].fileName, QStringLiteral("99-3.txt"));
    // QSignalSpy::wait() only sees a signal emitted while it waits. The count covers a redraw that
    // came earlier, during the refresh itself.
    EXPECT_TRUE(redraws.wait(1000) || redraws.count() > 0);

    // The folder cannot be made: the list stays as it was.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // A plain file now takes the folder's path, which makes creating the folder fail. The real
    // folder has to be removed first, or the file could not be opened there.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ConsoleCapture console;
    EXPECT_FALSE(wait([&](StoreDone d) { page->refreshFileList(d); }).ok);
    EXPECT_EQ(page->files.size(), 2);
    EXPECT_EQ(console.lines().size(), 1);
}

TEST_F(Page, FetchSelectsExistingFilesOnly) {
    write(QStringLiteral("1-7.txt"), rec(T) + rec(T + 10000));
    EXPECT_TRUE(wait([&](StoreDone d) { page->fetchFileContent(QStringLiteral("1-7.txt"), d); }).ok);
    EXPECT_EQ(page->selectedFile, QStringLiteral("1-7.txt"));
    // The first record ends at T + 1000 and the next starts 9000 ms later, too long a pause to
    // join them. Hence two segments, numbered by age but listed newest first.
    EXPECT_EQ(page->summaryLines,
              (QStringList{"09:00:10     09:00:11     #2 1s 10", "09:00:00     09:00:01     #1 1s 10"}));
    EXPECT_EQ(page->summaryDurations, (QList<qint64>{1000, 1000}));

    // The lists are emptied at once, before the file is read.
    bool done = false;
    page->fetchFileContent(QStringLiteral("gone-7.txt"), [&] { done = true; });
    EXPECT_TRUE(page->summaryLines.isEmpty());
    EXPECT_TRUE(page->summaryDurations.isEmpty());
    ASSERT_TRUE(waitUntil(done));
    EXPECT_EQ(page->selectedFile, QStringLiteral("1-7.txt")); // a missing file is not selected
    EXPECT_TRUE(page->summaryLines.isEmpty());

    // Not UTF-8: selected, with empty lists.
    ConsoleCapture console;
    write(QStringLiteral("2-7.txt"), fixture(QStringLiteral("latin1-7.txt")));
    // Existence alone decides the selection: this unreadable file becomes selected although the
    // operation fails, unlike the missing one above.
    EXPECT_FALSE(wait([&](StoreDone d) { page->fetchFileContent(QStringLiteral("2-7.txt"), d); }).ok);
    EXPECT_EQ(page->selectedFile, QStringLiteral("2-7.txt"));
    EXPECT_TRUE(page->summaryLines.isEmpty());
    EXPECT_EQ(console.lines().size(), 1);
}

TEST_F(Page, TheLatestStartedSummaryWinsWhole) {
    write(QStringLiteral("1-7.txt"), rec(T) + rec(T + 10000) + rec(T + 20000));
    write(QStringLiteral("2-7.txt"), rec(T + 60000));
    // Hold 1-7.txt's queue so its summary finishes after the later one of 2-7.txt.
    Gate gate;
    // Jobs of one path run one at a time in the order queued, so this blocked job holds back the
    // summary queued behind it. 2-7.txt has a queue of its own and goes ahead.
    services().queue.run(path(QStringLiteral("1-7.txt")), [wait = gate.waiter()] {
        wait();
        return 0;
    });
    bool first = false, second = false;
    page->fetchFileContent(QStringLiteral("1-7.txt"), [&] { first = true; });
    page->fetchFileContent(QStringLiteral("2-7.txt"), [&] { second = true; });
    ASSERT_TRUE(waitUntil(second));
    // Proves that the finishing order really is reversed; otherwise the checks below would pass
    // without testing anything.
    EXPECT_FALSE(first);
    gate.letOneThrough();
    ASSERT_TRUE(waitUntil(first));
    // The late summary still calls its callback, but its results are dropped. Had they been
    // applied, 1-7.txt would show three lines, one for each of its records 10 s apart.
    EXPECT_EQ(page->selectedFile, QStringLiteral("2-7.txt"));
    EXPECT_EQ(page->summaryLines, QStringList{"09:01:00     09:01:01     #1 1s 10"});
    EXPECT_EQ(page->summaryDurations, QList<qint64>{1000});
}

struct RefusalCase {
    const char* selected;
    QStringList console;
};
// GoogleTest prints the parameter through this function; the quotes keep the empty selection
// visible.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << '"' << c.selected << '"';
}
class TrimRefusal : public Page, public testing::WithParamInterface<RefusalCase> {};
TEST_P(TrimRefusal, PrintsAndChangesNothing) {
    write(QStringLiteral("sub_250101_120000.ass"), "[Script Info]\n");
    // Set directly, because fetchFileContent would not select gone-7.txt, which does not exist.
    page->selectedFile = QString::fromUtf8(GetParam().selected);
    ConsoleCapture console;
    EXPECT_FALSE(wait([&](StoreDone d) { page->clearFile(d); }).ok);
    EXPECT_EQ(console.lines(), GetParam().console);
    // Hidden files are listed too, so a backup or other leftover of a refused trim would show up
    // here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"sub_250101_120000.ass"});
    EXPECT_EQ(read(QStringLiteral("sub_250101_120000.ass")), QByteArray("[Script Info]\n"));
}
// The cases show the order of the checks. An empty name is refused before "clear" is printed.
// notes.txt is not in the folder either, yet it gets "unknown model", so the model is checked
// before existence; only gone-7.txt, whose name carries a model, reaches the existence check.
INSTANTIATE_TEST_SUITE_P(
    Selections, TrimRefusal,
    testing::Values(RefusalCase{"", {"fileName empty"}},
                    RefusalCase{"sub_250101_120000.ass", {"clear sub_250101_120000.ass", "unknown model"}},
                    RefusalCase{"notes.txt", {"clear notes.txt", "unknown model"}},
                    RefusalCase{"gone-7.txt", {"clear gone-7.txt", "file does not exist"}}),
    PrintedName());

TEST_F(Page, TrimUsesThePageClockAndRefreshesOnlyTheSummary) {
    const qint64 thr = kNow - kRetentionMs;
    // The threshold falls on 02-28 15:00:00, ten days before kNow. Of the two older records only
    // the later, thr - 2000, is kept, as the one just before the retained span.
    write(QStringLiteral("1-7.txt"), rec(thr - 3000) + rec(thr - 2000) + rec(thr + 1000) + rec(thr + 2000));
    EXPECT_TRUE(wait([&](StoreDone d) { page->refreshFileList(d); }).ok);
    const QList<MyFileInfo> listed = page->files;
    page->selectedFile = QStringLiteral("1-7.txt");
    ConsoleCapture console;
    EXPECT_TRUE(wait([&](StoreDone d) { page->clearFile(d); }).ok);
    EXPECT_EQ(read(QStringLiteral("1-7.txt")), rec(thr - 2000) + rec(thr + 1000) + rec(thr + 2000));
    EXPECT_EQ(console.lines(), QStringList{"clear 1-7.txt"});
    EXPECT_EQ(page->selectedFile, QStringLiteral("1-7.txt"));
    // The kept records start at 14:59:58, 15:00:01 and 15:00:02. The longest pause is 2000 ms, so
    // they form one segment that ends 1 s after the last start: 5 s and 30 bytes.
    EXPECT_EQ(page->summaryLines, QStringList{"02-28 14:59:58     02-28 15:00:03     #1 5s 30"});
    EXPECT_EQ(page->files, listed); // the list keeps the old entry until it is next rebuilt
}

TEST_F(Page, DeleteRemovesRefreshesAndDeselects) {
    write(QStringLiteral("1-7.txt"), rec(T));
    write(QStringLiteral("2-7.txt"), rec(T));
    EXPECT_TRUE(wait([&](StoreDone d) { page->fetchFileContent(QStringLiteral("1-7.txt"), d); }).ok);
    ConsoleCapture console;
    EXPECT_TRUE(wait([&](StoreDone d) { page->deleteFile(d); }).ok);
    EXPECT_FALSE(exists(QStringLiteral("1-7.txt")));
    // The test never refreshes the list itself, so an entry for 2-7.txt alone must come from the
    // rebuild done by the delete.
    ASSERT_EQ(page->files.size(), 1);
    EXPECT_EQ(page->files[0].fileName, QStringLiteral("2-7.txt"));
    EXPECT_TRUE(page->selectedFile.isEmpty());
    EXPECT_TRUE(page->summaryLines.isEmpty());
    EXPECT_TRUE(page->summaryDurations.isEmpty());
    EXPECT_EQ(console.lines(), QStringList{"delete 1-7.txt"});

    // A selected file that vanished: nothing changes.
    EXPECT_TRUE(wait([&](StoreDone d) { page->fetchFileContent(QStringLiteral("2-7.txt"), d); }).ok);
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("2-7.txt"))));
    // The delete fails before it touches the page, so selection and summary still describe the
    // vanished file.
    EXPECT_FALSE(wait([&](StoreDone d) { page->deleteFile(d); }).ok);
    EXPECT_EQ(page->selectedFile, QStringLiteral("2-7.txt"));
    EXPECT_EQ(page->summaryLines.size(), 1);

    page->selectedFile.clear();
    EXPECT_FALSE(wait([&](StoreDone d) { page->deleteFile(d); }).ok);
    EXPECT_EQ(console.lines().last(), QStringLiteral("fileName empty"));
}

TEST_F(Page, ShareHandsTheFileToTheMailHandler) {
    QString program;
    QStringList arguments;
    bool available = true;
    setShareLauncher([&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        return available;
    });
    ConsoleCapture console;
    // No 1-7.txt is written in this test: the share passes the path on without needing the file to
    // exist.
    page->selectedFile = QStringLiteral("1-7.txt");
    EXPECT_TRUE(wait([&](StoreDone d) { page->share(d); }).ok);
    EXPECT_EQ(program, QStringLiteral("xdg-email"));
    EXPECT_EQ(arguments,
              (QStringList{"--subject", "1-7.txt", "--body", "Share a file", "--attach", path("1-7.txt")}));
    EXPECT_EQ(page->selectedFile, QStringLiteral("1-7.txt"));

    available = false; // no handler on this system: ignored
    EXPECT_FALSE(wait([&](StoreDone d) { page->share(d); }).ok);
    page->selectedFile.clear();
    // Emptied so that the check after the next share can tell that the launcher was not called at
    // all.
    program.clear();
    EXPECT_FALSE(wait([&](StoreDone d) { page->share(d); }).ok);
    EXPECT_TRUE(program.isEmpty());
    // One capture spans all three shares: one line from the first, three from the second, which
    // tries the file manager after the mail client, and one from the refusal without a selection.
    EXPECT_EQ(
        console.lines(),
        (QStringList{"share 1-7.txt", "share 1-7.txt", "share: no mail client could be started for 1-7.txt",
                     "share: no file manager could be started for " + folder, "fileName empty"}));
    // The launcher refers to this test's local variables, so it must be replaced before they go
    // out of scope. The checks above are all EXPECT, which lets a failing test still get here.
    setShareLauncher({});
}

} // namespace
