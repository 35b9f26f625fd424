/*
 * Reads the program's own options straight from argv, without Qt, so that they can be answered
 * before an application object exists. answerCommandLine has to run first: it refuses an unknown
 * language and handles the options that print and exit. The other functions can then be asked
 * separately, each scanning the arguments again and leaving them unchanged for Qt.
 */
#include "shell/app/command_line.h"

#include "shell/version.h"

#include <cstdio>
#include <cstring>

namespace {

// At most 80 columns: it is read in a terminal and turned into the man page.
constexpr char kHelp[] = "Usage: vesk [OPTION]... [QT-OPTION]...\n"
                         "Desktop companion for logging instruments.\n"
                         "\n"
                         "Instruments connect to it over TCP on port 9292. It lists them, commands the\n"
                         "selected one, reads its records into one text file per instrument and turns\n"
                         "those files into .ass subtitles. The interface is in Chinese, or in English\n"
                         "with --lang=en or the switch in its menu.\n"
                         "\n"
                         "When port 9292 is taken by another program, the application still starts and\n"
                         "its log shows the error; instruments can connect only after a restart with\n"
                         "the port free.\n"
                         "\n"
                         "Options:\n"
                         "  -h, --help         print this help and exit\n"
                         "      --version      print the version and the build time and exit\n"
                         "      --lang=CODE    the interface's language: zh (Chinese, the default) or\n"
                         "                     en (English)\n"
                         "      --read-on-connect\n"
                         "                     read each instrument once as it connects, one after\n"
                         "                     another, as the switch in the window's menu does\n"
                         "                     (for this run only; the switch is not saved)\n"
                         "      --first-frame  print \"first frame\" and the resident memory in KiB once\n"
                         "                     the window has drawn its first frame, then \"tab frame\"\n"
                         "                     and the memory once it shows its tab, and exit (for\n"
                         "                     measuring the start)\n"
                         "\n"
                         "Other arguments go to Qt, for example -platform NAME (see the Qt documentation\n"
                         "of QGuiApplication).\n"
                         "\n"
                         "Files:\n"
                         "  ~/Documents/.vesk.data   the data files: the folder .vesk.data in the\n"
                         "                           documents folder (XDG_DOCUMENTS_DIR when set)\n"
                         "\n"
                         "Examples:\n"
                         "  vesk                     start the application\n"
                         "  vesk-sim --records 5000  in a second terminal: a simulated instrument\n"
                         "  vesk --read-on-connect   read every instrument as it comes back\n"
                         "\n"
                         "Exit status:\n"
                         "  0  the window was closed\n"
                         "  1  the views could not be loaded\n"
                         "  2  an unknown --lang\n";

} // namespace

namespace {
// Starts at 1 to skip the program's name and compares whole arguments, so "--first-frame=1" does
// not count as "--first-frame".
bool hasFlag(int argc, const char* const argv[], const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}
} // namespace

bool wantsFirstFrameExit(int argc, const char* const argv[]) {
    return hasFlag(argc, argv, "--first-frame");
}

bool wantsReadOnConnect(int argc, const char* const argv[]) {
    return hasFlag(argc, argv, "--read-on-connect");
}

// The last --lang= wins: "--lang=en --lang=zh" gives "zh". A bare "--lang=" gives an empty code,
// which answerCommandLine refuses, and "--lang en" in two words is not matched and leaves the
// default. The result points into argv or at a literal, so it must not be freed and is valid only
// as long as argv's strings are.
const char* requestedLanguage(int argc, const char* const argv[]) {
    const char* code = "zh";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--lang=", 7) == 0)
            code = argv[i] + 7;
    return code;
}

std::optional<int> answerCommandLine(int argc, const char* const argv[]) {
    const char* language = requestedLanguage(argc, argv);
    // Comes before the loop, so "--lang=fr --help" prints the error to stderr and returns 2
    // without showing the help. Accepting another language means changing this test, its message
    // and the help text together.
    if (std::strcmp(language, "zh") != 0 && std::strcmp(language, "en") != 0) {
        std::fprintf(stderr, "vesk: unknown language \"%s\" (zh or en)\n", language);
        return 2;
    }
    // The first of the two options on the line decides: "--version --help" prints only the
    // version. Unknown arguments are passed over without a message.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kHelp, stdout);
            // Zero here still ends the program, because main tests whether the optional holds a
            // value and not what the value is.
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("vesk %s\n%s\n", kVersion, kBuildText);
            return 0;
        }
    }
    // Empty, not 0, is what lets the application start.
    return std::nullopt;
}
