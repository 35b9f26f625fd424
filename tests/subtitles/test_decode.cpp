/*
 * Tests the way from a data file to decoded slot values, together with the small parsers it
 * depends on. SampleLayout hands the bytes of a single sample to decodeSample, while RecordReading
 * writes whole files and collects what readDataFile passes to its sample hook. Both take their
 * layout from findModelLayout. The remaining tests cover the error texts, the time window, the
 * model number in a file name and decimal parsing. The tables share one theme: what must be
 * refused and what may be ignored.
 */
#include "shell/models.h"
#include "shell/numbers.h"
#include "store/data_files.h"
#include "subtitle_test_util.h"
#include "subtitles/payload.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

using namespace subtest;

namespace {
using SlotList = std::vector<std::pair<int, qint64>>;

// One sample as hex digits and the slots it must fill. With ok false, filled is not looked at.
struct SampleCase {
    int model;
    const char* hex;
    bool ok;
    SlotList filled; // every other slot must stay absent
};
void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << "model " << c.model << ": " << c.hex;
}
class SampleLayout : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleLayout, FillsOnlyTheModelsSlots) {
    const SampleCase& c = GetParam();
    const ModelLayout* layout = findModelLayout(c.model);
    ASSERT_NE(layout, nullptr);
    const QByteArray bytes = hexBytes(c.hex);
    // decodeSample gets a pointer without a length, so the buffer must hold the bytes the layout
    // reads before the call is made.
    ASSERT_GE(bytes.size(), layout->bytesRead);
    SlotValues values;
    // The decoder sets just the slots of its model. The others show as absent because they were
    // filled so beforehand, which is a duty of the caller.
    values.fill(kAbsentValue);
    QString error;
    ASSERT_EQ(
        decodeSample(*layout, reinterpret_cast<const unsigned char*>(bytes.constData()), values, &error),
        c.ok)
        << c.hex;
    // A refused sample must explain itself; what it left in values is not checked.
    if (!c.ok) {
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    SlotValues expected;
    expected.fill(kAbsentValue);
    for (auto [slot, value] : c.filled)
        expected[slot] = value;
    EXPECT_EQ(values, expected) << c.hex;
}

// The largest model 5 depth is 16777215 / 256 * 1000 = 65535996.09, cut to 65535996. In model 7,
// "10 12 34" reads as sign digit 1 and magnitude 01234, hence -1234. An F is accepted as a sign
// digit and gives a positive roll, but a hex letter among the five magnitude digits fails the
// sample. The tenth byte, EE in the first case, has no effect.
INSTANTIATE_TEST_SUITE_P(
    Payloads, SampleLayout,
    testing::Values(
        // model 3: unsigned 16-bit little-endian gamma
        SampleCase{3, "34 12", true, {{SlotGamma, 4660}}}, SampleCase{3, "10 00", true, {{SlotGamma, 16}}},
        SampleCase{3, "FF FF", true, {{SlotGamma, 65535}}},
        // model 5: raw depth / (scale + 1) * 1000 in double, truncated; speed big-endian
        SampleCase{5, "01 00 10 00 01 2C", true, {{SlotDepth, 2048000}, {SlotSpeed, 300}}},
        SampleCase{5, "FF FF FF FF 00 00", true, {{SlotDepth, 65535996}, {SlotSpeed, 0}}}, // never negative
        SampleCase{5, "02 00 00 01 FF FF", true, {{SlotDepth, 333}, {SlotSpeed, 65535}}},  // 333.33 truncated
        // model 7: pitch, roll, heading as sign digit + five decimal digits, in hundredths
        SampleCase{7,
                   "10 12 34 00 45 67 01 23 45 EE",
                   true,
                   {{SlotPitch, -1234}, {SlotRoll, 4567}, {SlotHeading, 12345}}},
        SampleCase{7,
                   "19 99 99 F9 99 99 20 00 00 00",
                   true,
                   {{SlotPitch, -99999}, {SlotRoll, 99999}, {SlotHeading, 0}}},
        SampleCase{7, "0A 00 00 00 00 00 00 00 00 00", false, {}}, // hex digit a in the pitch magnitude
        SampleCase{7, "00 00 00 00 00 0F 00 00 00 00", false, {}}, // in the last digit of roll
        SampleCase{7, "00 00 00 00 00 00 00 B0 00 00", false, {}}),
    SpelledName()); // in heading

// Records read through a data file, with the time and first slot of each decoded sample.
struct RecordCase {
    // content is the whole file, from is inclusive and until exclusive. Each expected pair is a
    // sample's time and its value in the layout's first slot: gamma for model 3, depth for model
    // 5, heading for model 7.
    const char* what;
    int model;
    QByteArray content;
    qint64 from, until; // the sample window
    bool ok;
    std::vector<std::pair<qint64, qint64>> samples;
};
constexpr qint64 T = 1740000000000LL;

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.what;
}
class RecordReading : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordReading, DecodesTheWindowOrFailsTheFile) {
    const RecordCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    writeFile(path, c.content);
    const ModelLayout* layout = findModelLayout(c.model);
    std::vector<std::pair<qint64, qint64>> got;
    // Just the sample hook is set. It compresses each delivered sample to one value, enough to
    // tell which samples arrived and in what order.
    DataFileHooks hooks;
    hooks.sample = [&](qint64 time, const SlotValues& v) {
        got.emplace_back(time, v[layout->valueSlots.front()]);
    };
    QString error;
    const ReadOutcome outcome =
        readDataFile(path, QStringLiteral("f.txt"), *layout, SampleWindow{c.from, c.until}, hooks, &error);
    EXPECT_EQ(outcome, c.ok ? ReadOutcome::Complete : ReadOutcome::Failed)
        << c.what << ": " << error.toStdString();
    // Error text and outcome must agree: a completed read leaves the text empty, a failed one
    // fills it.
    EXPECT_EQ(error.isEmpty(), c.ok) << c.what;
    // Samples can reach the hook before a later line fails the file, so they are compared for
    // complete reads alone.
    if (c.ok) {
        EXPECT_EQ(got, c.samples) << c.what;
    }
}

// Five samples one second apart, from T - 2000 to T + 2000. A window from T - 1000 to T + 1000
// keeps the second and third and drops the fourth, which falls exactly on its end.
const QByteArray fiveModel5 =
    record(T - 2000,
           "01 00 10 00 01 2C  01 00 10 00 01 2C  01 00 10 00 01 2C  01 00 10 00 01 2C  01 00 10 00 01 2C");

// The window limits decoding, not parsing. The stray fifth byte of model 3 would be a sample at T
// + 200: a window ending there ignores it, one ending at T + 201 includes it and the file fails.
// Bad Base64, a bad time or malformed UTF-8 fails the file wherever the window lies. In the last
// case the first sample is at the maximum minus 50, so adding 100 for the second would overflow;
// it must count as past the window, not wrap round to an early time.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordReading,
    testing::Values(
        RecordCase{"model 3 record gives a sample every 100 ms",
                   3,
                   record(T, "34 12 10 00"),
                   T - 1000,
                   T + 1000,
                   true,
                   {{T, 4660}, {T + 100, 16}}},
        RecordCase{"odd model 3 byte outside the window is ignored",
                   3,
                   record(T, "34 12 10 00 05"),
                   T - 1000,
                   T + 200,
                   true,
                   {{T, 4660}, {T + 100, 16}}},
        RecordCase{"odd model 3 byte inside the window fails",
                   3,
                   record(T, "34 12 10 00 05"),
                   T - 1000,
                   T + 201,
                   false,
                   {}},
        RecordCase{"window start inclusive, end exclusive",
                   5,
                   fiveModel5,
                   T - 1000,
                   T + 1000,
                   true,
                   {{T - 1000, 2048000}, {T, 2048000}}},
        RecordCase{"model 7 needs no tenth byte",
                   7,
                   record(T, "10 12 34 00 45 67 01 23 45"),
                   T - 1000,
                   T + 1000,
                   true,
                   {{T, 12345}}},
        RecordCase{"model 7 sample short of nine bytes fails",
                   7,
                   record(T, "10 12 34 00 45 67 01 23"),
                   T - 1000,
                   T + 1000,
                   false,
                   {}},
        RecordCase{"hex digit inside the window fails",
                   7,
                   record(T, "0A 00 00 00 00 00 00 00 00 00"),
                   T - 1000,
                   T + 1000,
                   false,
                   {}},
        RecordCase{"hex digit outside the window is not decoded",
                   7,
                   record(T, "0A 00 00 00 00 00 00 00 00 00"),
                   T + 1,
                   T + 2000,
                   true,
                   {}},
        RecordCase{
            "bad Base64 fails outside the window too", 3, QByteArray::number(T) + " QQ=\n", 0, 1, false, {}},
        RecordCase{"URL-safe Base64 fails", 3, QByteArray::number(T) + " -_-_\n", 0, 1, false, {}},
        RecordCase{"time that is not decimal fails", 3, "0x10 NBI=\n", 0, 1, false, {}},
        RecordCase{"a bad last line fails the file",
                   3,
                   record(T, "34 12") + "12a NBI=\n",
                   T - 1000,
                   T + 1000,
                   false,
                   {}},
        RecordCase{"malformed UTF-8 fails", 3, record(T, "34 12") + "\xff\n", T - 1000, T + 1000, false, {}},
        RecordCase{"lines of fewer than two fields are skipped",
                   3,
                   "\n12345\n" + record(T, "34 12"),
                   T - 1000,
                   T + 1000,
                   true,
                   {{T, 4660}}},
        RecordCase{"two spaces give an empty payload, the rest is ignored",
                   3,
                   QByteArray::number(T) + "  NBI=\n" + QByteArray::number(T) + " \n",
                   T - 1000,
                   T + 1000,
                   true,
                   {}},
        RecordCase{"fields after the payload are ignored; CR ends lines",
                   3,
                   QByteArray::number(T) + ' ' + b64("34 12") + " more words\r" +
                       QByteArray::number(T + 500) + ' ' + b64("10 00") + '\r',
                   T - 1000,
                   T + 1000,
                   true,
                   {{T, 4660}, {T + 500, 16}}},
        RecordCase{"times near the 64-bit limit do not overflow",
                   3,
                   QByteArray::number(std::numeric_limits<qint64>::max() - 50) + ' ' + b64("34 12 10 00 05") +
                       '\n',
                   T,
                   std::numeric_limits<qint64>::max(),
                   true,
                   {{std::numeric_limits<qint64>::max() - 50, 4660}}}),
    PrintedName());

// The name in the message is the separate second argument, not the path, and lines are counted
// from 1.
TEST(RecordReading, ErrorsNameTheFileAndLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1-3.txt"));
    writeFile(path, record(T, "34 12") + "12a NBI=\n");
    QString error;
    // The good first record lies far outside the window from 0 to 1, so no sample is due and the
    // hooks can be empty. The bad time on the second line still fails the file.
    EXPECT_EQ(
        readDataFile(path, QStringLiteral("1-3.txt"), *findModelLayout(3), SampleWindow{0, 1}, {}, &error),
        ReadOutcome::Failed);
    EXPECT_TRUE(error.startsWith(QLatin1String("1-3.txt: line 2: "))) << error.toStdString();

    // error still holds the earlier message here, so the check below also shows that a new failure
    // replaces it.
    EXPECT_EQ(readDataFile(dir.filePath(QStringLiteral("missing.txt")), QStringLiteral("missing.txt"),
                           *findModelLayout(3), SampleWindow{0, 1}, {}, &error),
              ReadOutcome::Failed);
    EXPECT_TRUE(error.startsWith(QLatin1String("missing.txt: cannot open"))) << error.toStdString();
}

TEST(SampleWindow, OneSecondEitherSideSaturating) {
    // The range of T to T + 5000 widens to T - 1000 inclusive and T + 6000 exclusive.
    const SampleWindow w = sampleWindowFor(T, T + 5000);
    EXPECT_TRUE(w.contains(T - 1000));
    EXPECT_FALSE(w.contains(T - 1001));
    EXPECT_TRUE(w.contains(T + 5999));
    EXPECT_FALSE(w.contains(T + 6000));
    // Both ends lie 10 ms from the limits of the type, so a plain step of 1000 would overflow; the
    // window must stop at the limits.
    const SampleWindow edge =
        sampleWindowFor(std::numeric_limits<qint64>::min() + 10, std::numeric_limits<qint64>::max() - 10);
    EXPECT_EQ(edge.from, std::numeric_limits<qint64>::min());
    EXPECT_EQ(edge.until, std::numeric_limits<qint64>::max());
}

// The name is cut at its hyphens and the second piece is read as the model, without its extension.
// An empty first piece still counts, so "-5.txt" gives 5, and further pieces are ignored, so
// "1-3-5.txt" gives 3.
TEST(ModelFromName, SecondPieceOfTheName) {
    struct Case {
        const char* name;
        bool named;
        qint64 model;
        bool error;
    };
    // No hyphen means no model is named, which is not an error. A hyphen followed by nothing or by
    // a letter does name one and is an error, with the model left at 0.
    for (const Case& c : {Case{"1234-7.txt", true, 7, false}, Case{"A1234.txt", false, 0, false},
                          Case{"A1234-9.txt", true, 9, false}, Case{"A1234-x.txt", true, 0, true},
                          Case{"1-3-5.txt", true, 3, false}, Case{"-5.txt", true, 5, false},
                          Case{"12.txt-3.txt", true, 3, false}, Case{"1234-.txt", true, 0, true}}) {
        const ModelFromName m = modelFromFileName(QString::fromUtf8(c.name));
        EXPECT_EQ(m.named, c.named) << c.name;
        EXPECT_EQ(m.model, c.model) << c.name;
        EXPECT_EQ(!m.error.isEmpty(), c.error) << c.name;
    }
}

TEST(ParseDecimal, SignAndDigitsOnly) {
    struct Case {
        const char* text;
        bool ok;
        qint64 value;
    };
    // Leading zeros do not switch to octal, and one sign is allowed if digits follow. The largest
    // 64-bit value is accepted, while one more is refused instead of wrapping. Spaces, exponents,
    // hex prefixes and bytes outside ASCII are refused as well, though some library parsers accept
    // several of these.
    for (const Case& c :
         {Case{"0", true, 0}, Case{"1740000000000", true, 1740000000000}, Case{"-5", true, -5},
          Case{"+5", true, 5}, Case{"007", true, 7},
          Case{"9223372036854775807", true, std::numeric_limits<qint64>::max()}, Case{"", false, 0},
          Case{"-", false, 0}, Case{"+", false, 0}, Case{"+-5", false, 0}, Case{"--5", false, 0},
          Case{" 1", false, 0}, Case{"1 ", false, 0}, Case{"1e3", false, 0}, Case{"0x10", false, 0},
          Case{"9223372036854775808", false, 0}, Case{"\xd9\xa1", false, 0}}) {
        const std::optional<qint64> v = parseDecimal(std::string_view(c.text));
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // A refused text has no value to compare.
        if (c.ok) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
}
} // namespace
