#include "link/line_splitter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SplitCase {
    const char* name;
    std::vector<QByteArray> reads; // each one feed, in order
    QStringList lines;             // everything delivered, the end of stream included
    bool broken = false;           // the stream is refused (at a read or at its end)
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class Splitting : public testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, DeliversLinesAsOneStream) {
    const SplitCase& c = GetParam();
    LineSplitter s;
    QStringList lines;
    bool ok = true;
    for (const QByteArray& r : c.reads)
        ok = s.feed(r, lines) && ok;
    ok = s.finish(lines) && ok;
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(!ok, c.broken) << s.errorString().toStdString();
    EXPECT_EQ(s.failed(), c.broken);
}

const QString kDeep = QString::fromUtf8("深度");

INSTANTIATE_TEST_SUITE_P(
    Streams, Splitting,
    testing::Values(
        SplitCase{"AllThreeTerminators", {"a\nb\r\nc\rd\n"}, {"a", "b", "c", "d"}},
        SplitCase{"EmptyLinesBetweenTerminators", {"a\n\nb\r\r\nc\r\rd\n"}, {"a", "", "b", "", "c", "", "d"}},
        // The CR ends one read and its LF starts the next: one terminator, no phantom line.
        SplitCase{"CrLfSplitAcrossReads", {"OK\r", "\nbody\r", "\n\r", "\n"}, {"OK", "body", ""}},
        SplitCase{"CrThenOtherByteAcrossReads", {"a\r", "b\n"}, {"a", "b"}},
        SplitCase{"LoneCrAtEndOfStream", {"a\r"}, {"a"}},
        SplitCase{"LineSplitAcrossManyReads", {"he", "l", "lo wor", "ld\n"}, {"hello world"}},
        SplitCase{"LastLineWithoutTerminatorAtEnd", {"a\nlast"}, {"a", "last"}},
        SplitCase{"NothingAfterLastTerminator", {"a\n"}, {"a"}},
        SplitCase{"MultiByteSplitAcrossReads", {"\xE6", "\xB7\xB1\xE5\xBA", "\xA6\n"}, {kDeep}},
        SplitCase{"FourByteCharacter", {"\xF0\x9F\x98\x80\n"}, {QString::fromUtf8("\xF0\x9F\x98\x80")}},
        SplitCase{"BomIsKept", {"\xEF\xBB\xBFx\n"}, {QString(QChar(0xFEFF)) + "x"}},
        // Malformed input: lines completed before the fault are still delivered.
        SplitCase{"InvalidByteAfterGoodLine", {"good\n\xC3\x28\n"}, {"good"}, true},
        SplitCase{"LoneContinuationByte", {"\x80\n"}, {}, true},
        SplitCase{"OverlongSlash", {"\xC0\xAF\n"}, {}, true},
        SplitCase{"OverlongThreeByte", {"\xE0\x80\xAF\n"}, {}, true},
        SplitCase{"Surrogate", {"\xED\xA0\x80\n"}, {}, true},
        SplitCase{"AboveUnicodeRange", {"\xF4\x90\x80\x80\n"}, {}, true},
        SplitCase{"ByteFF", {"ok\n", "\xFF"}, {"ok"}, true},
        SplitCase{"TerminatorInsideSequence", {"\xE6\xB7\n"}, {}, true},
        SplitCase{"StreamEndsInsideSequence", {"a\n\xE6\xB7"}, {"a"}, true}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(LineSplitter, RefusesInputAfterAFault) {
    LineSplitter s;
    QStringList lines;
    EXPECT_FALSE(s.feed("\xFF", lines));
    EXPECT_FALSE(s.feed("fine\n", lines));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(s.errorString().contains(QLatin1String("UTF-8")));
}

// A peer sending an endless line must not make the buffer grow without bound.
TEST(LineSplitter, CapsALineAtOneMebibyte) {
    const qsizetype cap = LineSplitter::kMaxLineBytes;
    ASSERT_EQ(cap, 1024 * 1024);
    {
        LineSplitter s;
        QStringList lines;
        // Exactly the cap, over several reads, is still a line.
        const QByteArray half(cap / 2, 'x');
        EXPECT_TRUE(s.feed(half, lines));
        EXPECT_TRUE(s.feed(half, lines));
        EXPECT_TRUE(s.feed("\n", lines));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].size(), cap);
    }
    {
        LineSplitter s;
        QStringList lines;
        EXPECT_TRUE(s.feed(QByteArray(cap, 'y'), lines));
        EXPECT_FALSE(s.feed("y", lines));
        EXPECT_TRUE(lines.isEmpty());
        EXPECT_TRUE(s.errorString().contains(QLatin1String("1048576")));
    }
    {
        // The count starts afresh with every line, and a line of multi-byte characters is
        // counted in bytes.
        LineSplitter s;
        QStringList lines;
        QByteArray many;
        for (int i = 0; i < 3; ++i)
            many += QByteArray(cap - 1, 'z') + "\r\n";
        EXPECT_TRUE(s.feed(many, lines));
        EXPECT_EQ(lines.size(), 3);
        const QByteArray wide = QByteArray("\xE6\xB7\xB1").repeated(cap / 3 + 1);
        ASSERT_GT(wide.size(), cap);
        EXPECT_FALSE(s.feed(wide + "\n", lines));
        EXPECT_EQ(lines.size(), 3);
    }
}

} // namespace
