// The on-disk format: names, models, record durations, MyFileInfo and the file list.
#include "store_test_util.h"

#include "shell/models.h"
#include "shell/numbers.h"
#include "store/data_files.h"

namespace {

// The value field is compared when ok is true; refused words carry 0 there as a filler.
struct DecimalCase {
    const char* word;
    bool ok;
    qint64 value;
};
// The word is escaped before printing, so a case such as "12\r" shows its carriage return instead
// of breaking the output line.
void PrintTo(const DecimalCase& c, std::ostream* os) {
    *os << '"' << escaped(c.word) << '"';
}
class Decimal : public testing::TestWithParam<DecimalCase> {};
// A refused word must give both an empty optional and a non-empty error text. The error left
// behind by an accepted word is not checked.
TEST_P(Decimal, ParsesOnlyWholeDecimalIntegers) {
    const DecimalCase& c = GetParam();
    QString error;
    const auto v = parseDecimal(std::string_view(c.word), &error);
    // This has to be an ASSERT: it ends the test on a mismatch, so the dereference below never
    // touches an empty optional.
    ASSERT_EQ(v.has_value(), c.ok) << c.word;
    if (c.ok)
        EXPECT_EQ(*v, c.value);
    else
        EXPECT_FALSE(error.isEmpty());
}
// The two 64-bit limits are accepted and one past the maximum is refused, so overflow is an error
// and not a wrap or a clamp. A sign and leading zeros are fine ("007" is 7), but a space before, a
// carriage return after, and full-width digits are each refused. The minimum comes from
// numeric_limits because C++ has no negative literals: the digits after the minus would not fit in
// a qint64.
INSTANTIATE_TEST_SUITE_P(
    Words, Decimal,
    testing::Values(DecimalCase{"1735689600000", true, 1735689600000LL}, DecimalCase{"0", true, 0},
                    DecimalCase{"-12", true, -12}, DecimalCase{"+7", true, 7}, DecimalCase{"007", true, 7},
                    DecimalCase{"9223372036854775807", true, 9223372036854775807LL},
                    DecimalCase{"-9223372036854775808", true, std::numeric_limits<qint64>::min()},
                    DecimalCase{"9223372036854775808", false, 0},
                    DecimalCase{"99999999999999999999", false, 0}, DecimalCase{"", false, 0},
                    DecimalCase{"-", false, 0}, DecimalCase{"12a", false, 0}, DecimalCase{"0x1F", false, 0},
                    DecimalCase{"1.5", false, 0}, DecimalCase{"1e3", false, 0}, DecimalCase{" 12", false, 0},
                    DecimalCase{"12\r", false, 0}, DecimalCase{"１２", false, 0}),
    [](const testing::TestParamInfo<DecimalCase>& info) { return spelledName(info.param.word); });

TEST(DataFiles, FolderAndFileNames) {
    EXPECT_EQ(dataFolderPath(QStringLiteral("/home/u/Documents")),
              QStringLiteral("/home/u/Documents/.vesk.data"));
    // Serial number first, then model. The look-up by serial and the parsing of the model from a
    // name both depend on this order.
    EXPECT_EQ(dataFileName(1234, 7), QStringLiteral("1234-7.txt"));
    EXPECT_EQ(dataFileName(0, 0), QStringLiteral("0-0.txt"));
}

// Expected results of the two ways to read a model from a file name. The messages field is the sum
// of console lines from both calls: "1234-x.txt" costs one in each, so 2, while "ABC-7.txt" is
// refused by the strict parse alone, so 1.
struct ModelCase {
    const char* name;
    qint64 strict;
    qint64 second;
    int messages;
};
void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << c.name;
}
class ModelFromName : public testing::TestWithParam<ModelCase> {};
TEST_P(ModelFromName, StrictFallsBackSecondPieceGivesZero) {
    const ModelCase& c = GetParam();
    // The capture must exist before the two calls below, since the last check counts what both of
    // them print.
    ConsoleCapture console;
    EXPECT_EQ(modelFromNameStrict(QString::fromUtf8(c.name), -1), c.strict) << c.name;
    EXPECT_EQ(modelFromNameSecondPiece(QString::fromUtf8(c.name)), c.second) << c.name;
    EXPECT_EQ(console.lines().size(), c.messages)
        << c.name << ": " << console.lines().join('|').toStdString();
}
// strict falls back to the caller's -1 here so that the fallback is visible.
INSTANTIATE_TEST_SUITE_P(
    Names, ModelFromName,
    testing::Values(ModelCase{"1234-7.txt", 7, 7, 0}, ModelCase{"99-3.txt", 3, 3, 0},
                    ModelCase{"1-2-3.txt", 2, 2, 0}, ModelCase{"1234-7.txt.txt", 7, 7, 0},
                    ModelCase{"notes.txt", -1, 0, 0},             // no hyphen
                    ModelCase{"sub_250101_120000.ass", -1, 0, 0}, // subtitle file
                    ModelCase{"ABC-7.txt", -1, 7, 1},             // first piece only matters when strict
                    ModelCase{"1234-x.txt", -1, 0, 2},            // non-numeric model
                    ModelCase{"1234-.txt", -1, 0, 2}, ModelCase{"-7.txt", -1, 7, 1},
                    ModelCase{"1234-7.txt.bak", -1, 0, 2}), // ".bak" stays on the model piece
    [](const testing::TestParamInfo<ModelCase>& info) { return spelledName(info.param.name); });

struct DurationCase {
    qint64 model, bytes, ms;
};
// Models 7 and -7 both occur with 10 bytes. With the sign written as a word they stay apart even
// in a gtest name, which cannot hold a minus.
void PrintTo(const DurationCase& c, std::ostream* os) {
    *os << "model " << (c.model < 0 ? "minus " : "") << std::abs(c.model) << ", " << c.bytes << " bytes";
}
class Duration : public testing::TestWithParam<DurationCase> {};
// Model 7 gives 100 ms a byte, model 3 gives 50 ms, and model 5 gives 1000 ms per 6 bytes, cut
// down to whole milliseconds: 1 byte is 166 and 7 bytes are 7000 / 6 = 1166. Any other model tried
// here, 0 and negative included, counts 1 ms a byte, so 10 bytes last 10 ms.
TEST_P(Duration, TruncatingDivisionByModel) {
    EXPECT_EQ(recordDuration(GetParam().model, GetParam().bytes), GetParam().ms);
}
INSTANTIATE_TEST_SUITE_P(Models, Duration,
                         testing::Values(DurationCase{7, 10, 1000}, DurationCase{7, 1, 100},
                                         DurationCase{5, 1, 166}, DurationCase{5, 6, 1000},
                                         DurationCase{5, 7, 1166}, DurationCase{3, 1, 50},
                                         DurationCase{3, 3, 150}, DurationCase{0, 10, 10},
                                         DurationCase{9, 10, 10}, DurationCase{-7, 10, 10},
                                         DurationCase{7, 0, 0}),
                         PrintedName());

// One file and the summary expected from it. The last field is the time of the last record, and
// end is that time plus the duration of its payload. The label becomes the test's name, so it may
// hold just letters, digits and underscores.
struct InfoCase {
    const char* label;
    const char* name;
    QByteArray content;
    qint64 start, end, last;
    int messages;
};
void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << c.label;
}
// StoreDir is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second testing::Test base.
class FileInfo : public StoreDir, public testing::WithParamInterface<InfoCase> {};
TEST_P(FileInfo, FirstAndLastNonBlankLines) {
    const InfoCase& c = GetParam();
    write(QString::fromUtf8(c.name), c.content);
    ConsoleCapture console;
    // Serial and model are passed as 0 because the name decides: "1-7.txt" is measured as model 7
    // all the same. Names without a usable model end up at 1 ms a byte.
    const MyFileInfo info = getMyFileInfo(folder, 0, 0, QString::fromUtf8(c.name));
    EXPECT_EQ(info.fileName, QString::fromUtf8(c.name));
    EXPECT_EQ(info.startTime, c.start);
    EXPECT_EQ(info.endTime, c.end);
    EXPECT_EQ(info.lastRecordTime, c.last);
    // The size covers the whole file, including blank lines and a torn last line that the times
    // ignore.
    EXPECT_EQ(info.size, c.content.size());
    EXPECT_EQ(console.lines().size(), c.messages) << console.lines().join('|').toStdString();
}
// In "model7" the last payload decodes to 10 bytes, 1000 ms, so the end is 5000 + 1000 = 6000. A
// time or payload that cannot be read turns just the fields depending on it into 0, with a
// message: "first_time_not_number" loses its start but still ends at 2000 + 300. A leading space
// makes the first word empty, which spoils start and last alike, hence two messages. An end past
// the 64-bit range becomes 0 silently.
INSTANTIATE_TEST_SUITE_P(
    Contents, FileInfo,
    testing::Values(
        InfoCase{"empty", "1-7.txt", "", 0, 0, 0, 0},
        InfoCase{"blank_only", "1-7.txt", "\n  \n\t\n\r\n", 0, 0, 0, 0},
        InfoCase{"model7", "1-7.txt", "1000 AAAAAAAAAAAAAA==\n5000 AAAAAAAAAAAAAA==\n", 1000, 6000, 5000, 0},
        InfoCase{"no_payload", "1-7.txt", "1000 AAAA\n5000\n", 1000, 5000, 5000, 0},
        InfoCase{"empty_payload_word", "1-7.txt", "1000 AAAA\n5000 \n", 1000, 5000, 5000, 0},
        InfoCase{"model5_one_byte", "1-5.txt", "1000 AA==\n", 1000, 1166, 1000, 0},
        InfoCase{"model3", "1-3.txt", "1000 AAA=\n", 1000, 1100, 1000, 0},
        InfoCase{"no_hyphen_model0", "notes.txt", "1000 AAAAAAAAAAAAAA==\n", 1000, 1010, 1000, 0},
        InfoCase{"strict_fallback", "ABC-7.txt", "1000 AAAAAAAAAAAAAA==\n", 1000, 1010, 1000, 1},
        InfoCase{"blank_around", "1-7.txt", "\n   \n1000 AAAA\n \n2000 AAAAAAAAAAAAAA==\n\n\n", 1000, 3000,
                 2000, 0},
        InfoCase{"payload_not_base64", "1-7.txt", "1000 AAAA\n2000 !!!!\n", 1000, 0, 2000, 1},
        InfoCase{"last_time_not_number", "1-7.txt", "1000 AAAA\nabc AAAA\n", 1000, 0, 0, 1},
        InfoCase{"first_time_not_number", "1-7.txt", "abc AAAA\n2000 AAAA\n", 0, 2300, 2000, 1},
        InfoCase{"first_word_after_space", "1-7.txt", " 1000 AAAA\n", 0, 0, 0, 2},
        InfoCase{"end_overflows", "1-7.txt", "9223372036854775800 AAAAAAAAAAAAAA==\n", 9223372036854775800LL,
                 0, 9223372036854775800LL, 0},
        InfoCase{"subtitle_not_read", "sub_250101_120000.ass", "1000 AAAA\n", 0, 0, 0, 0},
        // A line still being appended (or torn by a crash) is no record yet: the list
        // ends at the last whole line, without a word on the console.
        InfoCase{"appending_payload", "1-7.txt", "1000 AAAA\n5000 AAAAAAAAAAAAAA==\n9000 AAAAA", 1000, 6000,
                 5000, 0},
        InfoCase{"appending_time", "1-7.txt", "1000 AAAA\n5000 AAAAAAAAAAAAAA==\n90", 1000, 6000, 5000, 0},
        InfoCase{"appending_first_line", "1-7.txt", "1000 AAAAAAAAA", 0, 0, 0, 0}),
    [](const testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.label); });

TEST_F(StoreDir, FileInfoLineEndsAndEncodingFromFixtures) {
    // CR LF and lone CR end lines like LF: the last payload decodes (1000 ms for model 7).
    for (const char* name : {"crlf-7.txt", "cr-7.txt"}) {
        write(QStringLiteral("1-7.txt"), fixture(QString::fromUtf8(name)));
        const MyFileInfo info = getMyFileInfo(folder, 0, 0, QStringLiteral("1-7.txt"));
        EXPECT_EQ(info.startTime, 1000000000000LL) << name;
        EXPECT_EQ(info.lastRecordTime, 1000000002000LL) << name;
        EXPECT_EQ(info.endTime, 1000000003000LL) << name;
    }
    // Reading stops at the malformed byte: the last line read before it counts.
    write(QStringLiteral("1-7.txt"), fixture(QStringLiteral("latin1-7.txt")));
    const MyFileInfo info = getMyFileInfo(folder, 0, 0, QStringLiteral("1-7.txt"));
    EXPECT_EQ(info.startTime, 1000000000000LL);
    EXPECT_EQ(info.lastRecordTime, 1000000001000LL);
    EXPECT_EQ(info.endTime, 1000000002000LL);
    // The size still counts the bytes after the malformed one, though no record there was read.
    EXPECT_EQ(info.size, fixture(QStringLiteral("latin1-7.txt")).size());
}

TEST_F(StoreDir, FileInfoMissingFolderNamedLikeAFileAndLookupBySerial) {
    // A size of -1 marks a file that is not there, which keeps it distinct from an empty file of
    // size 0. The aggregate's order is name, start, end, size, last record time.
    EXPECT_EQ(getMyFileInfo(folder, 0, 0, QStringLiteral("gone-7.txt")),
              (MyFileInfo{QStringLiteral("gone-7.txt"), 0, 0, -1, 0}));
    // A folder carrying a data file's name is reported like a missing file.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("x-7.txt"))));
    EXPECT_EQ(getMyFileInfo(folder, 0, 0, QStringLiteral("x-7.txt")).size, -1);

    // The download looks its instrument up by serial and model; the model given is used.
    EXPECT_EQ(getMyFileInfo(folder, 42, 7, QString()), (MyFileInfo{QString(), 0, 0, -1, 0}));
    write(QStringLiteral("42-7.txt"), "1000 AAAA\n2000 AAAAAAAAAAAAAA==\n");
    // The name in the result stays empty, as it was passed in. The end is 2000 plus 10 bytes at
    // 100 ms, and the size is 10 + 22 = 32 bytes.
    EXPECT_EQ(getMyFileInfo(folder, 42, 7, QString()), (MyFileInfo{QString(), 1000, 3000, 32, 2000}));
}

TEST_F(StoreDir, ListingKeepsTxtAndAssFilesInCodeUnitOrder) {
    // The suffix match is case-sensitive, so "1234-7.TXT" and "sub.ASS" drop out, while the hidden
    // file stays in.
    for (const char* name : {"99-3.txt", "1234-7.txt", "sub_250101_120000.ass", "notes.txt", "1234-7.TXT",
                             "1234-7.txt.bak", "other.dat", "sub.ASS", ".hidden-7.txt", "Zed-7.txt"})
        write(QString::fromUtf8(name), "1000 AAAA\n");
    // Folders are left out even when their names end in a listed suffix.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("x.txt"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("y.ass"))));

    ConsoleCapture console; // Zed-7.txt: the strict model parse complains
    const FileListResult list = listDataFolder(folder);
    ASSERT_TRUE(list.ok);
    QStringList names;
    for (const MyFileInfo& f : list.files)
        names.append(f.fileName);
    // Names compare as text by code unit: the dot comes before digits, digits before capitals,
    // capitals before small letters. "1234-7.txt" therefore precedes "99-3.txt", and "Zed-7.txt"
    // precedes "notes.txt".
    EXPECT_EQ(names, (QStringList{".hidden-7.txt", "1234-7.txt", "99-3.txt", "Zed-7.txt", "notes.txt",
                                  "sub_250101_120000.ass"}));
    EXPECT_EQ(list.files[1], (MyFileInfo{QStringLiteral("1234-7.txt"), 1000, 1300, 10, 1000}));
    // The subtitle file holds the same text as the others, yet its times stay 0: it is listed with
    // its size and never parsed for records.
    EXPECT_EQ(list.files[5], (MyFileInfo{QStringLiteral("sub_250101_120000.ass"), 0, 0, 10, 0}));
}

TEST_F(StoreDir, ListingCreatesTheFolderOrFails) {
    // The fixture's folder is removed first, so the listing has to create it; a fresh folder is a
    // success with no files.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    FileListResult list = listDataFolder(folder);
    EXPECT_TRUE(list.ok);
    EXPECT_TRUE(list.files.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A file where the folder should be: the folder cannot be created.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    list = listDataFolder(folder);
    // A failure is told apart from an empty folder by ok, so a caller must look at it before
    // trusting an empty list.
    EXPECT_FALSE(list.ok);
    EXPECT_TRUE(list.report);
}

} // namespace
