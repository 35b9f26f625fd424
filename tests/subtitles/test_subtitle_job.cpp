// The subtitle job on its own thread, without a page.
#include "subtitle_test_util.h"
#include "subtitles/subtitle_job.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {
using namespace subtest;

void writeData(const Documents& docs) {
    writeFile(docs.data(QStringLiteral("1111-7.txt")), record(kT0, "10 12 34 00 45 67 01 23 45 00"));
}

TEST(SubtitleJob, ReportsOnTheOwnersThread) {
    Documents docs;
    writeData(docs);
    SubtitleJob job(docs.files());
    QThread* finishedOn = nullptr;
    QThread* progressOn = nullptr;
    std::optional<GenerateResult> result;
    QObject::connect(&job, &SubtitleJob::progress, [&] { progressOn = QThread::currentThread(); });
    QObject::connect(&job, &SubtitleJob::finished, [&](const GenerateResult& r) {
        finishedOn = QThread::currentThread();
        EXPECT_FALSE(job.running()); // the run is over once its result is out
        result = r;
    });
    ASSERT_TRUE(job.start(kT0, kT0 + 3000, pinnedClock()));
    EXPECT_TRUE(job.running());
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(finishedOn, QThread::currentThread());
    EXPECT_EQ(progressOn, QThread::currentThread());
    ASSERT_TRUE(result->written()) << result->reason.toStdString();
    EXPECT_EQ(result->path, docs.data(QString::fromLatin1(kPinnedFileName)));
    EXPECT_FALSE(job.running());
}

TEST(SubtitleJob, OneRunAtATime) {
    Documents docs;
    writeData(docs);
    SubtitleJob job(docs.files());
    QList<GenerateResult> finished;
    QObject::connect(&job, &SubtitleJob::finished, [&](const GenerateResult& r) { finished.append(r); });
    ASSERT_TRUE(job.start(kT0, kT0 + 3000, pinnedClock()));
    // The first run's end is reported through this thread's event loop: it still runs.
    EXPECT_FALSE(job.start(kT0, kT0 + 5000, pinnedClock()));
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(dialogueLines(readFile(finished[0].path)).size(), 6); // the first range: three seconds
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 1);
    // Once it has ended, the next run may start.
    EXPECT_TRUE(job.start(kT0, kT0 + 2000, pinnedClock()));
    ASSERT_TRUE(waitFor([&] { return finished.size() == 2; }));
}

TEST(SubtitleJob, CancelAndWaitStopsTheRunAndLeavesNoFile) {
    Documents docs;
    writeData(docs);
    SubtitleJob job(docs.files());
    int finished = 0;
    QObject::connect(&job, &SubtitleJob::finished, [&] { ++finished; });
    // 31 days: millions of lines, far more than are written before the cancel.
    ASSERT_TRUE(job.start(kT0, kT0 + kMaxSubtitleRangeMs, pinnedClock()));
    ASSERT_TRUE(waitFor([&] { return !docs.subtitleFiles().isEmpty(); }, 30000))
        << "the run never began writing";
    job.cancelAndWait();
    EXPECT_FALSE(job.running());
    EXPECT_TRUE(docs.subtitleFiles().isEmpty()) << docs.subtitleFiles().join(' ').toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0); // no report for a cancelled run
    job.cancelAndWait();    // nothing left to cancel
}

} // namespace
