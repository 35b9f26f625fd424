// The fast paths of the data file reader pinned against plain byte-by-byte references, with
// blocks small enough to put every awkward byte across a block edge.
#include "shell/base64.h"
#include "shell/define.h"
#include "shell/numbers.h"
#include "shell/utf8.h"
#include "store/record_line.h"
#include "subtitles/ass_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {
// Lines as the reader's contract states them, one byte at a time: each line checked as UTF-8
// on its own, the reading stopping at the first malformed one.
struct PlainLines {
    std::vector<std::string> lines;
    // Runs parallel to lines: false only for a last line that the text ends without a terminator.
    std::vector<bool> terminated;
    // Set when reading stopped at a malformed line. That line is not stored, but those before it
    // are kept.
    bool malformed = false;
    bool operator==(const PlainLines&) const = default;
};
// Cuts at LF, CR or CR LF and keeps blank lines. A text that ends in a terminator gives no extra
// empty line: "a\r" is one terminated line, and an empty text gives none.
PlainLines plainLines(const std::string& bytes) {
    PlainLines out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t end = i;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const std::string line = bytes.substr(i, end - i);
        // The line is checked without its neighbours, so a character cut by a terminator is
        // malformed even if its missing bytes were to follow.
        if (!isValidUtf8(line)) {
            out.malformed = true;
            return out;
        }
        out.lines.push_back(line);
        out.terminated.push_back(end < bytes.size());
        // Steps over the CR of a CR LF pair so that both count as one terminator. "a\r\r\nb" gives
        // "a", "" and "b": the first CR ends its line alone.
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
            ++end;
        i = end + 1;
    }
    return out;
}

// Collects the reader's lines in the same shape as plainLines, so the two can be compared whole.
// The options accept every line end and skip nothing, because the plain split also keeps blank
// lines.
PlainLines fastLines(const QString& path, qint64 block) {
    PlainLines out;
    RecordLineReader reader(path, {LineEnds::Any, TextCheck::Utf8, SkipLines::None},
                            static_cast<std::size_t>(block));
    EXPECT_TRUE(reader.open());
    RecordLine line;
    while (reader.next(line)) {
        out.lines.emplace_back(line.text);
        out.terminated.push_back(line.terminated);
    }
    // next() returns false at the end of the file and on a failure alike; failed() tells them
    // apart.
    out.malformed = reader.failed();
    if (reader.failed()) {
        EXPECT_EQ(reader.error(), QStringLiteral("invalid UTF-8 data"));
    }
    return out;
}

// Reuses one file name, so each call replaces the text before it. The file is closed when f goes
// out of scope, which puts the bytes on disk before a reader opens the path.
QString writeTemp(const QTemporaryDir& dir, const std::string& bytes) {
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

struct ReaderCase {
    const char* name;
    std::string bytes;
};
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}
class FastLineReader : public testing::TestWithParam<ReaderCase> {};
TEST_P(FastLineReader, SameLinesAsThePlainSplitAtEveryBlockSize) {
    QTemporaryDir dir;
    const std::string& bytes = GetParam().bytes;
    const QString path = writeTemp(dir, bytes);
    const PlainLines expected = plainLines(bytes);
    // A block of one byte splits every CR LF pair and every multi-byte character; the largest
    // block holds each of these texts whole.
    for (qint64 block : {1, 2, 3, 4, 5, 7, 16, 33, 1 << 20})
        EXPECT_EQ(fastLines(path, block), expected) << "block " << block << " of \"" << escaped(bytes) << '"';
}
// Puts n bytes of lines of 40 letters before the tail. These lines are longer than every tested
// block except the largest, so they must be joined from several. With n = 3000 the last 7 letters
// have no line end yet, and the tail continues their line.
std::string longAsciiThen(const std::string& tail, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += (i % 41 == 40) ? '\n' : static_cast<char>('a' + i % 26);
    return s + tail;
}
// The malformed cases differ in where the bad line lies and in why it is bad: a stray byte, a
// character cut by a terminator or by the end of the file, or an overlong form. In each, the lines
// before it must still come out.
INSTANTIATE_TEST_SUITE_P(
    Bytes, FastLineReader,
    testing::Values(ReaderCase{"LfOnly", "1 AA==\n2 AA==\n3 AA==\n"},
                    ReaderCase{"CrLfLfCrMixed", "a\r\nb\rc\nd\r\n\r\ne"}, ReaderCase{"CrAtTheEnd", "a\r"},
                    ReaderCase{"CrThenCrLf", "a\r\r\nb"}, ReaderCase{"LfThenCrLf", "a\n\r\nb\r\n"},
                    ReaderCase{"OnlyCrs", "\r\r\r"}, ReaderCase{"BlankLines", "\n\n \n\t\r\n"},
                    ReaderCase{"NoTerminator", "1 AA=="},
                    ReaderCase{"MultiByteEverywhere", "é深度\n俯仰\r\n😀x\r深\r\n横滚"},
                    ReaderCase{"InvalidInTheFirstBlock", "\xff\nabc\n"},
                    ReaderCase{"InvalidInTheMiddle", "abc\n12\xc3\ndef\n深\n"},
                    ReaderCase{"SequenceCutByCr", "abc\r\xe6\xb7\rdef\n"},
                    ReaderCase{"SequenceCutShortAtTheEnd", "abc\ndef\n\xe6\xb7"},
                    ReaderCase{"OverlongAndSurrogate", "ok\n\xc0\xaf\n\xed\xa0\x80\n"},
                    ReaderCase{"InvalidInTheLastBlock", longAsciiThen("\r\n深\xe6\n", 3000)},
                    ReaderCase{"LongLinesAcrossManyBlocks", longAsciiThen("深度\r\n", 5000)}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(FastLineReaderRandom, SameLinesAsThePlainSplitOnRandomMixes) {
    // Terminators, blanks, multi-byte characters and malformed bytes strewn at random: each
    // text is read with several tiny blocks and compared with the plain split.
    const std::vector<std::string> pieces{"a", "7",  " ", "\r",   "\n",      "\r\n",
                                          "é", "深", "😀", "\xff", "\xe6\xb7"};
    // A fixed seed makes a failing round come back on every run.
    std::mt19937 rng(11);
    QTemporaryDir dir;
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            // Malformed pieces (the last two) are rare, so most texts are read to their end.
            const bool malformed = rng() % 40 == 0;
            // Of the eleven pieces, the malformed branch picks index 10 or 9 and the other one 0
            // to 8. Pieces may also join: "\r" followed by "\n" becomes one CR LF.
            bytes += malformed ? pieces[pieces.size() - 1 - rng() % 2] : pieces[rng() % (pieces.size() - 2)];
        }
        const QString path = writeTemp(dir, bytes);
        const PlainLines expected = plainLines(bytes);
        for (qint64 block : {1, 2, 3, 5, 8})
            ASSERT_EQ(fastLines(path, block), expected)
                << "block " << block << " of \"" << escaped(bytes) << '"';
    }
}

// The table-driven decoder is the plain reference of the vectorised validity check.
std::optional<std::int64_t> plainDecodedSize(std::string_view in) {
    std::string out;
    if (!base64Decode(in, out))
        return std::nullopt;
    return static_cast<std::int64_t>(out.size());
}

TEST(FastBase64Check, EveryByteInEveryPositionOfShortAndLongPayloads) {
    // Lengths around the 64-byte stride of the vector check, every byte value at every position.
    for (const std::size_t length :
         {std::size_t{4}, std::size_t{8}, std::size_t{64}, std::size_t{68}, std::size_t{132}}) {
        // Every length is a multiple of four and the eight repeated characters are all in the
        // Base64 alphabet, so the base is valid and only the replaced byte can spoil it. 68 and
        // 132 leave four characters after one and two full strides.
        std::string base;
        for (std::size_t i = 0; i < length; ++i)
            base += "TWFu+/09"[i % 8];
        for (std::size_t pos = 0; pos < length; ++pos) {
            for (int b = 0; b < 256; ++b) {
                std::string s = base;
                s[pos] = static_cast<char>(b);
                ASSERT_EQ(base64DecodedSize(s), plainDecodedSize(s))
                    << "byte " << b << " at " << pos << " of " << length;
            }
        }
    }
}

TEST(FastBase64Check, PaddingInEveryPosition) {
    // Lengths that are no multiple of four are included, so the check must also agree on texts
    // that are too short or too long.
    for (std::size_t length = 0; length <= 76; ++length) {
        // 'Q' stands for 16, whose low four bits are zero, so endings such as "QQ==" and "QQQ="
        // leave no stray bits behind the last byte.
        const std::string base(length, 'Q');
        for (std::size_t first = 0; first < length; ++first) {
            for (const std::size_t run : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
                std::string s = base;
                // The run is clipped at the end of the text: three pads starting at the last
                // character write just one.
                for (std::size_t i = first; i < std::min(length, first + run); ++i)
                    s[i] = '=';
                ASSERT_EQ(base64DecodedSize(s), plainDecodedSize(s)) << s;
            }
        }
        ASSERT_EQ(base64DecodedSize(base), plainDecodedSize(base)) << base;
    }
}

TEST(FastBase64Check, FirstWordIsTheTextUpToTheFirstSpace) {
    for (const std::string_view rest : {"TWFu", "TWFu extra", "TWFu  x", " TWFu", "TW u", "TWE=", "TWE= more",
                                        "TWE=TWFu", "T*Fu x", "", " ", "TWFu "}) {
        std::string_view word;
        // Without a space find() gives npos, and substr then takes the whole text. A leading space
        // makes the first word empty.
        const std::string_view expected = rest.substr(0, rest.find(' '));
        EXPECT_EQ(base64FirstWordSize(rest, word), plainDecodedSize(expected)) << rest;
        // The word is compared for bad payloads too: "T*Fu x" must still hand back "T*Fu".
        EXPECT_EQ(word, expected) << rest;
    }
}

TEST(FastDecimalParse, SameAsThePlainDigitLoop) {
    // Eight digits at a time where they fit: every length up to the 64-bit limit and beyond,
    // with a sign, and a non-digit in any position.
    const auto plain = [](std::string_view t) -> std::optional<qint64> {
        std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
        // Catches the empty text and a lone sign, and makes reading t[0] below valid.
        if (i == t.size())
            return std::nullopt;
        std::uint64_t v = 0;
        bool over = false;
        for (std::size_t k = i; k < t.size(); ++k) {
            if (t[k] < '0' || t[k] > '9')
                return std::nullopt;
            // Overflow has to be remembered: v wraps around, and later digits may fit again. The
            // loop still runs on, because a non-digit further along rejects the text as well.
            over |= __builtin_mul_overflow(v, 10u, &v);
            over |= __builtin_add_overflow(v, static_cast<unsigned>(t[k] - '0'), &v);
        }
        // The negative side reaches one further than the positive: 2^63 is allowed with a minus
        // sign, and 2^63 - 1 without.
        constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
        if (over || v > (t[0] == '-' ? kMinMagnitude : kMinMagnitude - 1))
            return std::nullopt;
        if (t[0] != '-')
            return static_cast<qint64>(v);
        // The magnitude 2^63 doesn't fit in a qint64, so it can't be converted and negated like
        // the others.
        return v == kMinMagnitude ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(v);
    };
    std::mt19937 rng(13);
    // '/' and ':' are the ASCII neighbours of '0' and '9', which catches a range test that is off
    // by one. The last byte has its high bit set, and signs may land in the middle of the digits.
    const std::string others = "/:+- a\xff";
    for (int round = 0; round < 200000; ++round) {
        std::string t;
        const int sign = static_cast<int>(rng() % 4);
        if (sign == 1)
            t += '-';
        else if (sign == 2)
            t += '+';
        // Gives 0 to 21 digits. The signed limit has 19 and the unsigned one 20, so the longest
        // texts can overflow even the 64-bit accumulator.
        const int length = static_cast<int>(rng() % 22);
        for (int k = 0; k < length; ++k)
            t += static_cast<char>('0' + rng() % 10);
        if (length > 0 && rng() % 3 == 0)
            t[rng() % t.size()] = others[rng() % others.size()];
        ASSERT_EQ(parseDecimal(std::string_view(t)), plain(t)) << t;
    }
    // Both signed limits and the first value past each, the step from 18 to 19 digits, and groups
    // of exactly eight with a bad character at the last or first place.
    for (const char* edge :
         {"9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
          "999999999999999999", "1000000000000000000", "00000000", "12345678", "1234567/", "/2345678"})
        ASSERT_EQ(parseDecimal(std::string_view(edge)), plain(edge)) << edge;
}

// The integer formatter against appendFixed itself, on the divisors and decimals the subtitle
// writer uses and a few others: every value of a dense range, every tie of a wide one, random
// values of every magnitude, and the edges of the integer path.
struct FixedCase {
    qint64 divisor;
    int decimals;
};
void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << "divisor " << c.divisor << ", " << c.decimals << " decimals";
}
class RatioFixed : public testing::TestWithParam<FixedCase> {};
TEST_P(RatioFixed, SameTextAsAppendFixed) {
    const auto [divisor, decimals] = GetParam();
    std::string fast, plain;
    const auto check = [&](qint64 n) {
        // Both formatters append, so the texts of the previous call must go first. They live
        // outside the lambda so that a failing assertion can print them.
        fast.clear();
        plain.clear();
        appendRatioFixed(fast, n, divisor, decimals);
        appendFixed(plain, static_cast<double>(n) / static_cast<double>(divisor), decimals);
        return fast == plain;
    };
    for (qint64 n = -300000; n <= 300000; ++n)
        ASSERT_TRUE(check(n)) << n << ": " << fast << " vs " << plain;
    // How many steps of n make one step of the last decimal: 1000 with 1 decimal gives 100. 8 with
    // 1 decimal gives 0 in integer division, which is why the code below divides by at least 1.
    qint64 unit = divisor;
    for (int i = 0; i < decimals; ++i)
        unit /= 10;
    std::mt19937_64 rng(static_cast<std::uint64_t>(divisor * 10 + decimals));
    // Keeps n times 10^decimals within 2^52, where doubles still hold every integer exactly. For
    // one decimal that is 450359962737049.
    const qint64 limit = (qint64{1} << 52) / static_cast<qint64>(std::pow(10, decimals));
    for (int i = 0; i < 400000; ++i) {
        // Ties (where the unit is even) and their neighbours, anywhere in the integer path.
        const qint64 k =
            static_cast<qint64>(rng() % static_cast<std::uint64_t>(limit / std::max<qint64>(unit, 1)));
        // For 1000 with 1 decimal, k = 3 gives 350, or 0.35, halfway between 0.3 and 0.4. The
        // double nearest 0.35 lies just below it, so the fast text must follow the double and not
        // the ideal decimal.
        const qint64 tie = k * unit + unit / 2;
        for (const qint64 n : {tie, tie - 1, tie + 1, -tie, -tie + 1, -tie - 1})
            ASSERT_TRUE(check(n)) << n << ": " << fast << " vs " << plain;
    }
    for (int i = 0; i < 400000; ++i) {
        // Every magnitude up to the 64-bit limits, through the fallback too.
        const int bits = static_cast<int>(rng() % 64);
        // The shift runs from 1 to 63, since a shift by 64 would be undefined. At most 63 bits are
        // left, so the value fits in a qint64 and can be negated.
        const qint64 n = static_cast<qint64>(rng() >> (64 - std::max(bits, 1))) * ((rng() & 1) ? -1 : 1);
        ASSERT_TRUE(check(n)) << n << ": " << fast << " vs " << plain;
    }
    for (const qint64 edge :
         {limit - 2, limit - 1, limit, limit + 1, qint64{1} << 53, std::numeric_limits<qint64>::max(),
          std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min() + 1}) {
        ASSERT_TRUE(check(edge)) << edge << ": " << fast << " vs " << plain;
        // The smallest qint64 has no positive counterpart, and negating it would overflow.
        if (edge != std::numeric_limits<qint64>::min()) {
            ASSERT_TRUE(check(-edge)) << -edge << ": " << fast << " vs " << plain;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Divisors, RatioFixed,
                         testing::Values(FixedCase{1000, 1}, FixedCase{100, 2}, FixedCase{10, 1},
                                         FixedCase{1000, 3}, FixedCase{2000, 2}, FixedCase{8, 0},
                                         FixedCase{8, 1}),
                         [](const testing::TestParamInfo<FixedCase>& info) {
                             // Test names must be unique and made of letters and digits, so both
                             // numbers go in: {1000, 1} becomes "By1000To1Decimals". The divisor
                             // alone would repeat for 1000 and 8.
                             return "By" + std::to_string(info.param.divisor) + "To" +
                                    std::to_string(info.param.decimals) + "Decimals";
                         });
} // namespace
