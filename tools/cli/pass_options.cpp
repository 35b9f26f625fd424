/*
 * Turns the pass options of a command line into a time range of records. passCliOptions declares
 * the options for the argument parser and the help functions describe them. resolvePassRange does
 * the work: it checks the options through readPassOptions, settles which depth file counts, has
 * the passes of that file found, picks the one asked for and, for the computer's clock, maps its
 * ends. Option values are checked before the disk is read, so a typo is reported without waiting
 * for the file.
 */
#include "pass_options.h"

#include "cli.h"

#include "shell/numbers.h"
#include "store/services.h"
#include "subtitles/generate.h"
#include "subtitles/payload.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {
// A plain decimal number ("0.05", "20"), nothing else.
std::optional<double> parseFiniteDouble(const QString& text) {
    bool ok = false;
    const double v = text.trimmed() == text ? text.toDouble(&ok) : 0;
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}
} // namespace

QList<CliOption> passCliOptions() {
    return {{QStringLiteral("pass"), true},
            {QStringLiteral("depth-file"), true},
            {QStringLiteral("min-rate"), true},
            {QStringLiteral("min-duration"), true}};
}

namespace {
// "  --name=V   text" with the text's lines in a column `width` wide after two spaces; a name as
// wide as its column gets its text on the next line.
QString optionHelp(int width, const char* name, const char* text) {
    QString line = QStringLiteral("  ") + QLatin1String(name);
    // The text starts at character width + 2. With a width of 20, "--pass=N" makes a line of 10
    // characters that is padded to 22, while a name of 20 characters already fills the 22 and
    // moves its text to a new line.
    line = line.size() >= width + 2 ? line + QLatin1Char('\n') + QString(width + 2, QLatin1Char(' '))
                                    : line.leftJustified(width + 2);
    QString body = QLatin1String(text);
    // Later lines of the text are indented to the same column as the first, so a help text carries
    // plain line feeds and fits a column of another width.
    body.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(width + 2, QLatin1Char(' ')));
    return line + body + QLatin1Char('\n');
}
} // namespace

QString passNumberHelp(int width) {
    return optionHelp(width, "--pass=N",
                      "only pass N of the depth file (as `vesk-cli summary NAME\n--passes` numbers them)");
}

QString depthFileHelp(int width) {
    return optionHelp(width, "--depth-file=NAME",
                      "the model 5 file whose passes --pass counts (default:\nNAME when of model 5, else the "
                      "only one in the folder)");
}

QString passTuningHelp(int width) {
    return optionHelp(width, "--min-rate=R", "depth per second that counts as moving (default 0.04)") +
           optionHelp(width, "--min-duration=S", "seconds a pass lasts at least (default 20)");
}

// Writes only the options that were given, so the caller passes in a PassOptions that already
// holds the defaults. A refused --min-duration leaves a rate already stored, which does not matter
// to a caller that drops the options on refusal.
std::optional<QString> readPassOptions(const CliArgs& args, PassOptions& options) {
    if (args.isSet(QStringLiteral("min-rate"))) {
        const std::optional<double> rate = parseFiniteDouble(args.value(QStringLiteral("min-rate")));
        // Zero is refused here but allowed for the duration below: a rate must be above 0 and at
        // most 1000000.
        if (!rate || *rate <= 0 || *rate > 1e6)
            return QStringLiteral("--min-rate takes a positive number of depth units per second, not '%1'")
                .arg(args.value(QStringLiteral("min-rate")));
        options.minRate = *rate;
    }
    if (args.isSet(QStringLiteral("min-duration"))) {
        const std::optional<double> seconds = parseFiniteDouble(args.value(QStringLiteral("min-duration")));
        if (!seconds || *seconds < 0 || *seconds > 86400)
            return QStringLiteral("--min-duration takes seconds from 0 to 86400, not '%1'")
                .arg(args.value(QStringLiteral("min-duration")));
        // Seconds become whole milliseconds and the rest is cut off: 1.5 gives 1500, 0.0015 gives
        // 1. The limit of 86400 seconds gives 86400000, far inside a qint64.
        options.minDurationMs = static_cast<qint64>(*seconds * 1000);
    }
    return std::nullopt;
}

namespace {
// The model 5 data files of the folder, by name.
QStringList depthFiles(const Services& services) {
    QString error;
    QStringList names;
    if (const auto entries = listDataFiles(services.files.folder(), &error)) {
        for (const DataFileEntry& e : *entries) {
            const QString name = QFile::decodeName(QByteArray::fromStdString(e.name));
            // A name counts when it states a model, the model was read without an error and it is
            // 5. resolvePassRange puts the same test to the command's own file.
            const ModelFromName model = modelFromFileName(name);
            if (model.named && model.error.isEmpty() && model.model == 5)
                names << name;
        }
    }
    return names;
}
} // namespace

std::optional<PassRange> resolvePassRange(const QString& command, const Services& services,
                                          const CliArgs& args, const QString& name, RecordClock clock,
                                          int* exitCode) {
    // Both lambdas report, set the exit code and return std::nullopt, so a caller can leave the
    // function with one return statement. usage is for a wrong command line, fail for a folder or
    // file that cannot give the pass.
    const auto usage = [&](const QString& why) {
        *exitCode = cliUsageError(command, why);
        return std::nullopt;
    };
    const auto fail = [&](const QString& why) {
        cliErr(QStringLiteral("vesk-cli %1: %2").arg(command, why));
        *exitCode = CliFailed;
        return std::nullopt;
    };
    const auto number = cliInteger(args.value(QStringLiteral("pass")), 1, std::numeric_limits<qint64>::max());
    if (!number)
        return usage(QStringLiteral("--pass needs a pass number from 1, not '%1'")
                         .arg(args.value(QStringLiteral("pass"))));
    PassOptions options;
    if (const auto refused = readPassOptions(args, options))
        return usage(*refused);
    QString depthFile = args.value(QStringLiteral("depth-file"));
    // The name is joined to the data folder below, so a slash would lead to a file somewhere else.
    if (depthFile.contains(QLatin1Char('/')))
        return usage(QStringLiteral("--depth-file takes a bare file name in the data folder, not '%1'")
                         .arg(depthFile));
    // Without --depth-file, the command's own file is tried first and the folder second. The
    // folder decides only when it holds exactly one candidate; with two, a guess could cut the
    // wrong range, so the user is shown the names and asked to choose.
    if (depthFile.isEmpty()) {
        const ModelFromName model = modelFromFileName(name);
        if (!name.isEmpty() && model.named && model.error.isEmpty() && model.model == 5) {
            depthFile = name;
        } else {
            const QStringList candidates = depthFiles(services);
            if (candidates.isEmpty())
                return fail(QStringLiteral(
                    "--pass: the data folder has no model 5 file, whose depth gives the passes"));
            if (candidates.size() > 1)
                return usage(QStringLiteral("--pass: say which model 5 file with --depth-file (%1)")
                                 .arg(candidates.join(QStringLiteral(", "))));
            depthFile = candidates.front();
        }
    }
    const QString path = services.files.pathOf(depthFile);
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("%1: no such file in %2").arg(depthFile, services.files.folder()));
    const PassList list = filePasses(path, options);
    if (!list.ok)
        return fail(list.error);
    const std::optional<Pass> pass = findPass(list, *number);
    if (!pass) {
        // An empty list gets its own message, since no other pass number would help there.
        // Otherwise the count tells the user which numbers exist.
        return fail(list.passes.empty() ? QStringLiteral("%1 has no passes (no depth reading)").arg(depthFile)
                                        : QStringLiteral("%1 has no pass %2 (it has %3)")
                                              .arg(depthFile)
                                              .arg(*number)
                                              .arg(list.passes.size()));
    }
    PassRange range;
    range.depthFile = depthFile;
    range.pass = *pass;
    range.from = pass->start;
    range.to = pass->end;
    range.description = QStringLiteral("pass %1 of %2").arg(*number).arg(depthFile);
    // Only from and to are moved to the computer's clock; range.pass keeps the times as the depth
    // file has them. The mapping is looked up for the depth file, because the pass's times come
    // from that instrument.
    if (clock == RecordClock::Computer) {
        QString error;
        const std::optional<ClockMapping> mapping = clockMappingFor(path, &error);
        if (!mapping)
            return fail(error);
        range.from = mapping->toComputer(pass->start);
        range.to = mapping->toComputer(pass->end);
    }
    return range;
}
