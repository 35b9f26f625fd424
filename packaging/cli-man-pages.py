#!/usr/bin/env python3
"""Makes the man pages of vesk-cli, vesk-cli(1) and one vesk-cli-COMMAND(1) for each command
its --help lists, with help2man from the text the program itself prints, so that a page cannot
drift from the program and a new command gets its page.

usage: cli-man-pages.py make VESK_CLI HELP2MAN INCLUDE OUTDIR
       cli-man-pages.py help VESK_CLI [COMMAND] --help | --version

make writes OUTDIR/vesk-cli.1.gz and OUTDIR/vesk-cli-COMMAND.1.gz (gzip -n, so that the same
build makes the same bytes; help2man dates them by SOURCE_DATE_EPOCH), with INCLUDE (FILES,
ENVIRONMENT) in each. help is what help2man runs as the program:
--version prints "vesk-cli VERSION" (or "vesk-cli-COMMAND VERSION", the page's name).
--help prints the help with its paragraphs in man-page order and under the headings help2man
turns into sections: the usage, the description, "Options:", then the time grammar, the exit
status and "Examples:". A paragraph is an option list when its first line (or the line after a
heading that ends in a colon) is an indented option.
"""
import gzip
import os
import shlex
import subprocess
import sys


def run(args):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    if done.returncode != 0:
        sys.exit("%s: exit status %d: %s" % (" ".join(args), done.returncode, done.stderr.strip()))
    return done.stdout


def paragraphs(text):
    return [p for p in text.strip("\n").split("\n\n") if p.strip()]


def is_options(paragraph):
    lines = paragraph.split("\n")
    first = lines[0]
    if first.startswith("  -"):
        return True
    return first.endswith(":") and not first.startswith(" ") and len(lines) > 1 and lines[1].startswith("  -")


def commands(program):
    """(name, summary) of each command in the list of `vesk-cli --help`."""
    listed = []
    in_list = False
    for line in run([program, "--help"]).split("\n"):
        if line == "Commands:":
            in_list = True
        elif not line:
            in_list = False
        elif in_list and line.startswith("  ") and line[2].isalpha():
            parts = line.strip().split("  ", 1)
            listed.append([line.split()[0], parts[1].strip() if len(parts) > 1 else ""])
        elif in_list and listed and not listed[-1][1]:
            listed[-1][1] = line.strip()  # the summary of a long synopsis, on the next line
    if not listed:
        sys.exit("%s --help lists no command" % program)
    return listed


def make(program, help2man, include, outdir):
    pages = [("vesk-cli", "", "command-line tool for the data files of logging instruments")]
    pages += [("vesk-cli-" + name, name, summary) for name, summary in commands(program)]
    everyone = ["vesk(1)", "vesk-sim(1)", "vesk-cli(1)"] + ["%s(1)" % page for page, _, _ in pages[1:]]
    os.makedirs(outdir, exist_ok=True)
    feeder = " ".join(shlex.quote(a) for a in (sys.executable, os.path.abspath(__file__), "help", program))
    for page, command, summary in pages:
        extra = os.path.join(outdir, page + ".h2m")
        with open(extra, "w") as f:
            f.write("[SEE ALSO]\n%s\n" % ", ".join(p for p in everyone if p != page + "(1)"))
            if command:
                f.write("[>OPTIONS]\n.PP\nThe options of every command, \\fB\\-\\-documents\\fR=\\fIDIR\\fR and "
                        "\\fB\\-\\-tz\\fR=\\fIZONE\\fR, go before or after it: see \\fBvesk\\-cli\\fR(1).\n")
        roff = subprocess.run(
            [help2man, "--no-info", "--section=1", "--name=" + summary, "--include=" + include,
             "--include=" + extra, feeder + (" " + shlex.quote(command) if command else "")],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        os.remove(extra)
        if roff.returncode != 0:
            sys.exit("help2man for %s failed: %s" % (page, roff.stderr.decode(errors="replace").strip()))
        with open(os.path.join(outdir, page + ".1.gz"), "wb") as raw:
            with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as f:
                f.write(unfilled_examples(roff.stdout.decode()).encode())


def unfilled_examples(roff):
    """The EXAMPLES section as typed, one command a line: help2man sets it filled and justified,
    which spreads a command's words apart and breaks it anywhere."""
    out, inside = [], False
    for line in roff.split("\n"):
        if line.startswith(".SH"):
            if inside:
                out += [".RE", ".fi"]
            inside = line == ".SH EXAMPLES"
            out.append(line)
            if inside:
                out.append(".nf")
                out.append(".RS")
            continue
        if inside and line in (".IP", ".br"):
            continue
        out.append(line.replace("\\-", "-").replace("-", "\\-") if inside else line)
    return "\n".join(out)


def main():
    args = sys.argv[1:]
    if len(args) == 5 and args[0] == "make":
        make(*args[1:])
        return
    args = args[1:] if args[:1] == ["help"] else []
    if len(args) not in (2, 3) or args[-1] not in ("--help", "--version"):
        sys.exit(__doc__.split("\n\n")[1])
    program, command, what = args[0], (args[1] if len(args) == 3 else ""), args[-1]
    name = "vesk-cli-" + command if command else "vesk-cli"
    if what == "--version":
        version = run([program, "--version"]).split("\n")[0].split()[-1]
        print("%s %s" % (name, version))
        return

    help_text = run([program] + ([command] if command else []) + ["--help"])
    usage, description, options, commands, time, exit_status, examples = [], [], [], [], [], [], []
    for paragraph in paragraphs(help_text):
        if paragraph.startswith("Usage:"):
            # help2man reads a usage's second line only as "  or: ..."; a synopsis that the help
            # wraps goes on one line, and the page wraps it.
            # A line that is not indented starts the description.
            lines, rest = [], []
            for line in paragraph.split("\n"):
                if rest or (lines and not line.startswith(" ")):
                    rest.append(line)
                elif lines and not line.lstrip().startswith("or:"):
                    lines[-1] += " " + line.strip()
                else:
                    lines.append(line)
            usage.append("\n".join(lines))
            if rest:
                description.append("\n".join(rest))
        elif paragraph.startswith("Examples:"):
            examples.append(paragraph.split("\n", 1)[1])
        elif paragraph.startswith("Exit status:"):
            exit_status.append(paragraph[len("Exit status:"):].strip())
        elif paragraph.startswith("TIME is"):
            time.append(paragraph)
        elif paragraph.startswith("Commands:"):
            commands.append(paragraph.split("\n", 1)[1])
        elif is_options(paragraph):
            options.append(paragraph)
        else:
            description.append(paragraph)
    if not usage:
        sys.exit("%s: the help has no Usage line" % name)
    if not exit_status:
        sys.exit("%s: the help has no paragraph starting with 'Exit status:'" % name)

    out = usage + description
    if options:
        out.append("Options:\n" + "\n\n".join(options))
    if commands:
        # Each command has a page of its own, named after it.
        out.append("*Commands*\n" + "\n\n".join(commands))
    if time:
        out.append("*Time*\n" + "\n\n".join(time))
    out.append("*Exit status*\n" + "\n\n".join(exit_status))
    if examples:
        out.append("Examples:\n" + "\n\n".join(examples))
    print("\n\n".join(out))


main()
