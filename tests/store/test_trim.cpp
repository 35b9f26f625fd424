// The trim: its results, its crash safety and its coordination with appends.
#include "store_test_util.h"

#include "store/file_work_queue.h"
#include "store/upkeep.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {
constexpr qint64 kNow = 1741618800000LL; // 2025-03-10 15:00:00 UTC
constexpr qint64 kThr = kNow - 864000000;

QByteArray rec(qint64 t) {
    return QByteArray::number(t) + ' ' + kTen;
}
QByteArray lines(const QList<QByteArray>& ls) {
    QByteArray out;
    for (const QByteArray& l : ls)
        out += l + '\n';
    return out;
}

const QByteArray t1 = rec(kThr - 3000), t2 = rec(kThr - 2000), t3 = rec(kThr + 1000), t4 = rec(kThr + 2000);

struct TrimCase {
    const char* label;
    QByteArray before, after;
    int messages; // lines dropped because their first word does not parse
};
void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.label;
}

class Trim : public StoreDir, public testing::WithParamInterface<TrimCase> {};
TEST_P(Trim, KeepsRecordsWithinAndTheOneBefore) {
    const TrimCase& c = GetParam();
    write(QStringLiteral("1-7.txt"), c.before);
    ConsoleCapture console;
    EXPECT_EQ(trimFile(path(QStringLiteral("1-7.txt")), kNow).status, TrimResult::Trimmed);
    EXPECT_EQ(read(QStringLiteral("1-7.txt")), c.after);
    EXPECT_EQ(console.lines().size(), c.messages) << console.lines().join('|').toStdString();
    EXPECT_FALSE(exists(QStringLiteral("1-7.txt.bak")));
    // Trimming again with no record crossing the threshold changes nothing.
    EXPECT_EQ(trimFile(path(QStringLiteral("1-7.txt")), kNow).status, TrimResult::Trimmed);
    EXPECT_EQ(read(QStringLiteral("1-7.txt")), c.after);
}
INSTANTIATE_TEST_SUITE_P(
    Files, Trim,
    testing::Values(TrimCase{"t3_t4_within", lines({t1, t2, t3, t4}), lines({t2, t3, t4}), 0},
                    TrimCase{"all_within_gain_one_empty_line", lines({t3, t4}), lines({"", t3, t4}), 0},
                    TrimCase{"all_older_keep_last", lines({t1, t2}), lines({t2}), 0},
                    TrimCase{"exact_threshold_is_within", lines({rec(kThr - 1), rec(kThr)}),
                             lines({rec(kThr - 1), rec(kThr)}), 0},
                    TrimCase{"one_before_threshold_is_not", lines({rec(kThr - 2), rec(kThr - 1)}),
                             lines({rec(kThr - 1)}), 0},
                    TrimCase{"empty_file", "", "", 0},
                    // The empty first line left by an earlier trim: carried along while the next record is
                    // within, gone once it is not.
                    TrimCase{"carried_empty_line", lines({"", t3, t4}), lines({"", t3, t4}), 1},
                    TrimCase{"carried_empty_line_dropped", lines({"", t2, t3}), lines({t2, t3}), 1},
                    TrimCase{"no_payload_record", lines({t1, QByteArray::number(kThr + 5)}),
                             lines({t1, QByteArray::number(kThr + 5)}), 0},
                    // A line that does not parse is dropped and leaves the held-back record in place.
                    TrimCase{"blank_line_between_within", lines({t3, "", t4}), lines({"", t3, t4}), 1},
                    TrimCase{"blank_line_after_older", lines({t1, "", t3}), lines({t1, t3}), 1},
                    TrimCase{"damaged_last_line", lines({t3, "garbage\xef\xbf\xbd"}), lines({"", t3}), 1},
                    TrimCase{"damaged_last_line_older", lines({t1, "#### AAAA"}), lines({t1}), 1},
                    TrimCase{"spaces_and_bad_times",
                             lines({t2, "   ", "12x AAAA", "99999999999999999999 AAAA", t4}), lines({t2, t4}),
                             3},
                    // A last line without a line feed is a torn append (this program ends every line): it is
                    // dropped, and the next download fetches its record again.
                    TrimCase{"no_final_line_feed", lines({t2, t3}) + t4, lines({t2, t3}), 1}),
    [](const testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.label); });

TEST_F(StoreDir, TrimLineEndsAndFailuresLeaveTheFileAsItWas) {
    // CR LF in, LF out (the fixture's records are all older: only the last is kept).
    write(QStringLiteral("1-7.txt"), fixture(QStringLiteral("crlf-7.txt")));
    EXPECT_EQ(trimFile(path(QStringLiteral("1-7.txt")), kNow).status, TrimResult::Trimmed);
    EXPECT_EQ(read(QStringLiteral("1-7.txt")), QByteArray("1000000002000 AAAAAAAAAAAAAA==\n"));

    const QByteArray latin1 = fixture(QStringLiteral("latin1-7.txt"));
    write(QStringLiteral("2-7.txt"), latin1);
    TrimResult r = trimFile(path(QStringLiteral("2-7.txt")), kNow);
    EXPECT_EQ(r.status, TrimResult::Failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(read(QStringLiteral("2-7.txt")), latin1);
    EXPECT_FALSE(exists(QStringLiteral("2-7.txt.bak")));

    EXPECT_EQ(trimFile(path(QStringLiteral("gone-7.txt")), kNow).status, TrimResult::Missing);
    EXPECT_FALSE(exists(QStringLiteral("gone-7.txt.bak")));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("dir-7.txt"))));
    EXPECT_EQ(trimFile(path(QStringLiteral("dir-7.txt")), kNow).status, TrimResult::Missing);

    // A folder in the backup's place: the trim cannot write and the data file stays.
    write(QStringLiteral("3-7.txt"), lines({t1, t3}));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("3-7.txt.bak"))));
    EXPECT_EQ(trimFile(path(QStringLiteral("3-7.txt")), kNow).status, TrimResult::Failed);
    EXPECT_EQ(read(QStringLiteral("3-7.txt")), lines({t1, t3}));

    // A stale backup from an interrupted trim is simply overwritten.
    write(QStringLiteral("4-7.txt"), lines({t1, t2, t3}));
    write(QStringLiteral("4-7.txt.bak"), "stale partial content");
    EXPECT_EQ(trimFile(path(QStringLiteral("4-7.txt")), kNow).status, TrimResult::Trimmed);
    EXPECT_EQ(read(QStringLiteral("4-7.txt")), lines({t2, t3}));
    EXPECT_FALSE(exists(QStringLiteral("4-7.txt.bak")));
}

// Stops the trim at every step in turn, as a crash there would: the data file is always
// either the old or the new content, never missing or partial.
TEST_F(StoreDir, TrimStoppedAtAnyStepLeavesOldOrNewContent) {
    QByteArray old;
    for (int i = 0; i < 400; ++i)
        old += rec(kThr - 200000 + i * 1000) + '\n';
    const QString name = QStringLiteral("5-7.txt");
    write(name, old);
    ASSERT_EQ(trimFile(path(name), kNow).status, TrimResult::Trimmed);
    const QByteArray fresh = read(name);
    ASSERT_NE(fresh, old);

    int steps = 0;
    bool sawOld = false, sawNew = false;
    for (int stopAt = 0;; ++stopAt) {
        write(name, old);
        int call = 0;
        TrimHooks hooks;
        hooks.chunkBytes = 512; // many chunk writes, each a place to stop
        hooks.at = [&](TrimStep) { return call++ != stopAt; };
        const TrimResult r = trimFile(path(name), kNow, hooks);
        const QByteArray now = read(name);
        ASSERT_TRUE(now == old || now == fresh)
            << "stopped at call " << stopAt << ": " << now.size() << " bytes";
        (now == old ? sawOld : sawNew) = true;
        if (r.status == TrimResult::Trimmed) {
            steps = stopAt;
            break;
        }
        ASSERT_EQ(r.status, TrimResult::Stopped);
    }
    EXPECT_GT(steps, 10);
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew); // stopped after the rename
}

// Records appended through the file's queue while a trim of that file runs are all kept.
TEST_F(StoreDir, AppendsDuringATrimAreNotLost) {
    const QString name = QStringLiteral("7-7.txt");
    QByteArray old;
    for (qint64 i = 0; i < 200000; ++i)
        old += rec(kThr - 300000000 + i * 1000) + '\n'; // all older
    write(name, old);

    // The trim as the files tab's clear button runs it.
    QObject context;
    bool done = false;
    ConsoleCapture console;
    services().files.trim(name, kNow, &context, [&](const TrimResult& r) {
        EXPECT_EQ(r.status, TrimResult::Trimmed);
        done = true;
    });
    // A marker job queued behind the trim tells when the trim has finished; it shares the flag
    // by value.
    const auto trimDone = std::make_shared<std::atomic<bool>>(false);
    services().queue.post(
        path(name),
        [trimDone] {
            *trimDone = true;
            return 0;
        },
        &context, [](int) {}, [](const QString&) {});

    const int kAppends = 300;
    std::atomic<int> duringTrim{0};
    std::thread appender([&] {
        std::vector<std::future<AppendResult>> results;
        for (int i = 0; i < kAppends; ++i) {
            if (!*trimDone)
                ++duringTrim;
            const QByteArray line = rec(kNow + i) + '\n';
            const QString p = path(name);
            results.push_back(services().queue.run(p, [p, line] { return appendBytesToDataFile(p, line); }));
        }
        for (auto& r : results)
            EXPECT_TRUE(r.get().ok);
    });
    ASSERT_TRUE(waitUntil(done));
    appender.join();
    services().queue.waitForIdle();
    ASSERT_GT(duringTrim.load(), 0) << "no append was submitted while the trim ran";

    const QList<QByteArray> result = read(name).split('\n');
    // The trim keeps the last old record; then come all appended records, in order.
    ASSERT_EQ(result.size(), 1 + kAppends + 1);
    EXPECT_EQ(result[0], rec(kThr - 300000000 + 199999 * 1000));
    for (int i = 0; i < kAppends; ++i)
        ASSERT_EQ(result[1 + i], rec(kNow + i)) << i;
    EXPECT_EQ(result.last(), QByteArray());
    std::printf("%d of %d appends were submitted while the trim ran\n", duringTrim.load(), kAppends);
}

} // namespace
