// vesk-cli files / summary / trim / delete on a folder of several files.
#include "store_test_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {
// Runs the commands that work on stored files, each as a process of its own, over a small folder
// that the fixture makes anew for every test. The tests compare the exit code and both output
// streams, then look at the folder to see what was changed or left alone. Expected times, sizes
// and segments all follow from three records built with rec(), counted from T. A separate
// parameterized suite holds the failing command lines and checks that none of them touches a file.
QByteArray rec(qint64 t) {
    return QByteArray::number(t) + ' ' + kTen + '\n';
}
constexpr qint64 T = 1000000000000LL; // 2001-09-09 01:46:40 UTC: never this year, so dates are full

// `exit` stays -1 unless the process ended normally, a value that no test expects.
struct CliRun {
    int exit = -1;
    QString out, err;
};

// The fixture's folder holds one file of each kind that the commands tell apart: data, an empty
// data file, a subtitle file, and a directory with the name of a data file.
class Cli : public StoreDir {
  protected:
    CliRun cli(const QStringList& args) const {
        QProcess p;
        // --documents takes the folder that contains the data folder, hence the parent of
        // `folder`.
        p.start(QStringLiteral(VESK_CLI_PATH),
                QStringList{QStringLiteral("--documents"), QFileInfo(folder).path()} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        // exitCode() means something only after a normal exit, so a crash is turned into -1
        // instead of passing for a status.
        return CliRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                      QString::fromUtf8(p.readAllStandardOutput()),
                      QString::fromUtf8(p.readAllStandardError())};
    }
    void SetUp() override {
        // The base has to run first: write() and path() depend on the folder it sets.
        StoreDir::SetUp();
        // Each line is 31 bytes: 13 digits, a space, 16 characters of base64 and a line feed, so
        // the file has 93. Records last 1000 ms, so the first two join up, from T to T + 2000, and
        // the third, at T + 10000, begins a second segment.
        write(QStringLiteral("1234-7.txt"), rec(T) + rec(T + 1000) + rec(T + 10000));
        write(QStringLiteral("99-3.txt"), "");
        write(QStringLiteral("sub_250101_120000.ass"), "[Script Info]\n");
        // A directory, not a file: listings must leave it out, and commands that name it must
        // fail.
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("x.txt"))));
    }
};

// The end shown is that of the last record, not its start: T + 10000 plus its 1000 ms gives
// 01:46:51. The directory x.txt is missing from both forms of the list.
TEST_F(Cli, FilesMirrorsTheFilesTab) {
    const CliRun r = cli({QStringLiteral("files"), QStringLiteral("--tz=UTC")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    // A header, then one line per file as the files tab shows it ("-" where it shows no time).
    EXPECT_EQ(r.out,
              QStringLiteral("Times in UTC\n"
                             "NAME                   FIRST RECORD         END                  SIZE\n"
                             "1234-7.txt             2001-09-09 01:46:40  2001-09-09 01:46:51  93.00 B\n"
                             "99-3.txt               -                    -                    0 B\n"
                             "sub_250101_120000.ass  -                    -                    14.00 B\n"));

    const CliRun j = cli({QStringLiteral("files"), QStringLiteral("--json")});
    EXPECT_EQ(j.exit, 0);
    const QJsonArray array = QJsonDocument::fromJson(j.out.toUtf8()).array();
    ASSERT_EQ(array.size(), 3);
    const QJsonObject first = array[0].toObject();
    // QJsonObject returns its keys sorted, so this compares the exact set of fields whatever order
    // they were written in.
    EXPECT_EQ(first.keys(), (QStringList{"endTime", "fileName", "lastRecordTime", "size", "startTime",
                                         "utcOffsetSeconds", "zone"}));
    EXPECT_EQ(first[QStringLiteral("fileName")].toString(), QStringLiteral("1234-7.txt"));
    // Times are JSON numbers, not strings. They are read with toInteger() because milliseconds
    // since the epoch do not fit in an int.
    EXPECT_TRUE(first[QStringLiteral("startTime")].isDouble());
    EXPECT_EQ(first[QStringLiteral("startTime")].toInteger(), T);
    EXPECT_EQ(first[QStringLiteral("endTime")].toInteger(), T + 11000);
    EXPECT_EQ(first[QStringLiteral("lastRecordTime")].toInteger(), T + 10000);
    EXPECT_EQ(first[QStringLiteral("size")].toInteger(), 93);
    EXPECT_EQ(array[1].toObject()[QStringLiteral("size")].toInteger(), 0);
}

// Segments are numbered from the oldest but listed from the newest, so #2 comes first. Segment #1
// has two records of 10 bytes, 2 s and 20 bytes; #2 has one, 1 s and 10 bytes. No clock log exists
// in this folder, and the text form says so in its last line.
TEST_F(Cli, SummaryNewestFirst) {
    CliRun r = cli({QStringLiteral("summary"), QStringLiteral("1234-7.txt"), QStringLiteral("--tz=UTC")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out,
              QStringLiteral("Times in UTC\n"
                             "2001-09-09 01:46:50     2001-09-09 01:46:51     #2 1s 10\n"
                             "2001-09-09 01:46:40     2001-09-09 01:46:42     #1 2s 20\n"
                             "instrument clock: not measured (no 1234-7.clock beside the file; vesk-cli "
                             "download and the application keep one)\n"));
    r = cli({QStringLiteral("summary"), QStringLiteral("1234-7.txt"), QStringLiteral("--json")});
    const QJsonArray array = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(array.size(), 2);
    // The JSON form carries the same line as the text form, next to the fields for programs.
    EXPECT_EQ(array[0].toObject()[QStringLiteral("line")].toString(),
              QStringLiteral("2001-09-09 01:46:50     2001-09-09 01:46:51     #2 1s 10"));
    EXPECT_EQ(array[0].toObject()[QStringLiteral("duration")].toInteger(), 1000);
    EXPECT_EQ(array[1].toObject()[QStringLiteral("duration")].toInteger(), 2000);

    r = cli({QStringLiteral("summary"), QStringLiteral("sub_250101_120000.ass")});
    EXPECT_EQ(r.out, QStringLiteral("(a subtitle file: its content is not shown)\n"));
}

// Trimming never empties a file that has records: all three are old enough to go, yet the last one
// stays, which takes the file from 93 bytes to 31.
TEST_F(Cli, TrimAndDeleteChangeTheFolder) {
    CliRun r = cli({QStringLiteral("trim"), QStringLiteral("1234-7.txt")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(read(QStringLiteral("1234-7.txt")), rec(T + 10000)); // all older: the last record stays
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("trimmed 1234-7.txt: 93 -> 31 bytes")));

    r = cli({QStringLiteral("delete"), QStringLiteral("99-3.txt")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_FALSE(exists(QStringLiteral("99-3.txt")));
}

// The trash takes a deleted file, and the command says where; --dry-run changes nothing.
TEST_F(Cli, DeleteSaysWhereTheFileWentAndDryRunsChangeNothing) {
    // Kept to compare with the file after each dry run, and with the copy in the trash at the end.
    const QByteArray before = read(QStringLiteral("1234-7.txt"));
    CliRun r = cli({QStringLiteral("trim"), QStringLiteral("1234-7.txt"), QStringLiteral("--dry-run")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    // The counts are those a real trim of this file would give: three records, of which only the
    // last is kept.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("would trim 1234-7.txt: 2 of 3 records left out, 1 kept\n"
                                                "  keeps the records from ")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("  the newest record left out: 2001-09-09 ")));
    EXPECT_EQ(read(QStringLiteral("1234-7.txt")), before);

    r = cli({QStringLiteral("delete"), QStringLiteral("--dry-run"), QStringLiteral("1234-7.txt")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, QStringLiteral("would delete 1234-7.txt (93.00 B): it would go to the trash\n"));
    EXPECT_EQ(read(QStringLiteral("1234-7.txt")), before);

    r = cli({QStringLiteral("delete"), QStringLiteral("1234-7.txt")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_FALSE(exists(QStringLiteral("1234-7.txt")));
    // The expected trash lies under the test's own documents folder, so the deleted file stays
    // inside the temporary folder.
    const QString trashed = docs() + QStringLiteral("/data-home/Trash/files/1234-7.txt");
    EXPECT_EQ(r.out, QStringLiteral("deleted 1234-7.txt: moved to the trash, %1\n").arg(trashed));
    QFile f(trashed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The same bytes as before: the file was moved whole, so it can be brought back.
    EXPECT_EQ(f.readAll(), before);
}

// A name with a line feed or an escape sequence cannot forge a row or colour the terminal in the
// text output; --json keeps it exact.
TEST_F(Cli, ControlCharactersInNamesAreShownEscaped) {
    write(QStringLiteral("a\nb-7.txt"), rec(T));
    write(QStringLiteral("\x1b[31mred-7.txt"), rec(T));
    const CliRun r = cli({QStringLiteral("files")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    const QStringList rows = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A line feed printed as it is would split its row in two and make this count larger.
    EXPECT_EQ(rows.size(), 7) << r.out.toStdString(); // the zone line, the header and five files
    EXPECT_TRUE(r.out.contains(QStringLiteral("a\\nb-7.txt "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\\x1b[31mred-7.txt "))) << r.out.toStdString();
    // Looks for the raw escape character anywhere in the output, not only in the row of that file.
    EXPECT_FALSE(r.out.contains(QChar(0x1b)));
    // The reason the name gives no model, on stderr, quotes it escaped too.
    EXPECT_TRUE(r.err.contains(QStringLiteral("\"a\\nb\""))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("a\nb"))) << r.err.toStdString();

    const CliRun j = cli({QStringLiteral("files"), QStringLiteral("--json")});
    QStringList names;
    for (const QJsonValue& v : QJsonDocument::fromJson(j.out.toUtf8()).array())
        names.append(v.toObject()[QStringLiteral("fileName")].toString());
    // The parser undoes JSON's own escapes, so the names must come back exactly as they are on
    // disk.
    EXPECT_TRUE(names.contains(QStringLiteral("a\nb-7.txt")));
    EXPECT_TRUE(names.contains(QStringLiteral("\x1b[31mred-7.txt")));

    // The argument is the real name, with its line feed. Only the message escapes it, so a name
    // copied from the text output is not what the command expects.
    const CliRun t = cli({QStringLiteral("trim"), QStringLiteral("a\nb-7.txt")});
    EXPECT_EQ(t.exit, 0);
    EXPECT_TRUE(t.out.startsWith(QStringLiteral("trimmed a\\nb-7.txt: "))) << t.out.toStdString();
}

// One failing command line with the status it must give: 2 for a command line that is wrong in
// itself, 1 for a valid one that cannot be carried out.
struct FailCase {
    QStringList args;
    int exit;
};
// GoogleTest finds this overload by the type of the argument and uses it to print a case. Two dots
// are spelled out in letters, so `delete ..` reads as `delete dotdot`.
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.args.join(' ').replace(QLatin1String(".."), QLatin1String("dotdot")).toStdString();
}
// Takes its folder from Cli, so each case starts with the same untouched files.
class CliFails : public Cli, public testing::WithParamInterface<FailCase> {};
TEST_P(CliFails, ExitCodeAndOneLineOnStderr) {
    const CliRun r = cli(GetParam().args);
    EXPECT_EQ(r.exit, GetParam().exit) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_FALSE(r.err.isEmpty());
    // A failure with status 1 has to fit on one line. For status 2 it is enough that something was
    // written to stderr.
    if (GetParam().exit == 1) {
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    }
    // Nothing was changed.
    EXPECT_EQ(read(QStringLiteral("1234-7.txt")), rec(T) + rec(T + 1000) + rec(T + 10000));
    EXPECT_TRUE(exists(QStringLiteral("99-3.txt")));
    EXPECT_TRUE(exists(QStringLiteral("sub_250101_120000.ass")));
}
// Status 2 covers unknown commands, missing or extra arguments, options a command does not take,
// and names that contain a path or are `..`. Status 1 covers a file that does not exist, a
// directory in place of a file, and trimming a subtitle file. A new case also has to leave the
// three files unchanged, since the test checks them after every command.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliFails,
    testing::Values(FailCase{{"frobnicate"}, 2}, FailCase{{"summary"}, 2}, FailCase{{"trim"}, 2},
                    FailCase{{"delete"}, 2}, FailCase{{"files", "extra"}, 2},
                    FailCase{{"files", "--yaml"}, 2}, FailCase{{"trim", "1234-7.txt", "--json"}, 2},
                    FailCase{{"delete", "../.vesk.data/1234-7.txt"}, 2}, FailCase{{"delete", ".."}, 2},
                    FailCase{{"summary", "gone-7.txt"}, 1}, FailCase{{"summary", "x.txt"}, 1},
                    FailCase{{"trim", "gone-7.txt"}, 1}, FailCase{{"trim", "sub_250101_120000.ass"}, 1},
                    FailCase{{"delete", "gone-7.txt"}, 1}, FailCase{{"delete", "x.txt"}, 1}),
    PrintedName());

// --help has to work without the file name that summary, trim and delete otherwise require:
// `summary` alone gives 2, while `summary --help` gives 0 and prints its usage on stdout.
TEST_F(Cli, HelpForEachCommand) {
    for (const char* command : {"files", "summary", "trim", "delete"}) {
        const CliRun r = cli({QString::fromUtf8(command), QStringLiteral("--help")});
        EXPECT_EQ(r.exit, 0) << command;
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: vesk-cli [--documents=DIR] ") +
                                     QString::fromUtf8(command)))
            << r.out.toStdString();
    }
}

} // namespace
