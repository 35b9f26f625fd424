// The data file readers on blocks small enough to put every awkward byte across a block edge,
// against plain references: the first and last non-blank lines of the file list, the download's
// look-up of the newest record, the summary and the subtitles' reading.
#include "shell/models.h"
#include "shell/numbers.h"
#include "shell/utf8.h"
#include "store/file_store.h"
#include "store/summary.h"
#include "store_test_util.h"
#include "subtitles/payload.h"

#include <random>

namespace {
// The lines of a text as the contract states them, one byte at a time, up to the first line
// that is not UTF-8.
struct PlainLine {
    std::string text;
    bool terminated;
};
std::vector<PlainLine> plainLines(const std::string& bytes) {
    std::vector<PlainLine> out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t end = i;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const std::string line = bytes.substr(i, end - i);
        if (!isValidUtf8(line))
            break;
        out.push_back({line, end < bytes.size()});
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
            ++end;
        i = end + 1;
    }
    return out;
}
bool plainBlank(const std::string& line) {
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed().isEmpty();
}

// Record-like lines, blanks, damaged lines and terminators of every kind, now and then a
// malformed byte or a torn end.
std::string randomDataFile(std::mt19937& rng) {
    const std::vector<std::string> kinds{"T AAAAAAAAAAAAAA==",
                                         "T AAAAAAAAAAAAAA==",
                                         "T AAAAAAAAAAAAAA==",
                                         "T AAAA",
                                         "",
                                         "  ",
                                         "\t",
                                         "\xe3\x80\x80",
                                         "x1 AAAA",
                                         "T A*==",
                                         "9999999999999 AAAA",
                                         "T",
                                         "T AAAA extra",
                                         "T  AAAA",
                                         "T AAAA\xe6\xb7\xb1"};
    const std::vector<std::string> ends{"\n", "\n", "\n", "\r\n", "\r"};
    std::string out;
    qint64 t = 1757000000000 + static_cast<qint64>(rng() % 1000);
    const int lines = static_cast<int>(rng() % 30);
    for (int i = 0; i < lines; ++i) {
        std::string line = kinds[rng() % kinds.size()];
        if (const auto p = line.find('T'); p == 0) {
            t += 500 + static_cast<qint64>(rng() % 5000);
            line.replace(0, 1, std::to_string(t));
        }
        if (rng() % 60 == 0)
            line.insert(rng() % (line.size() + 1), rng() % 2 ? "\xff" : "\xc3");
        out += line;
        if (i + 1 < lines || rng() % 4 != 0)
            out += ends[rng() % ends.size()];
    }
    return out;
}

class FastPaths : public StoreDir {
  protected:
    void writeBytes(const QString& name, const std::string& bytes) {
        write(name, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    static constexpr std::size_t kTinyBlocks[] = {1, 2, 3, 5, 16};
};

TEST_F(FastPaths, FileListTakesTheFirstAndLastWholeNonBlankLinesBeforeAnInvalidByte) {
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = randomDataFile(rng);
        writeBytes(QStringLiteral("12-7.txt"), bytes);
        // The reference file: only the two lines the plain reading keeps. An unterminated last
        // line is still being written: the list ends at the last whole line, and a file with no
        // whole line has no record.
        std::string first, last;
        for (const PlainLine& line : plainLines(bytes)) {
            if (plainBlank(line.text))
                continue;
            if (first.empty())
                first = line.text;
            if (line.terminated)
                last = line.text;
        }
        if (last.empty())
            first.clear();
        writeBytes(QStringLiteral("13-7.txt"), first.empty() ? std::string() : first + "\n" + last + "\n");
        MyFileInfo expected = getMyFileInfo(folder, 0, 0, QStringLiteral("13-7.txt"));
        expected.fileName = QStringLiteral("12-7.txt");
        expected.size = static_cast<qint64>(bytes.size());
        for (const std::size_t block : kTinyBlocks)
            ASSERT_EQ(getMyFileInfo(folder, 0, 0, QStringLiteral("12-7.txt"), block), expected)
                << "block " << block << " of \"" << escaped(bytes) << '"';
    }
}

TEST_F(FastPaths, NewestRecordIsTheLastTerminatedPlausibleLineBeforeAnInvalidByte) {
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = randomDataFile(rng);
        writeBytes(QStringLiteral("12-7.txt"), bytes);
        qint64 expected = 0;
        for (const PlainLine& line : plainLines(bytes)) {
            if (!line.terminated)
                break;
            if (plainBlank(line.text))
                continue;
            const auto t = parseDecimal(std::string_view(line.text).substr(0, line.text.find(' ')));
            if (t && *t < kLatestPlausibleTime)
                expected = *t;
        }
        for (const std::size_t block : kTinyBlocks) {
            const MyFileInfo info = newestStoredRecord(folder, 12, 7, block);
            ASSERT_EQ(info.lastRecordTime, expected)
                << "block " << block << " of \"" << escaped(bytes) << '"';
            ASSERT_EQ(info.size, static_cast<qint64>(bytes.size()));
        }
    }
}

TEST_F(FastPaths, SummaryAndSubtitleReadingAreTheSameInTinyBlocks) {
    // The summary splits at LF only and needs the whole file to be UTF-8; the subtitles' reading
    // fails on the first bad line. One block holding the whole file is the plain reading.
    std::mt19937 rng(7);
    const ModelLayout* layout = findModelLayout(7);
    ASSERT_NE(layout, nullptr);
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = randomDataFile(rng);
        writeBytes(QStringLiteral("12-7.txt"), bytes);
        const QString path = this->path(QStringLiteral("12-7.txt"));
        const SummaryResult whole = summarizeFile(path, 7, services().clock, bytes.size() + 1);
        ASSERT_EQ(whole.error.isEmpty(), isValidUtf8(bytes)) << escaped(bytes);
        const auto readSamples = [&](std::size_t block, QString* error) {
            std::vector<std::pair<qint64, SlotValues>> samples;
            DataFileHooks hooks;
            hooks.sample = [&](qint64 time, const SlotValues& values) { samples.emplace_back(time, values); };
            const ReadOutcome outcome =
                readDataFile(path, QStringLiteral("12-7.txt"), *layout, SampleWindow{0, kLatestPlausibleTime},
                             hooks, error, block);
            return std::make_pair(outcome, samples);
        };
        QString wholeError;
        const auto wholeRead = readSamples(bytes.size() + 1, &wholeError);
        for (const std::size_t block : kTinyBlocks) {
            const SummaryResult tiny = summarizeFile(path, 7, services().clock, block);
            ASSERT_EQ(tiny.lines, whole.lines) << "block " << block << " of \"" << escaped(bytes) << '"';
            ASSERT_EQ(tiny.durations, whole.durations);
            ASSERT_EQ(tiny.error, whole.error);
            QString error;
            ASSERT_EQ(readSamples(block, &error), wholeRead)
                << "block " << block << " of \"" << escaped(bytes) << '"';
            ASSERT_EQ(error, wholeError);
        }
    }
}

TEST_F(FastPaths, RefreshWithNothingChangedReadsNoFile) {
    write(QStringLiteral("1-7.txt"), QByteArray("1757000000000 ") + kTen + "\n");
    write(QStringLiteral("2-5.txt"), "1757000000000 AAAAAAAA\n");
    write(QStringLiteral("sub_1.ass"), "[Script Info]\n");
    FileStore& files = services().files;
    QObject context;
    const auto list = [&] {
        std::optional<FileListResult> result;
        files.list(&context, [&](FileListResult r) { result = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or(FileListResult{});
    };
    const FileListResult first = list();
    ASSERT_TRUE(first.ok);
    ASSERT_EQ(first.files.size(), 3);
    const qint64 readsAtFirst = files.listCache().reads();
    EXPECT_EQ(readsAtFirst, 3);

    const FileListResult second = list();
    EXPECT_EQ(second.files, first.files);
    EXPECT_EQ(files.listCache().reads(), readsAtFirst) << "a refresh with nothing changed read a file";

    // An append changes the size: only that file is read again, and its new end shows.
    QFile f(path(QStringLiteral("1-7.txt")));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray("1757000005000 ") + kTen + "\n");
    f.close();
    const FileListResult third = list();
    EXPECT_EQ(files.listCache().reads(), readsAtFirst + 1);
    ASSERT_EQ(third.files.size(), 3);
    EXPECT_EQ(third.files[0].lastRecordTime, 1757000005000);
    EXPECT_EQ(third.files[0], getMyFileInfo(folder, 0, 0, QStringLiteral("1-7.txt")));

    // A removed file leaves the list and the cache; one written anew is read.
    QFile::remove(path(QStringLiteral("2-5.txt")));
    EXPECT_EQ(list().files.size(), 2);
    write(QStringLiteral("2-5.txt"), "1757000000000 AAAAAAAA\n");
    EXPECT_EQ(list().files.size(), 3);
    EXPECT_EQ(files.listCache().reads(), readsAtFirst + 2);
}
} // namespace
