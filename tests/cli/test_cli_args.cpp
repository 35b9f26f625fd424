// The command line's conventions, as a table of argument forms: for each, the exit status and
// what goes to stdout and to stderr.
#include "cli_run.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// One line of a data file: the time in ms, a space, the payload and a newline. With a time of 13
// digits that is 13 + 1 + 16 + 1 = 31 bytes, the size the trim case counts in.
QByteArray rec(qint64 t) {
    return QByteArray::number(t) + " AAAAAAAAAAAAAA==\n";
}
// The table spells this time and the ones after it out as text, so a change here means changing
// those patterns and the --from and --to values as well.
constexpr qint64 T = 1000000000000LL; // 2001-09-09 01:46:40 UTC

// One command line and what it must produce. The strings are plain literals, so the static table
// can hold them without owning anything.
struct ArgCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    QStringList args; // "@DOCS" stands for the documents folder, "EMPTY" for an empty one, "FAR"
                      // for one whose data file has a record time beyond any calendar date
    int exit;
    // A regular expression, so dots and brackets meant literally are escaped. Text after the match
    // is ignored unless the pattern ends in "$": "Times in " accepts a whole listing, while the
    // trim case fixes its output to the end.
    const char* out; // a pattern stdout must match from its start; "" for nothing at all
    const char* err; // likewise for stderr, which then holds exactly one line
};
// GoogleTest finds this by argument lookup when it prints a parameter, and a failure then shows
// the case's name instead of the raw bytes of the struct.
void PrintTo(const ArgCase& c, std::ostream* os) {
    *os << c.name;
}

// Each row runs as a test with freshly written folders, so the rows that trim or delete a file do
// not disturb the others and their order does not matter. A row without a placeholder asks for
// help or version text, or expects exit 2. The times follow from the file's last record at T + 10
// s: 01:46:50 in UTC is 09:46:50 in Asia/Shanghai. Trimming goes from three records of 31 bytes,
// 93 in all, to the 31 bytes of one.
const ArgCase kCases[] = {
    // --documents before or after the command, with a space or "=".
    {"DocumentsBeforeCommand",
     {"--documents", "@DOCS", "files"},
     0,
     "Times in [^\n]+\nNAME +FIRST RECORD +END +SIZE\n1234-7\\.txt ",
     ""},
    {"DocumentsEqualsBeforeCommand", {"--documents=@DOCS", "files"}, 0, "Times in ", ""},
    {"DocumentsAfterCommand", {"files", "--documents", "@DOCS"}, 0, "Times in ", ""},
    {"DocumentsEqualsAfterCommand", {"files", "--documents=@DOCS"}, 0, "Times in ", ""},
    {"DocumentsAfterTheName",
     {"summary", "1234-7.txt", "--documents", "@DOCS"},
     0,
     "Times in [^\n]+\n2001-09-09 01:46:50 ",
     ""},
    // --tz is global like --documents: before or after the command, and it moves every time shown.
    {"TzBeforeCommand",
     {"--tz", "Asia/Shanghai", "summary", "1234-7.txt", "--documents=@DOCS"},
     0,
     "Times in Asia/Shanghai \\(UTC\\+08:00\\)\n2001-09-09 09:46:50 ",
     ""},
    {"TzEqualsAfterTheName",
     {"summary", "1234-7.txt", "--tz=UTC", "--documents=@DOCS"},
     0,
     "Times in UTC\n",
     ""},
    {"TzUnknown",
     {"files", "--tz", "Mars/Olympus", "--documents=@DOCS"},
     2,
     "",
     "vesk-cli: --tz: \"Mars/Olympus\" is not a time zone the system knows"},
    {"TzMissing", {"files", "--documents=@DOCS", "--tz"}, 2, "", "vesk-cli: --tz needs a time zone"},
    {"FlagBeforeTheName", {"--documents=@DOCS", "summary", "--json", "1234-7.txt"}, 0, "\\[\n", ""},
    {"FlagAfterTheName", {"--documents=@DOCS", "summary", "1234-7.txt", "--json"}, 0, "\\[\n", ""},
    {"FilesOfAnEmptyFolder", {"files", "--documents=@EMPTY"}, 0, "no files in .*/\\.vesk\\.data\n$", ""},
    // A record time beyond any calendar date shows as "-", as the files tab leaves it out.
    {"FilesWithATimeBeyondAnyDate",
     {"files", "--documents=@FAR"},
     0,
     "Times in [^\n]+\nNAME +FIRST RECORD +END +SIZE\n9-7\\.txt +- +- +34\\.00 B\n$",
     ""},
    {"JsonOfAnEmptyFolder", {"files", "--json", "--documents=@EMPTY"}, 0, "\\[\n\\]\n$", ""},
    {"EndOfOptions",
     {"--documents=@DOCS", "summary", "--", "--json"},
     1,
     "",
     "vesk-cli summary: --json: no such file in "},
    {"Version", {"--version"}, 0, "vesk-cli \\d.*\nbuild: ", ""},
    {"HelpAfterTheCommand",
     {"trim", "--help"},
     0,
     "Usage: vesk-cli \\[--documents=DIR\\] trim NAME \\[--dry-run\\]\n",
     ""},
    {"ShortHelp", {"-h"}, 0, "Usage: vesk-cli ", ""},
    // Results on stdout, the shared operation's announcements not repeated on stderr.
    {"TrimPrintsItsResultOnly",
     {"trim", "1234-7.txt", "--documents=@DOCS"},
     0,
     "trimmed 1234-7\\.txt: 93 -> 31 bytes\n$",
     ""},
    {"DeletePrintsItsResultOnly",
     {"delete", "--documents=@DOCS", "99-3.txt"},
     0,
     "deleted 99-3\\.txt: moved to the trash, .*/Trash/files/99-3\\.txt\n$",
     ""},
    {"SummaryOfASubtitleFileInEnglish",
     {"summary", "sub_250101_120000.ass", "--documents=@DOCS"},
     0,
     "\\(a subtitle file: its content is not shown\\)\n$",
     ""},
    {"SummaryOfAnEmptyDataFile",
     {"summary", "99-3.txt", "--documents=@DOCS"},
     0,
     "no recording segments\n$",
     ""},
    // Missing files are named as such, whatever the shared operation would check first.
    {"TrimMissingFile",
     {"trim", "nosuch.txt", "--documents=@DOCS"},
     1,
     "",
     "vesk-cli trim: nosuch\\.txt: no such file in "},
    {"SummaryMissingFile",
     {"summary", "nosuch-7.txt", "--documents=@DOCS"},
     1,
     "",
     "vesk-cli summary: nosuch-7\\.txt: no such file"},
    {"DeleteMissingFile",
     {"delete", "nosuch.txt", "--documents=@DOCS"},
     1,
     "",
     "vesk-cli delete: nosuch\\.txt: no such file"},
    {"TrimAFolder", {"trim", "x-7.txt", "--documents=@DOCS"}, 1, "", "vesk-cli trim: x-7\\.txt: not a file"},
    {"TrimASubtitleFile",
     {"trim", "sub_250101_120000.ass", "--documents=@DOCS"},
     1,
     "",
     "vesk-cli trim: .*unknown model"},
    // ISO 8601 times, with or without a zone, beside the space form.
    {"IsoTimesWithZone",
     {"subtitles", "--from=2001-09-09T01:46:40Z", "--to", "2001-09-09T09:46:50+08:00", "--documents=@DOCS"},
     0,
     ".*/\\.vesk\\.data/sub_\\d{6}_\\d{6}\\.ass\n$",
     ""},
    {"SpaceFormTimes",
     {"--documents=@DOCS", "subtitles", "--to", "2001-09-09 01:46:50", "--from", "2001-09-09 01:46:40"},
     0,
     ".*\\.ass\n$",
     ""},
    {"IsoTimesWithoutSeconds",
     {"--documents=@DOCS", "subtitles", "--from=2001-09-09T01:46", "--to=2001-09-09T01:47"},
     0,
     ".*\\.ass\n$",
     ""},
    // Usage errors: exit 2, one line on stderr, nothing on stdout.
    {"NoCommand", {}, 2, "", "vesk-cli: missing COMMAND: .*files"},
    {"UnknownCommand", {"frobnicate"}, 2, "", "vesk-cli: unknown command 'frobnicate'"},
    {"CommandOptionBeforeTheCommand",
     {"--json", "files"},
     2,
     "",
     "vesk-cli: unknown option --json before the command"},
    {"UnknownOption",
     {"files", "--yaml"},
     2,
     "",
     "vesk-cli files: unknown option --yaml \\(see vesk-cli files --help\\)$"},
    {"UnknownOptionWithValue", {"files", "--yaml=1"}, 2, "", "vesk-cli files: unknown option --yaml "},
    {"FlagGivenAValue", {"files", "--json=yes"}, 2, "", "vesk-cli files: --json takes no value"},
    {"OptionWithoutItsValue", {"download", "--port"}, 2, "", "vesk-cli download: --port needs a value"},
    {"OptionFollowedByAnOption",
     {"download", "--port", "--timeout", "5"},
     2,
     "",
     "vesk-cli download: --port needs a value"},
    {"EmptyValue", {"download", "--timeout="}, 2, "", "vesk-cli download: --timeout needs a value"},
    {"DocumentsWithoutFolder", {"files", "--documents"}, 2, "", "vesk-cli: --documents needs a folder"},
    {"PortOutOfRange", {"download", "--port=0"}, 2, "", "vesk-cli download: --port needs a port number"},
    {"TimeoutNotWhole",
     {"download", "--timeout", "1.5"},
     2,
     "",
     "vesk-cli download: --timeout needs whole seconds"},
    {"SurplusOperand", {"files", "extra"}, 2, "", "vesk-cli files: unexpected argument 'extra'"},
    {"MissingName", {"trim"}, 2, "", "vesk-cli trim: missing NAME"},
    {"PathForAName", {"delete", "../x-7.txt"}, 2, "", "vesk-cli delete: NAME must be a bare file name"},
    {"ReversedRange",
     {"subtitles", "--from", "2025-09-02 00:00:00", "--to", "2025-09-01T00:00:00", "--documents=@DOCS"},
     2,
     "",
     "vesk-cli subtitles: --to \\(2025-09-01T00:00:00\\) is before --from"},
    {"ZeroLengthRange",
     {"subtitles", "--from=2025-09-01 00:00", "--to=2025-09-01T00:00:00", "--documents=@DOCS"},
     2,
     "",
     "vesk-cli subtitles: zero length"},
    {"RangeTooLong",
     {"subtitles", "--from=2025-01-01 00:00", "--to=2025-03-01 00:00", "--documents=@DOCS"},
     2,
     "",
     "vesk-cli subtitles: the range is longer than 31 days"},
    {"NotATime",
     {"subtitles", "--from=yesterday", "--to=2025-03-01 00:00", "--documents=@DOCS"},
     2,
     "",
     "vesk-cli subtitles: --from: \"yesterday\" is not a time"},
    {"MissingTo",
     {"subtitles", "--from=2025-03-01 00:00", "--documents=@DOCS"},
     2,
     "",
     "vesk-cli subtitles: needs --from and --to"},
};

// CliFolder already is a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class CliArgForms : public CliFolder, public testing::WithParamInterface<ArgCase> {
  protected:
    void SetUp() override {
        // Must come first: it creates the data folder that the writes below need. A fatal failure
        // inside it or inside write() returns from that function only, but GoogleTest then leaves
        // out the test body.
        CliFolder::SetUp();
        // Three records at 0, 1 and 10 seconds after T. The summary cases expect 01:46:50, the
        // third one, as the first time shown.
        write(QStringLiteral("1234-7.txt"), rec(T) + rec(T + 1000) + rec(T + 10000));
        // A data file of no bytes: its summary must succeed and report no segments, and deleting
        // it must work as for a file with records.
        write(QStringLiteral("99-3.txt"), "");
        write(QStringLiteral("sub_250101_120000.ass"), "[Script Info]\n");
        // A folder that bears the name of a data file, for the case where trim must answer "not a
        // file" and not "no such file".
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("x-7.txt"))));
        ASSERT_TRUE(m_empty.isValid());
        ASSERT_TRUE(m_far.isValid());
        // Only the far folder gets a data folder. m_empty stays without one, so its cases also
        // cover a documents folder in which .vesk.data does not exist yet.
        ASSERT_TRUE(QDir().mkpath(m_far.path() + QStringLiteral("/.vesk.data")));
        QFile far(m_far.path() + QStringLiteral("/.vesk.data/9-7.txt"));
        ASSERT_TRUE(far.open(QIODevice::WriteOnly));
        // A time of 16 digits, some 285,000 years after 1970. The line is 16 + 1 + 16 + 1 = 34
        // bytes, the size its case expects. The file is flushed and closed when `far` goes out of
        // scope, before the program is run.
        far.write("9000000000000000 AAAAAAAAAAAAAA==\n");
    }
    QTemporaryDir m_empty, m_far;
};

// Checks one stream against its pattern; `stream` is only the label in the failure message.
void expectStream(const char* stream, const QString& text, const char* pattern) {
    // Handled apart because an empty regular expression matches any text, so unexpected output
    // would pass.
    if (*pattern == '\0') {
        EXPECT_EQ(text, QString()) << stream;
        return;
    }
    // The group keeps "^" in force for the whole pattern, even one with alternatives. The dot
    // matches newlines, so ".*" can run over several lines. "$" also matches just before a final
    // newline, which is why the UnknownOption pattern can end in "\\)$" although its line ends
    // with a newline.
    const QRegularExpression re(QStringLiteral("^(?:%1)").arg(QString::fromUtf8(pattern)),
                                QRegularExpression::DotMatchesEverythingOption);
    EXPECT_TRUE(re.match(text).hasMatch())
        << stream << " is: " << text.toStdString() << "\nexpected: " << pattern;
}

TEST_P(CliArgForms, ExitStatusAndStreams) {
    const ArgCase& c = GetParam();
    // A copy, since the table is constant and the temporary folders differ from test to test. The
    // placeholder is replaced inside an argument too, as in "--documents=@DOCS".
    QStringList args = c.args;
    for (QString& arg : args) {
        arg.replace(QStringLiteral("@DOCS"), docs());
        arg.replace(QStringLiteral("@EMPTY"), m_empty.path());
        arg.replace(QStringLiteral("@FAR"), m_far.path());
    }
    const CliRun r = runProgram(QStringLiteral(VESK_CLI_PATH), args);
    // These checks do not stop the test, so a wrong exit status is reported together with both
    // streams.
    EXPECT_EQ(r.exit, c.exit) << "stderr: " << r.err.toStdString();
    expectStream("stdout", r.out, c.out);
    expectStream("stderr", r.err, c.err);
    if (*c.err != '\0') {
        // Counting newlines covers both sides of the rule: a second line fails, and so does a
        // message without its final newline.
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    }
}

// With the empty prefix a test is called CliArgForms.ExitStatusAndStreams/NoCommand, so one row
// can be picked with a filter; without the function below, rows would be numbered.
INSTANTIATE_TEST_SUITE_P(, CliArgForms, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ArgCase>& info) {
                             return std::string(info.param.name);
                         });

// The man pages take their EXIT STATUS and EXAMPLES sections from these paragraphs of a help
// (packaging/cli-help-for-man.py): an "Exit status:" paragraph, and an "Examples:" paragraph
// of command lines of this very command.
void expectManPageParagraphs(const QString& name, const QString& help) {
    // A paragraph is whatever stands between blank lines. The trim takes off the help's last
    // newline, which would otherwise stay on the last paragraph and yield an empty example line.
    const QStringList paragraphs = help.trimmed().split(QStringLiteral("\n\n"));
    EXPECT_TRUE(std::any_of(paragraphs.begin(), paragraphs.end(),
                            [](const QString& p) { return p.startsWith(QLatin1String("Exit status: ")); }))
        << name.toStdString() << ": no paragraph starts with \"Exit status: \"";
    const auto examples = std::find_if(paragraphs.begin(), paragraphs.end(), [](const QString& p) {
        return p.startsWith(QLatin1String("Examples:\n"));
    });
    // Fatal, because the iterator is dereferenced next. It leaves only this function, so the
    // caller goes on with the next help text.
    ASSERT_NE(examples, paragraphs.end()) << name.toStdString() << ": no \"Examples:\" paragraph";
    // The first line is the "Examples:" heading itself; the rest must all be commands.
    const QStringList lines = examples->split(QLatin1Char('\n')).mid(1);
    ASSERT_FALSE(lines.isEmpty()) << name.toStdString();
    for (const QString& line : lines) {
        // One line each: help2man sets only lines that start with "$" as commands.
        EXPECT_TRUE(line.startsWith(QStringLiteral("  $ vesk-cli ")))
            << name.toStdString() << ": " << line.toStdString();
        // For "vesk-cli trim" the part after the first space is "trim". It is looked for with a
        // space on both sides, so a longer word that begins with it does not count, and the space
        // added to the line lets it match at the very end. The top-level help has no command in
        // its name and may show examples of any.
        if (name.contains(QLatin1Char(' '))) {
            EXPECT_TRUE(
                (line + QLatin1Char(' '))
                    .contains(QLatin1Char(' ') + name.section(QLatin1Char(' '), 1) + QLatin1Char(' ')))
                << name.toStdString() << ": an example of another command: " << line.toStdString();
        }
    }
}

// Every help text, also of commands added later: a usage line first (help2man makes the man
// page's SYNOPSIS of it) and no line wider than 80 columns.
TEST(CliHelp, UsageLineFirstAndAtMost80Columns) {
    ensureApp();
    const CliRun top = runProgram(QStringLiteral(VESK_CLI_PATH), {QStringLiteral("--help")});
    ASSERT_EQ(top.exit, 0);
    // The commands are read from the help itself, so a new one is checked as soon as it is listed.
    QStringList commands;
    bool inList = false;
    // The list runs from the "Commands:" line to the next empty one. Within it, a letter right
    // after two spaces starts an entry, whose first word is the command; a line indented further
    // continues the entry above and is passed over.
    for (const QString& line : top.out.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Commands:"))
            inList = true;
        else if (line.isEmpty())
            inList = false;
        else if (inList && line.startsWith(QLatin1String("  ")) && line.at(2).isLetter())
            commands.append(line.trimmed().section(QLatin1Char(' '), 0, 0));
    }
    // Guards the parsing above: if the layout changed and no command were found, the loop below
    // would pass with almost nothing checked. Six is the number of commands the argument table
    // uses.
    EXPECT_GE(commands.size(), 6) << top.out.toStdString();

    // Pairs of a full name and its run. The name does double duty below: its first word is the
    // program, and a second word, where there is one, is the command.
    QList<std::pair<QString, CliRun>> helps{{QStringLiteral("vesk-cli"), top}};
    for (const QString& command : commands)
        helps.append({QStringLiteral("vesk-cli ") + command,
                      runProgram(QStringLiteral(VESK_CLI_PATH), {command, QStringLiteral("--help")})});
    helps.append(
        {QStringLiteral("vesk-sim"), runProgram(QStringLiteral(VESK_SIM_PATH), {QStringLiteral("--help")})});
    for (const auto& [name, run] : helps) {
        EXPECT_EQ(run.exit, 0) << name.toStdString();
        EXPECT_EQ(run.err, QString()) << name.toStdString();
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: ") + name.section(QLatin1Char(' '), 0, 0)))
            << name.toStdString() << ": " << run.out.left(80).toStdString();
        // The command must stand in the first line, so that a command answering with the general
        // help is noticed.
        if (name.contains(QLatin1Char(' '))) {
            EXPECT_TRUE(run.out.section(QLatin1Char('\n'), 0, 0).contains(name.section(QLatin1Char(' '), 1)))
                << name.toStdString();
        }
        for (const QString& line : run.out.split(QLatin1Char('\n')))
            EXPECT_LE(line.size(), 80) << name.toStdString() << ": " << line.toStdString();
        // vesk-sim is held to the usage line and the width only, not to the man page paragraphs.
        if (name.startsWith(QLatin1String("vesk-cli")))
            expectManPageParagraphs(name, run.out);
    }
}

// The simulator follows the same convention as vesk-cli: a usage error gives exit 2, nothing on
// stdout and one line on stderr that begins with the program's name.
TEST(CliHelp, SimUsageErrorIsOneLine) {
    ensureApp();
    const CliRun r = runProgram(QStringLiteral(VESK_SIM_PATH), {QStringLiteral("--bogus")});
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("vesk-sim: "))) << r.err.toStdString();
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
}

} // namespace
