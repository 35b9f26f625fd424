#include "shell/page/home_state.h"
#include "subtitle_test_util.h"

#include "store/clock_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

namespace {
using namespace subtest;

QVariantMap rangeOf(const MyHomePageState& page, qint64 from, qint64 to) {
    const QDateTime a = page.clock.toLocal(from), b = page.clock.toLocal(to);
    return {{"year1", a.date().year()}, {"month1", a.date().month()},   {"day1", a.date().day()},
            {"hour1", a.time().hour()}, {"minute1", a.time().minute()}, {"second1", a.time().second()},
            {"year2", b.date().year()}, {"month2", b.date().month()},   {"day2", b.date().day()},
            {"hour2", b.time().hour()}, {"minute2", b.time().minute()}, {"second2", b.time().second()}};
}

TEST(GenerateSub, RunsOffThePageAndListsTheNewFile) {
    Documents docs;
    writeFile(docs.data(QStringLiteral("1111-7.txt")), record(kT0, "10 12 34 00 45 67 01 23 45 00"));
    MyHomePageState page(docs.services());
    std::optional<bool> written;
    page.generateSub(rangeOf(page, kT0, kT0 + 3000), [&](bool w) { written = w; });
    EXPECT_TRUE(page.generating);
    EXPECT_EQ(page.generateMessage, QStringLiteral("Processing..."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 10000));
    EXPECT_TRUE(*written);
    EXPECT_FALSE(page.generating);
    EXPECT_TRUE(page.generateNotice.isEmpty());
    EXPECT_TRUE(QFile::exists(docs.data(QString::fromLatin1(kPinnedFileName))));
    // The file list is rebuilt after a written file and shows it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(page.files.begin(), page.files.end(), [](const MyFileInfo& f) {
                return f.fileName == QLatin1String(kPinnedFileName);
            });
        },
        10000));
    // Said at the bottom of the window, and the list scrolls to it.
    EXPECT_EQ(page.notice.text, QStringLiteral("已生成 ") + QLatin1String(kPinnedFileName));
    EXPECT_EQ(page.newSubtitleFile, QLatin1String(kPinnedFileName));
}

// The range dialog's "按电脑时钟校正": the run goes through the clock logs and says so.
TEST(GenerateSub, OnTheComputersClockSaysSoOrWhyNot) {
    Documents docs;
    writeFile(docs.data(QStringLiteral("1111-7.txt")), record(kT0, "10 12 34 00 45 67 01 23 45 00"));
    MyHomePageState page(docs.services());
    QVariantMap values = rangeOf(page, kT0 - 3000, kT0);
    values.insert(QStringLiteral("computerClock"), true);
    std::optional<bool> written;
    page.generateSub(values, [&](bool w) { written = w; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 10000));
    EXPECT_FALSE(*written);
    EXPECT_EQ(page.generateNotice, QStringLiteral("有数据文件没有时钟记录，无法按电脑时钟校正"));

    // The instrument was 2 s ahead: its record at kT0 is at kT0 - 2 s on the computer's clock.
    writeFile(docs.data(QStringLiteral("1111-7.clock")), clockLogLine({kT0 - 2000, kT0}));
    written.reset();
    page.generateSub(values, [&](bool w) { written = w; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 10000));
    ASSERT_TRUE(*written);
    EXPECT_EQ(page.notice.text, QStringLiteral("字幕时间已按电脑时钟校正（1111-7.clock）"));
    EXPECT_EQ(page.logLines.value(0), page.notice.text);
    const QStringList lines = dialogueLines(readFile(docs.data(QString::fromLatin1(kPinnedFileName))));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("方位123.45 俯仰-12.34 横滚45.67 伽玛#")))
        << lines[3].toStdString();
}

TEST(GenerateSub, NoFileClosesTheDialogWithAReason) {
    Documents docs(false); // no data folder
    MyHomePageState page(docs.services());
    std::optional<bool> written;
    page.generateSub(rangeOf(page, kT0, kT0 + 3000), [&](bool w) { written = w; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 10000));
    EXPECT_FALSE(*written);
    EXPECT_FALSE(page.generating);
    EXPECT_FALSE(page.generateNotice.isEmpty());
    EXPECT_TRUE(page.files.isEmpty());
}

TEST(GenerateSub, DisposeDuringARunWaitsForIt) {
    Documents docs;
    writeFile(docs.data(QStringLiteral("1111-7.txt")), record(kT0, "10 12 34 00 45 67 01 23 45 00"));
    auto page = std::make_unique<MyHomePageState>(docs.services());
    auto written = std::make_shared<std::optional<bool>>();
    page->generateSub(rangeOf(*page, kT0, kT0 + 86400000), [written](bool w) { *written = w; });
    ASSERT_TRUE(page->generating);
    page.reset(); // must neither crash nor leave the thread running
    // The run was stopped and its partly written file removed before the page went.
    EXPECT_TRUE(docs.subtitleFiles().isEmpty()) << docs.subtitleFiles().join(' ').toStdString();
    QCoreApplication::processEvents();
    EXPECT_FALSE(written->has_value()); // no report from a page that is gone
    EXPECT_TRUE(docs.subtitleFiles().isEmpty());
}

// The files tab's dispose while a long run is writing its file: the run stops at once, and its
// file goes with it.
TEST(GenerateSub, DisposeStopsALongRunAndLeavesNoFile) {
    Documents docs;
    writeFile(docs.data(QStringLiteral("1111-7.txt")), record(kT0, "10 12 34 00 45 67 01 23 45 00"));
    MyHomePageState page(docs.services());
    auto written = std::make_shared<std::optional<bool>>();
    // 31 days: millions of lines, far more than are written before the dispose.
    page.generateSub(rangeOf(page, kT0, kT0 + kMaxSubtitleRangeMs), [written](bool w) { *written = w; });
    ASSERT_TRUE(waitFor([&] { return !docs.subtitleFiles().isEmpty(); }, 30000))
        << "the run never began writing";
    ASSERT_FALSE(written->has_value());
    page.dispose();
    EXPECT_TRUE(docs.subtitleFiles().isEmpty()) << docs.subtitleFiles().join(' ').toStdString();
    QCoreApplication::processEvents();
    EXPECT_FALSE(written->has_value());
    EXPECT_TRUE(docs.subtitleFiles().isEmpty());
}

// The progress dialog is modal, but the page does not rely on it: a second range while a run
// lasts starts nothing, prints nothing and keeps the first run's report.
TEST(GenerateSub, ASecondRangeWhileOneRunsStartsNothing) {
    Documents docs;
    writeFile(docs.data(QStringLiteral("1111-7.txt")), record(kT0, "10 12 34 00 45 67 01 23 45 00"));
    MyHomePageState page(docs.services());
    ConsoleCapture console;
    auto first = std::make_shared<std::optional<bool>>();
    auto second = std::make_shared<std::optional<bool>>();
    page.generateSub(rangeOf(page, kT0, kT0 + 3000), [first](bool w) { *first = w; });
    const QStringList printed = console.lines();
    EXPECT_EQ(printed.size(), 4); // the range, as numbers and as local times
    // Still running: its end is reported through this thread's event loop.
    page.generateSub(rangeOf(page, kT0 + 1000, kT0 + 5000), [second](bool w) { *second = w; });
    EXPECT_EQ(console.lines(), printed);
    ASSERT_TRUE(waitFor([&] { return first->has_value(); }));
    EXPECT_TRUE(**first);
    EXPECT_FALSE(page.generating);
    // One file, of the first range: three seconds, two lines each.
    ASSERT_EQ(docs.subtitleFiles(), QStringList{QString::fromLatin1(kPinnedFileName)});
    EXPECT_EQ(dialogueLines(readFile(docs.data(QString::fromLatin1(kPinnedFileName)))).size(), 6);
    QCoreApplication::processEvents();
    EXPECT_FALSE(second->has_value());
}
} // namespace
