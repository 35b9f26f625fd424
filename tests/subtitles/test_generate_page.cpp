#include "shell/home_state.h"
#include "subtitle_test_util.h"
#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

namespace {
using namespace subtest;

QVariantMap rangeOf(const MyHomePageState& page, qint64 from, qint64 to)
{
    const QDateTime a = page.clock.toLocal(from), b = page.clock.toLocal(to);
    return {{"year1", a.date().year()}, {"month1", a.date().month()}, {"day1", a.date().day()},
            {"hour1", a.time().hour()}, {"minute1", a.time().minute()}, {"second1", a.time().second()},
            {"year2", b.date().year()}, {"month2", b.date().month()}, {"day2", b.date().day()},
            {"hour2", b.time().hour()}, {"minute2", b.time().minute()}, {"second2", b.time().second()}};
}

TEST(GenerateSub, RunsOffThePageAndListsTheNewFile)
{
    ensureApp();
    Documents docs;
    writeFile(docs.data(QStringLiteral("1111-7.txt")), record(kT0, "10 12 34 00 45 67 01 23 45 00"));
    MyHomePageState page(pinnedClock());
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
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::any_of(page.files.begin(), page.files.end(),
                           [](const MyFileInfo& f) { return f.fileName == QLatin1String(kPinnedFileName); });
    }, 10000));
}

TEST(GenerateSub, NoFileClosesTheDialogWithAReason)
{
    ensureApp();
    Documents docs(false);  // no data folder
    MyHomePageState page(pinnedClock());
    std::optional<bool> written;
    page.generateSub(rangeOf(page, kT0, kT0 + 3000), [&](bool w) { written = w; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 10000));
    EXPECT_FALSE(*written);
    EXPECT_FALSE(page.generating);
    EXPECT_FALSE(page.generateNotice.isEmpty());
    EXPECT_TRUE(page.files.isEmpty());
}

TEST(GenerateSub, DisposeDuringARunWaitsForIt)
{
    ensureApp();
    Documents docs;
    writeFile(docs.data(QStringLiteral("1111-7.txt")), record(kT0, "10 12 34 00 45 67 01 23 45 00"));
    auto page = std::make_unique<MyHomePageState>(pinnedClock());
    page->generateSub(rangeOf(*page, kT0, kT0 + 86400000), {});
    page.reset();  // must neither crash nor leave the thread running
    QCoreApplication::processEvents();
}
} // namespace
